#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ovrak/FolderPath.h"

using namespace ovrak;
namespace fs = std::filesystem;

TEST(FolderPath, FlushLineTrimsAndAlwaysEmptiesTheLine) {
  struct Row {
    std::string line;
    std::vector<std::string> appended;
  };
  const std::vector<Row> rows = {
      {"  plugins\t", {"plugins"}},
      {"   ", {}},
      {"", {}},
      {"C:/Plugins\r", {"C:/Plugins"}},
      {"\n\v\f a b \r\n", {"a b"}},
      {"x", {"x"}},
  };
  for (const Row& r : rows) {
    std::string line = r.line;
    std::vector<std::string> lines{"earlier"};
    dirs::flushLine(line, lines);
    std::vector<std::string> want{"earlier"};
    want.insert(want.end(), r.appended.begin(), r.appended.end());
    EXPECT_EQ(lines, want) << '"' << r.line << '"';
    EXPECT_TRUE(line.empty()) << '"' << r.line << '"';
  }
}

TEST(FolderPath, SplitSlashDropsEmptyPieces) {
  struct Row {
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::vector<Row> rows = {
      {"", {}},
      {"///", {}},
      {"a/b", {"a", "b"}},
      {"/a//b/", {"a", "b"}},
      {"plain", {"plain"}},
      {"C:\\x/y", {"C:\\x", "y"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string_view> views = dirs::splitSlash(r.text);
    std::vector<std::string> got(views.begin(), views.end());
    EXPECT_EQ(got, r.pieces) << '"' << r.text << '"';
    // The pieces are views into the given text, not copies.
    for (std::string_view v : views) {
      EXPECT_GE(v.data(), r.text.data());
      EXPECT_LE(v.data() + v.size(), r.text.data() + r.text.size());
    }
  }
}

TEST(FolderPath, ForwardSlashesAndCaseFreeCompare) {
  struct SlashRow {
    const char* in;
    const char* out;
  };
  for (SlashRow r : {SlashRow{"C:\\Users\\me\\Ovrak", "C:/Users/me/Ovrak"},
                     {"/already/forward", "/already/forward"},
                     {"", ""},
                     {"\\\\server\\share\\", "//server/share/"}}) {
    EXPECT_EQ(dirs::forwardSlashes(r.in), r.out) << r.in;
  }
  struct CaseRow {
    const char* a;
    const char* b;
    bool equal;
  };
  for (CaseRow r : {CaseRow{"Contents", "CONTENTS", true},
                    {"Content", "Contents", false},
                    {"", "", true},
                    {"a", "", false},
                    {"plug-ins/FFGL", "PLUG-INS/ffgl", true},
                    {"abc", "abd", false},
                    {"\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9", true}}) {
    EXPECT_EQ(dirs::equalsNoCase(r.a, r.b), r.equal) << r.a << " vs " << r.b;
    EXPECT_EQ(dirs::equalsNoCase(r.b, r.a), r.equal) << r.b << " vs " << r.a;
  }
}

TEST(FolderPath, CanonicalTextResolvesExistingFoldersOnly) {
  fs::path root = fs::temp_directory_path() / ("ovrak-folderpath-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "plugins" / "sub");
  const std::string plugins = (root / "plugins").string();

  std::string canon = dirs::canonicalText(plugins);
  ASSERT_FALSE(canon.empty());
  EXPECT_TRUE(fs::path(canon).is_absolute());
  EXPECT_EQ(dirs::canonicalText(plugins + "/sub/.."), canon);
  EXPECT_EQ(dirs::canonicalText(plugins + "/./"), canon);
  EXPECT_EQ(dirs::canonicalText((root / "plugins" / ".." / "plugins").string()), canon);

  std::error_code ec;
  fs::create_directory_symlink(root / "plugins", root / "link", ec);
  if (!ec) {
    EXPECT_EQ(dirs::canonicalText((root / "link").string()), canon);
  }

  EXPECT_EQ(dirs::canonicalText((root / "missing").string()), "");
  EXPECT_EQ(dirs::canonicalText((root / "missing" / "..").string()), "");
  EXPECT_EQ(dirs::canonicalText(""), "");

  fs::remove_all(root, ec);
}
