#pragma once
// The text parameter and its style turned into glyph instances, pages and
// word boxes in em, with the atlas the glyph renderer uploads.
#include <cstdint>
#include <string>
#include <vector>

#include "FontStack.h"

namespace zorp::text {

struct TextStyle {
  int family = -1;
  int weight = 400;
  bool italic = false;
  bool upper = false;
  bool operator==(const TextStyle&) const = default;
};

struct ParagraphStyle {
  int align = 1;
  float tracking = 0.f;
  float lineHeight = 1.2f;
  bool operator==(const ParagraphStyle&) const = default;
};

struct GlyphInstance {
  float pos[4];
  float em[4];
  float band[4];
  float loc[4];
  float idx[4];
};
static_assert(sizeof(GlyphInstance) == 80);

struct TextPage {
  int firstInstance = 0, instanceCount = 0, firstWordBox = 0, wordCount = 0, lineCount = 0;
  float width = 0.f, height = 0.f;
};

struct WordBox {
  float centreX = 0, centreY = 0, halfWidth = 0, halfHeight = 0;
};

// UTF-8 to code points; malformed sequences become U+FFFD and decoding goes on.
void decodeUtf8(const std::string& text, std::vector<std::uint32_t>& out);
std::uint32_t upperCase(std::uint32_t cp);
bool isTextSpace(std::uint32_t cp);

// One run of a line in visual order: logical [start, start + length) at a bidi level.
struct BidiRun {
  int start = 0, length = 0;
  bool rtl = false;
};
// The line's runs in visual order (one paragraph, base direction from the first strong
// character, left to right without one); false when the analysis fails.
bool visualRuns(const std::vector<std::uint32_t>& line, std::vector<BidiRun>& runs, int* paragraphLevel = nullptr);

class TextLayout {
 public:
  enum : int { kNothing = 0, kRepositioned = 1, kRebuilt = 3 };

  int update(const std::string& text, const TextStyle& style, const ParagraphStyle& paragraph);
  void setCatalog(const FontCatalog* catalog);
  bool hasCatalog() const { return stack_.catalog != nullptr; }
  static constexpr int texShift() { return 10; }
  slughorn::TextureView curveTexture() const { return stack_.atlas ? stack_.atlas->curveTexture() : slughorn::TextureView{}; }
  slughorn::TextureView bandTexture() const { return stack_.atlas ? stack_.atlas->bandTexture() : slughorn::TextureView{}; }

  std::vector<GlyphInstance> instances;
  std::vector<TextPage> pages;
  std::vector<WordBox> wordBoxes;
  float capHeight = 0.7f;
  int chosenFamily = -1;

  const FontStack& stack() const { return stack_; }

 private:
  void rebuild();
  void reposition();
  void shapeLine(int first, int end, int page, int lineInPage);

  FontStack stack_;
  std::string text_;
  TextStyle style_;
  ParagraphStyle paragraph_;
  bool laidOut_ = false;
  std::vector<BidiRun> runs_;
};

}  // namespace zorp::text
