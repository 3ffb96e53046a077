#include "ovrak/persistence/SetCatalog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/SetDocumentCheck.h"
#include "ovrak/persistence/VersionedJson.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

using json = nlohmann::json;
using testing::TempFolder;

std::vector<std::string> slugs(const SetCatalog& c) {
  std::vector<std::string> out;
  for (const auto& e : c.entries) out.push_back(e.slug);
  return out;
}

TEST(SetCatalogTest, ListsSetFilesSortedWithNamesAndTimes) {
  TempFolder dir;
  std::ofstream(dir / "b.json") << R"({"name": "Bee", "created": "2026-01-02T03:04:05.006Z"})";
  std::ofstream(dir / "a.json") << R"({"created": ""})";
  std::ofstream(dir / "c.txt") << "{}";
  std::ofstream(dir / "UP.JSON") << "{}";
  std::ofstream(dir / "broken.json") << "{";
  files::createFolders(dir / "d.json");
  SetCatalog cat(dir.path());
  cat.load();
  EXPECT_TRUE(cat.loaded);
  EXPECT_EQ(cat.revision, 1u);
  ASSERT_EQ(slugs(cat), (std::vector<std::string>{"a", "b", "broken"}));
  EXPECT_EQ(cat.entries[0].name, "a");
  EXPECT_EQ(cat.entries[0].created, fileTimeIso(*files::lastWriteTime(dir / "a.json")));
  EXPECT_EQ(cat.entries[0].created.size(), 24u);
  EXPECT_EQ(cat.entries[1].name, "Bee");
  EXPECT_EQ(cat.entries[1].created, "2026-01-02T03:04:05.006Z");
  EXPECT_EQ(cat.entries[2].name, "broken");  // still listed, under its slug
  EXPECT_EQ(cat.entries[2].created, "");
  EXPECT_EQ(cat.find("b")->name, "Bee");
  EXPECT_EQ(cat.find("bb"), nullptr);

  SetCatalog missing(dir / "nothing");
  missing.load();
  EXPECT_TRUE(missing.entries.empty());
}

TEST(SetCatalogTest, RefreshEveryTwoSecondsKeepsTheActiveSet) {
  TempFolder dir;
  std::ofstream(dir / "a.json") << R"({"name": "A"})";
  std::ofstream(dir / "active.json") << R"({"name": "Active"})";
  SetCatalog cat(dir.path());
  cat.refresh(10.0, "active");  // first time: full listing
  EXPECT_EQ(slugs(cat), (std::vector<std::string>{"a", "active"}));

  std::ofstream(dir / "new.json") << R"({"name": "New"})";
  files::removeFile(dir / "a.json");
  files::removeFile(dir / "active.json");
  cat.refresh(11.5, "active");
  EXPECT_EQ(slugs(cat), (std::vector<std::string>{"a", "active"}));  // too soon
  const auto rev = cat.revision;
  cat.refresh(12.0, "active");
  EXPECT_EQ(slugs(cat), (std::vector<std::string>{"active", "new"}));
  EXPECT_EQ(cat.find("new")->name, "New");
  EXPECT_EQ(cat.revision, rev + 2);

  // Names already listed are not read again by a refresh.
  std::ofstream(dir / "new.json") << R"({"name": "Renamed"})";
  cat.refresh(20.0, "");
  EXPECT_EQ(cat.find("new")->name, "New");
  EXPECT_EQ(cat.find("active"), nullptr);
  cat.refresh(5.0, "");  // a clock that went back lists again
  EXPECT_EQ(cat.lastRefresh, 5.0);

  // A folder that cannot be listed changes nothing.
  SetCatalog gone(dir / "x");
  gone.loaded = true;
  gone.upsert({"keep", "Keep", ""});
  gone.refresh(100.0, "");
  EXPECT_EQ(slugs(gone), std::vector<std::string>{"keep"});
}

TEST(SetCatalogTest, UpsertAndRemove) {
  SetCatalog cat;
  cat.upsert({"m", "M", "t"});
  cat.upsert({"b", "B", "t"});
  cat.upsert({"z", "Z", "t"});
  EXPECT_EQ(slugs(cat), (std::vector<std::string>{"b", "m", "z"}));
  EXPECT_EQ(cat.revision, 3u);
  cat.upsert({"m", "M", "t"});
  EXPECT_EQ(cat.revision, 3u);
  cat.upsert({"m", "Other", "t"});
  EXPECT_EQ(cat.revision, 4u);
  EXPECT_EQ(cat.find("m")->name, "Other");
  cat.remove("q");
  EXPECT_EQ(cat.revision, 4u);
  cat.remove("b");
  EXPECT_EQ(cat.revision, 5u);
  EXPECT_EQ(slugs(cat), (std::vector<std::string>{"m", "z"}));
}

TEST(SetDocumentCheckTest, Refusals) {
  const DocumentWords cue{"cue file", "file"};
  const DocumentWords set{"set file", "set"};
  auto shapeOk = [](const json& d) { return d.contains("steps"); };
  struct Case {
    const char* doc;
    const char* kind;
    int oldest, current;
    bool withShape;
    const DocumentWords& words;
    std::string expected;
  } cases[] = {
      {"[]", "cue", 1, 1, false, cue, "not a cue file (not a JSON object)"},
      {R"({"kind": 3})", "cue", 1, 1, false, cue, "not a cue file (its kind is not a name)"},
      {R"({"kind": "card", "formatVersion": 1})", "cue", 1, 1, false, cue, "a card file, not a cue file"},
      {R"({"kind": "Cue", "formatVersion": 1})", "cue", 1, 1, false, cue, "a Cue file, not a cue file"},
      {R"({"formatVersion": 1})", "cue", 1, 1, false, cue,
       "not a cue file (it names no kind, and its shape is not one)"},
      {R"({"formatVersion": 1})", "cue", 1, 1, true, cue,
       "not a cue file (it names no kind, and its shape is not one)"},
      {R"({"steps": [], "formatVersion": 1})", "cue", 1, 1, true, cue, ""},
      {R"({"kind": "cue", "formatVersion": 1.0})", "cue", 1, 1, false, cue, "not a cue file (no formatVersion)"},
      {R"({"kind": "cue", "formatVersion": "1"})", "cue", 1, 1, false, cue, "not a cue file (no formatVersion)"},
      {R"({"kind": "cue"})", "cue", 1, 1, false, cue, "not a cue file (no formatVersion)"},
      {R"({"kind": "cue", "formatVersion": 2})", "cue", 1, 1, false, cue,
       "format 2; this build reads cue files of format 1"},
      {R"({"kind": "surface", "formatVersion": 4})", "surface", 2, 3, false, set,
       "format 4; this build reads surface sets of format 2\xE2\x80\x93" "3"},
      {R"({"kind": "surface", "formatVersion": -1})", "surface", 2, 3, false, set,
       "format -1; this build reads surface sets of format 2\xE2\x80\x93" "3"},
      {R"({"kind": "surface", "formatVersion": 2})", "surface", 2, 3, false, set, ""},
      {R"({"kind": "surface", "formatVersion": 3})", "surface", 2, 3, false, set, ""},
  };
  for (const Case& c : cases) {
    std::function<bool(const json&)> shape;
    if (c.withShape) shape = shapeOk;
    EXPECT_EQ(checkSetDocument(json::parse(c.doc), c.kind, c.oldest, c.current, shape, c.words), c.expected) << c.doc;
  }
}

}  // namespace
}  // namespace ovrak
