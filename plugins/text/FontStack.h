#pragma once
// The font instances one text is shaped and drawn with: the chosen family in
// slot 0, fallback families opened per missing character, glyph outlines
// turned into atlas shapes, and run shaping.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FontCatalog.h"
#include "SlugAtlas.h"

typedef struct hb_blob_t hb_blob_t;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;

namespace zorp::text {

struct FontSlot {
  hb_font_t* font = nullptr;
  float scale = 1.f / 1000.f;
  // Synthetic emboldening in em, when the face is lighter than asked (HarfBuzz 6 has none).
  float embolden = 0.f;
};

struct FaceInfo {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  float weight = 400.f;
  bool italic = false;
  bool hasWght = false;
  float wghtMin = 400.f, wghtMax = 400.f;
  bool hasItal = false;
  bool hasSlnt = false;
  float slntValue = 0.f;
};

struct ShapedGlyph {
  float advance = 0, offsetX = 0, offsetY = 0;
  std::int32_t shape = -1;
  std::int32_t word = 0;
  float order = 0;
  float seed = 0;
  std::uint8_t gapAfter = 0;
};

// Receives one glyph outline as drawing commands and appends quadratic curves in em.
struct CurveDecomposer {
  std::vector<slughorn::Curve>* target = nullptr;
  float tolerance = 0.001f;
  float curX = 0, curY = 0, startX = 0, startY = 0;
  float scale = 1.f / 1000.f;
  bool failed = false;

  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void quadTo(float cx, float cy, float x, float y);
  void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void closePath();

 private:
  bool finite(std::initializer_list<float> values);
  void subdivide(float p0x, float p0y, float c1x, float c1y, float c2x, float c2y, float p3x, float p3y, int depth);
};

// HarfBuzz's seed for the glyph animations of one glyph place.
float glyphSeed(std::uint32_t glyphInRun, std::uint32_t cluster, std::uint32_t line, std::uint32_t page);

// Grows each contour of `curves` outward by `amount` em (synthetic bold); contour
// starts are the indices in `contours`.
void emboldenOutline(std::vector<slughorn::Curve>& curves, const std::vector<std::size_t>& contours, float amount);

class FontStack {
 public:
  FontStack();
  ~FontStack();
  FontStack(const FontStack&) = delete;
  FontStack& operator=(const FontStack&) = delete;

  const FaceInfo* faceInfo(const FontFaceRef& ref);
  bool openSlot(int family, FontSlot& out);
  int fallbackSlot(std::uint32_t codePoint);
  bool hasGlyph(int slot, std::uint32_t codePoint) const;
  void dropSlots();
  int glyphShape(int slot, std::uint32_t glyphId);
  void shapeRun(int start, int length, bool rtl);

  // Requested by the layout on every rebuild.
  const FontCatalog* catalog = nullptr;
  int family = -1;
  int weight = 400;
  bool italic = false;
  bool upper = false;

  std::vector<FontSlot> slots;
  std::unordered_map<int, int> familySlot;
  std::unordered_map<std::uint32_t, int> codePointSlot;

  // The line being shaped and the call's page and line.
  std::vector<std::uint32_t> codePoints;
  std::vector<std::uint32_t> lineText;
  std::vector<int> runFont;
  std::vector<std::uint32_t> runScript;
  std::vector<int> wordIndex;
  std::vector<int> letterIndex;
  int page = 0;
  int line = 0;

  std::vector<ShapedGlyph> glyphs;
  struct Line {
    int firstGlyph = 0, glyphCount = 0;
  };
  std::vector<Line> lines;
  struct PageSpan {
    int firstLine = 0, lineCount = 0, wordCount = 0;
  };
  std::vector<PageSpan> pageSpans;
  std::unordered_map<std::uint32_t, int> shapeCache;
  std::vector<std::uint32_t> shapeList;
  std::vector<std::array<float, 12>> shapeRecords;
  std::unique_ptr<slughorn::Atlas> atlas;

 private:
  std::map<std::pair<std::string, std::int32_t>, FaceInfo> faces_;
  hb_buffer_t* buffer_ = nullptr;
  std::vector<std::size_t> scratchContours_;
};

}  // namespace zorp::text
