// The text layout on Debian's DejaVu fonts in a folder of the test's own:
// font discovery, shaping against hb-shape, the bidirectional order against
// the Unicode test file, pages, lines, words, fallback and bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FontCatalog.h"
#include "TempFolder.h"
#include "TextLayout.h"

namespace ovrak::test {
namespace {

namespace fs = std::filesystem;
using zorp::text::FontCatalog;
using zorp::text::ParagraphStyle;
using zorp::text::TextLayout;
using zorp::text::TextStyle;

constexpr const char* kTxlDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A font folder holding DejaVu Sans (regular and bold) and DejaVu Serif, a link
// back to itself and files that are not fonts.
struct TxlFonts {
  TempFolder folder;
  std::unique_ptr<FontCatalog> catalog;
  TxlFonts() {
    const fs::path sub = folder.path() / "nested";
    fs::create_directories(sub);
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) fs::copy_file(std::string(kTxlDejaVu) + f, sub / f);
    fs::copy_file(std::string(kTxlDejaVu) + "DejaVuSerif.ttf", folder.path() / "DejaVuSerif.TTF");
    fs::create_directory_symlink(folder.path(), sub / "loop");
    std::ofstream(folder.path() / "empty.ttf").close();
    std::ofstream(folder.path() / "corrupt.otf") << "this is not a font at all";
    std::ifstream whole(std::string(kTxlDejaVu) + "DejaVuSansMono.ttf", std::ios::binary);
    std::string head(4096, '\0');
    whole.read(head.data(), std::streamsize(head.size()));
    std::ofstream(folder.path() / "truncated.ttf", std::ios::binary) << head;
    catalog.reset(zorp::text::buildFontCatalogFrom({folder.path()}));
  }
  int family(const char* name) const { return zorp::text::findFamily(*catalog, name); }
};

TxlFonts& txlFonts() {
  static TxlFonts fonts;
  return fonts;
}

TEST(TextFonts, TheCatalogGroupsFacesSkipsBrokenFilesAndPicksTheDefault) {
  const FontCatalog& c = *txlFonts().catalog;
  std::vector<std::string> names;
  for (const auto& f : c.families) names.push_back(f.name);
  // The truncated file may still name its family; the others give none.
  EXPECT_GE(names.size(), 2u);
  const int sans = txlFonts().family("dejavu SANS");
  ASSERT_GE(sans, 0);
  EXPECT_EQ(c.families[std::size_t(sans)].faces.size(), 2u);
  EXPECT_EQ(c.defaultFamily, sans);
  EXPECT_GE(txlFonts().family("DejaVu Serif"), 0);
  EXPECT_EQ(txlFonts().family("Nothing Like It"), -1);
  EXPECT_EQ(c.findFallbackFamily(0x0627), sans);  // Arabic alef: Sans, not Serif
  EXPECT_EQ(c.findFallbackFamily(0x10FFFD), -1);
  std::vector<std::string> labels;
  std::vector<float> values;
  zorp::text::fontOptionList(&c, labels, values);
  EXPECT_EQ(labels.front(), "Default");
  EXPECT_EQ(labels.size(), c.families.size() + 1);
  EXPECT_EQ(values.back(), float(c.families.size()));
}

TEST(TextFonts, FoldersFollowTheDataDirectories) {
  TempFolder home;
  setenv("XDG_DATA_DIRS", "/a:/b", 1);
  setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
  const auto folders = zorp::text::fontFolders();
  unsetenv("XDG_DATA_DIRS");
  unsetenv("XDG_DATA_HOME");
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/a/fonts");
  EXPECT_EQ(folders[1], "/b/fonts");
  EXPECT_EQ(folders[2], home.file("data") + "/fonts");
}

TextLayout& txlLayout(const std::string& text, TextStyle style = {}, ParagraphStyle para = {}) {
  static TextLayout layout;
  layout.setCatalog(txlFonts().catalog.get());
  layout.update(text, style, para);
  return layout;
}

struct TxlPeerGlyph {
  unsigned gid;
  int advance;
};

std::vector<TxlPeerGlyph> txlHbShape(const std::string& font, const std::string& text) {
  const std::string cmd = "hb-shape --no-glyph-names '" + font + "' '" + text + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::vector<TxlPeerGlyph> glyphs;
  const std::regex one(R"((\d+)=\d+(?:@-?\d+,-?\d+)?\+(-?\d+))");
  for (std::sregex_iterator it(out.begin(), out.end(), one), end; it != end; ++it)
    glyphs.push_back({unsigned(std::stoul((*it)[1])), std::stoi((*it)[2])});
  return glyphs;
}

TEST(TextShaping, GlyphsAndAdvancesMatchHbShapeOnTheSameFont) {
  const std::string font = std::string(kTxlDejaVu) + "DejaVuSans.ttf";
  const int sans = txlFonts().family("DejaVu Sans");
  const char* texts[] = {"Hello AV Wave", "office ﬁ ffi", "مرحبا بالعالم", "שלום עולם", "Ünïcödé x²"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::vector<TxlPeerGlyph> peer = txlHbShape(font, text);
    ASSERT_FALSE(peer.empty()) << "hb-shape (libharfbuzz-bin) gave nothing";
    TextLayout& layout = txlLayout(text, TextStyle{sans, 400, false, false});
    const auto& st = layout.stack();
    ASSERT_EQ(st.glyphs.size(), peer.size());
    for (std::size_t i = 0; i < peer.size(); ++i) {
      EXPECT_NEAR(st.glyphs[i].advance * 2048.f, float(peer[i].advance), 0.01f) << i;
      if (st.glyphs[i].shape >= 0) {
        EXPECT_EQ(st.shapeList[std::size_t(st.glyphs[i].shape)] & 0xFFFFu, peer[i].gid) << i;
      }
    }
  }
}

TEST(TextShaping, AHebrewWordInLatinIsShapedRightToLeftInVisualOrder) {
  const std::string font = std::string(kTxlDejaVu) + "DejaVuSans.ttf";
  const std::vector<TxlPeerGlyph> hebrew = txlHbShape(font, "שלום");
  TextLayout& layout = txlLayout("ab שלום cd", TextStyle{txlFonts().family("DejaVu Sans"), 400, false, false});
  const auto& st = layout.stack();
  ASSERT_EQ(st.glyphs.size(), 10u);
  for (std::size_t i = 0; i < hebrew.size(); ++i)
    EXPECT_EQ(st.shapeList[std::size_t(st.glyphs[3 + i].shape)] & 0xFFFFu, hebrew[i].gid) << i;
  // Arabic joins: no tracking inside the word.
  TextLayout& arabic = txlLayout("مرحبا", TextStyle{txlFonts().family("DejaVu Sans"), 400, false, false});
  for (const auto& g : arabic.stack().glyphs) EXPECT_EQ(g.gapAfter, 0);
}

// Every case of the Unicode bidirectional test file whose paragraph direction is the
// one a line resolves by itself (auto, or given and equal to the resolved one).
TEST(TextShaping, VisualOrderMatchesBidiCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::string line;
  int cases = 0, wrong = 0;
  std::vector<zorp::text::BidiRun> runs;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, ';');) f.push_back(part);
    if (f.size() < 5) continue;
    std::vector<std::uint32_t> cps;
    std::stringstream cs(f[0]);
    for (std::string h; cs >> h;) cps.push_back(std::uint32_t(std::stoul(h, nullptr, 16)));
    std::vector<std::string> levels;
    std::stringstream ls(f[3]);
    for (std::string l; ls >> l;) levels.push_back(l);
    std::string want;
    std::stringstream os(f[4]);
    for (std::string o; os >> o;) want += o + " ";
    int level = -1;
    ASSERT_TRUE(zorp::text::visualRuns(cps, runs, &level));
    if (f[1] != "2" && std::to_string(level) != f[2]) continue;
    std::string got;
    for (const auto& r : runs)
      for (int k = 0; k < r.length; ++k) {
        const int i = r.rtl ? r.start + r.length - 1 - k : r.start + k;
        if (levels[std::size_t(i)] != "x") got += std::to_string(i) + " ";
      }
    ++cases;
    if (got != want && ++wrong <= 5) ADD_FAILURE() << line << "\n got " << got;
  }
  EXPECT_GT(cases, 40000);
  EXPECT_EQ(wrong, 0) << "of " << cases;
}

TEST(TextLayoutRules, Utf8AndUpperCase) {
  struct Row {
    std::string bytes;
    std::vector<std::uint32_t> want;
  } rows[] = {{"\xC3\x41", {0xFFFD, 0x41}},
              {"\xE2\x82\xAC", {0x20AC}},
              {"\xC0\xAF", {0xFFFD}},           // overlong
              {"\xED\xA0\x80", {0xFFFD}},       // surrogate
              {"\xF4\x90\x80\x80", {0xFFFD}},   // above U+10FFFF
              {"\x80\xFFz", {0xFFFD, 0xFFFD, 'z'}},
              {"\xF0\x9F\x98", {0xFFFD}}};
  std::vector<std::uint32_t> out;
  for (const Row& r : rows) {
    zorp::text::decodeUtf8(r.bytes, out);
    EXPECT_EQ(out, r.want);
  }
  const std::pair<std::uint32_t, std::uint32_t> upper[] = {{'a', 'A'},     {0xDF, 0xDF},   {0xFF, 0x178}, {0x3C2, 0x3A3},
                                                           {0x101, 0x100}, {0x13A, 0x139}, {0x3AD, 0x388}, {0x450, 0x400},
                                                           {0xF7, 0xF7},   {0xFF41, 0xFF21}, {0x131, 'I'}};
  for (auto [in, want] : upper) EXPECT_EQ(zorp::text::upperCase(in), want) << std::hex << in;
}

TEST(TextLayoutRules, PagesLinesWordsAndPlacement) {
  const int sans = txlFonts().family("DejaVu Sans");
  const TextStyle style{sans, 400, false, false};
  struct Row {
    const char* text;
    std::size_t pages;
    int firstPageWords;
  } rows[] = {{"", 1, 0}, {"A|B", 2, 1}, {"  A  |", 2, 1}, {"one  two", 1, 2}, {"|", 2, 0}, {"a b\nc", 1, 3}};
  for (const Row& r : rows) {
    TextLayout& l = txlLayout(r.text, style);
    ASSERT_EQ(l.pages.size(), r.pages) << r.text;
    EXPECT_EQ(l.pages[0].wordCount, r.firstPageWords) << r.text;
  }
  TextLayout& empty = txlLayout("", style);
  EXPECT_EQ(empty.pages[0].lineCount, 1);
  EXPECT_EQ(empty.pages[0].width, 0.f);
  EXPECT_EQ(empty.pages[0].height, 0.f);
  EXPECT_TRUE(empty.instances.empty());

  // Three lines at 1.2 em: capitals centred on y = 1.2, 0, -1.2; one letter has order 0.
  TextLayout& three = txlLayout("H\nH\nH", style, ParagraphStyle{1, 0.f, 1.2f});
  ASSERT_EQ(three.instances.size(), 3u);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(three.instances[std::size_t(k)].pos[1] + three.capHeight / 2.f, 1.2f * float(1 - k), 1e-4f);
  EXPECT_EQ(txlLayout("H", style).instances[0].pos[2], 0.f);

  // Alignment: both lines end (right) or start (left) together.
  for (int align : {0, 2}) {
    TextLayout& l = txlLayout("HHH\nH", style, ParagraphStyle{align, 0.f, 1.2f});
    const auto& in = l.instances;
    ASSERT_EQ(in.size(), 4u);
    const float W = l.pages[0].width;
    if (align == 0) EXPECT_NEAR(in[3].pos[0], -W / 2, 1e-5f);
    else EXPECT_NEAR(in[3].pos[0] + l.stack().glyphs[3].advance, W / 2, 1e-5f);
  }
  // Tracking widens a two-letter word by one gap; a change of it only repositions.
  const float plain = txlLayout("HH", style).pages[0].width;
  TextLayout& l = txlLayout("HH", style);
  EXPECT_EQ(l.update("HH", style, ParagraphStyle{1, 0.25f, 1.2f}), TextLayout::kRepositioned);
  EXPECT_NEAR(l.pages[0].width, plain + 0.25f, 1e-5f);
  EXPECT_EQ(l.update("HH", style, ParagraphStyle{1, 0.25f, 1.2f}), TextLayout::kNothing);
  EXPECT_EQ(l.update("HI", style, ParagraphStyle{1, 0.25f, 1.2f}), TextLayout::kRebuilt);
  // Two identical lines get different seeds.
  TextLayout& twin = txlLayout("A\nA", style);
  EXPECT_NE(twin.instances[0].pos[3], twin.instances[1].pos[3]);
}

TEST(TextLayoutRules, MissingCharactersFallBackToAFamilyThatHasThem) {
  const int serif = txlFonts().family("DejaVu Serif");
  TextLayout& l = txlLayout("Aب", TextStyle{serif, 400, false, false});
  const auto& st = l.stack();
  ASSERT_EQ(st.slots.size(), 2u);
  ASSERT_EQ(st.glyphs.size(), 2u);
  EXPECT_EQ(st.shapeList[std::size_t(st.glyphs[0].shape)] >> 16, 0u);
  EXPECT_EQ(st.shapeList[std::size_t(st.glyphs[1].shape)] >> 16, 1u);
  EXPECT_EQ(l.instances.size(), 2u);
}

TEST(TextLayoutRules, WeightsPickTheNearestFaceAndEmboldenTheRest) {
  const int sans = txlFonts().family("DejaVu Sans");
  struct Row {
    int weight;
    float embolden;
  } rows[] = {{900, 0.012f}, {700, 0.f}, {400, 0.f}, {500, 0.f}, {100, 0.f}};
  for (const Row& r : rows) {
    TextLayout& l = txlLayout("H", TextStyle{sans, r.weight, false, false});
    ASSERT_EQ(l.stack().slots.size(), 1u);
    EXPECT_NEAR(l.stack().slots[0].embolden, r.embolden, 1e-6f) << r.weight;
  }
  // Serif has one regular face only: bold is made up.
  TextLayout& l = txlLayout("H", TextStyle{txlFonts().family("DejaVu Serif"), 700, false, false});
  EXPECT_NEAR(l.stack().slots[0].embolden, 0.018f, 1e-6f);
}

TEST(TextLayoutRules, BadTextIsLaidOutWithoutLoss) {
  const TextStyle style{txlFonts().family("DejaVu Sans"), 400, false, false};
  std::string big;
  for (int i = 0; i < 100000; ++i) big += char('a' + i % 26);
  const std::string rows[] = {"\xC3\x41\xFF\xFE", std::string("a\0b\x01\x7F\x1B[2Jc", 9), big, "|||||", "\n\n\n"};
  for (const std::string& text : rows) {
    TextLayout& l = txlLayout(text, style);
    EXPECT_FALSE(l.pages.empty());
    for (const auto& p : l.pages) EXPECT_LE(p.firstInstance + p.instanceCount, int(l.instances.size()));
  }
  EXPECT_EQ(txlLayout("|||||", style).pages.size(), 6u);
  EXPECT_EQ(txlLayout(big, style).instances.size(), 100000u);
  // A family index beyond the catalog: no page at all.
  EXPECT_TRUE(txlLayout("x", TextStyle{999, 400, false, false}).pages.empty());
}

}  // namespace
}  // namespace ovrak::test
