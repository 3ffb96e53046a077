// Font discovery on Debian's DejaVu files in folders of the test's own (some made into a
// collection or renamed byte for byte): which family becomes the default, which entries
// are opened, collections, family names, the folder list when the environment says
// nothing, and the scan thread's priority.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FontCatalog.h"
#include "TempFolder.h"

namespace ovrak::test {
namespace {

namespace fs = std::filesystem;
using zorp::text::FontCatalog;

constexpr const char* kFdtDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string fdtRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t fdtGet32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

void fdtPut32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}

// A font collection of the given single-face files, in order: a 'ttcf' header, then
// each file with its table offsets moved by where it now starts.
std::string fdtCollection(const std::vector<std::string>& files) {
  std::string out(12 + 4 * files.size(), '\0');
  out.replace(0, 4, "ttcf");
  fdtPut32(out, 4, 0x00010000);
  fdtPut32(out, 8, std::uint32_t(files.size()));
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::string font = fdtRead(std::string(kFdtDejaVu) + files[f]);
    while (out.size() % 4) out.push_back('\0');
    const std::uint32_t base = std::uint32_t(out.size());
    const unsigned tables = unsigned(std::uint8_t(font[4])) << 8 | std::uint8_t(font[5]);
    for (unsigned t = 0; t < tables; ++t) {
      const std::size_t at = 12 + 16 * std::size_t(t) + 8;
      fdtPut32(font, at, fdtGet32(font, at) + base);
    }
    fdtPut32(out, 12 + 4 * f, base);
    out += font;
  }
  return out;
}

std::uint16_t fdtGet16(const std::string& b, std::size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]));
}

void fdtPut16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v);
}

// Every occurrence of `from` in the font, as bytes and as UTF-16BE, becomes `to` (same length).
void fdtRename(std::string& font, const std::string& from, const std::string& to) {
  auto wide = [](const std::string& a) {
    std::string w;
    for (char c : a) w += std::string(1, '\0') + c;
    return w;
  };
  for (const auto& [f, t] : {std::pair{from, to}, std::pair{wide(from), wide(to)}})
    for (std::size_t at = font.find(f); at != std::string::npos; at = font.find(f, at + t.size())) font.replace(at, f.size(), t);
}

// The family names (ids 1 and 16) of a single-face font moved from English to German.
void fdtGermanNamesOnly(std::string& font) {
  const unsigned tables = fdtGet16(font, 4);
  for (unsigned t = 0; t < tables; ++t) {
    const std::size_t rec = 12 + 16 * std::size_t(t);
    if (font.compare(rec, 4, "name") != 0) continue;
    const std::size_t name = fdtGet32(font, rec + 8);
    const unsigned count = fdtGet16(font, name + 2);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t r = name + 6 + 12 * std::size_t(i);
      const std::uint16_t platform = fdtGet16(font, r), id = fdtGet16(font, r + 6);
      if (id != 1 && id != 16) continue;
      if (platform == 3) fdtPut16(font, r + 4, 0x0407);
      if (platform == 1) fdtPut16(font, r + 4, 2);
    }
  }
}

std::string fdtName(const FontCatalog& c, int family) {
  return family < 0 ? std::string("(none)") : c.families[std::size_t(family)].name;
}

TEST(FontDiscovery, TheDefaultIsTheFirstListedFamilyPresentElseTheAlphabeticallyFirst) {
  // "DejaVu Math TeX Gyre" sorts before "DejaVu Sans" but is not a default family.
  struct Row {
    std::vector<const char*> files;
    const char* expected;
  } rows[] = {
      {{"DejaVuMathTeXGyre.ttf", "DejaVuSans.ttf"}, "DejaVu Sans"},
      {{"DejaVuMathTeXGyre.ttf", "DejaVuSerif.ttf"}, "DejaVu Math TeX Gyre"},
      {{"DejaVuSerif.ttf", "DejaVuSansMono.ttf"}, "DejaVu Sans Mono"},
      {{}, "(none)"},
  };
  for (const Row& r : rows) {
    TempFolder folder;
    for (const char* f : r.files) fs::copy_file(std::string(kFdtDejaVu) + f, folder.path() / f);
    std::unique_ptr<FontCatalog> c(zorp::text::buildFontCatalogFrom({folder.path()}));
    EXPECT_EQ(fdtName(*c, c->defaultFamily), r.expected) << r.files.size() << " files";
    EXPECT_EQ(c->families.size(), r.files.size());
  }
}

TEST(FontDiscovery, AFontNamedAsAFolderIsOpenedWhateverItsNameButInFoldersOnlyFontNamesCount) {
  TempFolder folder;
  fs::create_directories(folder.path() / "inside");
  const fs::path direct = folder.path() / "sans.data";
  fs::copy_file(std::string(kFdtDejaVu) + "DejaVuSans.ttf", direct);
  fs::copy_file(std::string(kFdtDejaVu) + "DejaVuSerif.ttf", folder.path() / "inside" / "serif.data");
  fs::copy_file(std::string(kFdtDejaVu) + "DejaVuSansMono.ttf", folder.path() / "inside" / "mono.OtC");
  std::unique_ptr<FontCatalog> c(
      zorp::text::buildFontCatalogFrom({direct, folder.path() / "inside", folder.path() / "missing"}));
  EXPECT_GE(zorp::text::findFamily(*c, "DejaVu Sans"), 0);
  EXPECT_GE(zorp::text::findFamily(*c, "DejaVu Sans Mono"), 0);
  EXPECT_EQ(zorp::text::findFamily(*c, "DejaVu Serif"), -1);
  EXPECT_EQ(c->families.size(), 2u);
}

TEST(FontDiscovery, EachFaceOfACollectionIsItsOwnReference) {
  TempFolder folder;
  const std::string ttc = folder.file("three.ttc");
  std::ofstream(ttc, std::ios::binary) << fdtCollection({"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSans-Bold.ttf"});
  std::unique_ptr<FontCatalog> c(zorp::text::buildFontCatalogFrom({folder.path()}));
  const int sans = zorp::text::findFamily(*c, "DejaVu Sans"), serif = zorp::text::findFamily(*c, "DejaVu Serif");
  ASSERT_GE(sans, 0);
  ASSERT_GE(serif, 0);
  const auto& sansFaces = c->families[std::size_t(sans)].faces;
  const auto& serifFaces = c->families[std::size_t(serif)].faces;
  ASSERT_EQ(sansFaces.size(), 2u);
  ASSERT_EQ(serifFaces.size(), 1u);
  EXPECT_EQ(sansFaces[0].faceIndex, 0);
  EXPECT_EQ(sansFaces[1].faceIndex, 2);
  EXPECT_EQ(serifFaces[0].faceIndex, 1);
  EXPECT_EQ(serifFaces[0].path, ttc);
  // Fallback opens the family's first face from the collection.
  EXPECT_EQ(c->findFallbackFamily(0x05D0), sans);  // Hebrew alef
}

TEST(FontDiscovery, FamiliesDifferingInLetterCaseAreOneShownAsFoundFirst) {
  std::string shouted = fdtRead(std::string(kFdtDejaVu) + "DejaVuSans-Bold.ttf");
  fdtRename(shouted, "DejaVu Sans", "DEJAVU SANS");
  for (bool shoutedFirst : {false, true}) {
    SCOPED_TRACE(shoutedFirst ? "shouted first" : "plain first");
    TempFolder folder;
    const fs::path first = folder.path() / "0", second = folder.path() / "1";
    fs::create_directories(first);
    fs::create_directories(second);
    std::ofstream(shoutedFirst ? first / "bold.ttf" : second / "bold.ttf", std::ios::binary) << shouted;
    fs::copy_file(std::string(kFdtDejaVu) + "DejaVuSans.ttf", (shoutedFirst ? second : first) / "sans.ttf");
    std::unique_ptr<FontCatalog> c(zorp::text::buildFontCatalogFrom({first, second}));
    ASSERT_EQ(c->families.size(), 1u);
    EXPECT_EQ(c->families[0].name, shoutedFirst ? "DEJAVU SANS" : "DejaVu Sans");
    EXPECT_EQ(c->families[0].faces.size(), 2u);
  }
}

TEST(FontDiscovery, AFaceNamedInAnotherLanguageOnlyKeepsThatName) {
  std::string font = fdtRead(std::string(kFdtDejaVu) + "DejaVuSerif.ttf");
  fdtGermanNamesOnly(font);
  TempFolder folder;
  std::ofstream(folder.file("serif.ttf"), std::ios::binary) << font;
  std::unique_ptr<FontCatalog> c(zorp::text::buildFontCatalogFrom({folder.path()}));
  ASSERT_EQ(c->families.size(), 1u);
  EXPECT_EQ(c->families[0].name, "DejaVu Serif");
}

TEST(FontDiscovery, UnsetOrEmptyDataDirectoriesFallBackToTheirDefaults) {
  TempFolder home;
  const std::string h = home.path().string();
  setenv("HOME", h.c_str(), 1);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      setenv("XDG_DATA_DIRS", value, 1);
      setenv("XDG_DATA_HOME", value, 1);
    } else {
      unsetenv("XDG_DATA_DIRS");
      unsetenv("XDG_DATA_HOME");
    }
    const std::vector<fs::path> expected = {"/usr/local/share/fonts", "/usr/share/fonts", h + "/.local/share/fonts",
                                            h + "/.fonts"};
    EXPECT_EQ(zorp::text::fontFolders(), expected) << (value ? "empty" : "unset");
  }
}

TEST(FontDiscovery, AStoppedScanEndsWithNothingFound) {
  const std::atomic<bool> stop{true};
  std::unique_ptr<FontCatalog> c(zorp::text::buildFontCatalogFrom({kFdtDejaVu}, &stop));
  EXPECT_TRUE(c->families.empty());
  EXPECT_EQ(c->defaultFamily, -1);
}

TEST(FontDiscovery, LoweringTheScanPriorityLeavesEveryOtherThreadAlone) {
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  int lowered = 0, policy = -1;
  std::thread([&] {
    zorp::text::lowerScanPriority();
    lowered = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    sched_param p{};
    pthread_getschedparam(pthread_self(), &policy, &p);
  }).join();
  EXPECT_EQ(lowered, 19);
  EXPECT_EQ(policy, SCHED_BATCH);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
  int mine = -1;
  sched_param p{};
  pthread_getschedparam(pthread_self(), &mine, &p);
  EXPECT_EQ(mine, SCHED_OTHER);
}

}  // namespace
}  // namespace ovrak::test
