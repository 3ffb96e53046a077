#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/persistence/NamedSetStore.h"
#include "persistence/LogCapture.h"
#include "persistence/SetStoreFixture.h"

namespace ovrak {
namespace {

using json = nlohmann::json;
using testing::LogCapture;
using testing::P;
using testing::SetFixture;

// Every file under the temporary folder, relative to it.
std::vector<std::string> allFiles(const std::string& root, const std::string& rel = "") {
  std::vector<std::string> out;
  for (const files::Entry& e : files::listFolder(rel.empty() ? root : root + "/" + rel)) {
    const std::string r = rel.empty() ? e.name : rel + "/" + e.name;
    if (e.kind == files::Kind::Folder) {
      auto sub = allFiles(root, r);
      out.insert(out.end(), sub.begin(), sub.end());
    } else {
      out.push_back(r);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SetOperationsTest, NewSetsCopiesAndDuplicates) {
  SetFixture f;
  f.store.open(f.tree);  // "default"
  auto first = f.store.startNewSet(f.tree, false);
  auto second = f.store.startNewSet(f.tree, false);
  EXPECT_EQ(first, (std::pair<std::string, std::string>{"new-set", "New set"}));
  EXPECT_EQ(second, (std::pair<std::string, std::string>{"new-set-2", "New set 2"}));
  EXPECT_EQ(f.store.activeSlug, "new-set-2");

  f.store.switchToNewSet(f.tree, "New set");
  EXPECT_EQ(f.store.activeSlug, "new-set-3");
  EXPECT_EQ(f.store.activeName, "New set");
  f.store.switchToNewSet(f.tree, "");
  EXPECT_EQ(f.store.activeSlug, "set");
  EXPECT_EQ(f.store.activeName, "set");
  f.store.switchToNewSet(f.tree, "bad \xff name");  // not UTF-8: named by its slug
  EXPECT_EQ(f.store.activeSlug, "set-2");
  EXPECT_EQ(f.read("set-2")["name"], "set-2");

  f.tree.setFloat(P("sets/content/v"), 6);
  f.store.copySet(f.tree);  // saves first, then the copy becomes active
  EXPECT_EQ(f.store.activeSlug, "set-2-copy");
  EXPECT_EQ(f.read("set-2")["v"], 6);
  EXPECT_EQ(f.read("set-2-copy")["v"], 6);

  EXPECT_EQ(f.store.duplicateSet(f.tree, "default"), "default-copy");
  EXPECT_EQ(f.store.duplicateSet(f.tree, "default"), "default-copy-2");
  EXPECT_EQ(f.read("default-copy-2")["name"], "Default copy");
  EXPECT_EQ(f.store.activeSlug, "set-2-copy");
  EXPECT_EQ(f.store.duplicateSet(f.tree, ""), "set-2-copy-copy");
  EXPECT_EQ(f.store.activeSlug, "set-2-copy-copy");
  LogCapture log;
  EXPECT_EQ(f.store.duplicateSet(f.tree, "nope"), "");
  EXPECT_EQ(log.text(), "TestSets: no set 'nope' to duplicate\n");
  ASSERT_NE(f.store.setCatalog().find("default-copy-2"), nullptr);
}

TEST(SetOperationsTest, RenameAndDelete) {
  SetFixture f;
  f.put("a", R"({"name": "A", "formatVersion": 2, "created": "2026-01-01T00:00:00.000Z"})");
  f.put("b", R"({"name": "B", "formatVersion": 2, "v": 2})");
  f.store.open(f.tree);
  EXPECT_TRUE(f.store.renameSet(f.tree, "", "Alpha"));
  EXPECT_EQ(f.read("a")["name"], "Alpha");  // written at once
  EXPECT_TRUE(f.store.renameSet(f.tree, "b", "Beta"));
  EXPECT_EQ(f.read("b")["name"], "Beta");
  EXPECT_EQ(f.store.setCatalog().find("b")->name, "Beta");
  EXPECT_FALSE(f.store.renameSet(f.tree, "b", ""));
  EXPECT_FALSE(f.store.renameSet(f.tree, "b", "\xc3"));
  LogCapture log;
  EXPECT_FALSE(f.store.renameSet(f.tree, "zz", "x"));
  EXPECT_FALSE(f.store.deleteSet(f.tree, "zz"));
  EXPECT_EQ(log.text(), "TestSets: no set 'zz' to rename\nTestSets: no set 'zz' to delete\n");

  EXPECT_TRUE(f.store.deleteSet(f.tree, ""));  // the active set: the next one takes over
  EXPECT_FALSE(files::exists(f.file("a")));
  EXPECT_EQ(f.store.activeSlug, "b");
  EXPECT_EQ(f.value(), 2.f);
  EXPECT_TRUE(f.store.deleteSet(f.tree, "b"));
  EXPECT_EQ(f.store.activeSlug, "default");
  EXPECT_EQ(f.store.activeName, "Default");

  SetFixture g;
  g.store.allowNone = true;
  g.put("a", R"({"name": "A", "formatVersion": 2})");
  g.tree.setText(P("sets/active"), "a");
  g.store.open(g.tree);
  EXPECT_EQ(g.store.createEmpty(g.tree), "");
  EXPECT_TRUE(g.store.deleteSet(g.tree, "a"));
  EXPECT_EQ(g.store.activeSlug, "");
  EXPECT_EQ(g.active(), "");
}

TEST(SetOperationsTest, CreateEmptyReportsTheNewSet) {
  SetFixture f;
  f.store.open(f.tree);
  LogCapture log;
  EXPECT_EQ(f.store.createEmpty(f.tree), "new-set");
  EXPECT_EQ(log.text(), "TestSets: a new empty set \"New set\" (new-set)\n");
  EXPECT_TRUE(f.store.lastRestoring);
}

TEST(SetOperationsTest, ExportAndImport) {
  SetFixture f;
  f.store.suffix = ".side";
  f.put("a", R"({"name": "Alpha", "formatVersion": 2, "v": 1})");
  f.store.open(f.tree);
  f.store.side = {{"m.txt", "mask"}};
  f.tree.setFloat(P("sets/content/v"), 8);

  auto out = f.store.exportSet(f.tree, "", f.folder + "/x.json");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "export refused: the target is inside the set directory (use Duplicate)");
  EXPECT_EQ(f.store.exportSet(f.tree, "", "").message, "export refused: no target path");
  EXPECT_EQ(f.store.exportSet(f.tree, "zz", f.dir / "out/zz.json").message, "export refused: set 'zz' has no file");

  const std::string target = f.dir / "out/alpha.json";
  LogCapture log;
  out = f.store.exportSet(f.tree, "", target);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.slug, "a");
  EXPECT_EQ(out.name, "Alpha");
  EXPECT_EQ(out.message, "exported \xE2\x80\x9C" "Alpha\xE2\x80\x9D to " + target);
  EXPECT_EQ(log.text(), "TestSets: " + out.message + "\n");
  json exported = json::parse(f.raw(target));
  EXPECT_EQ(exported["v"], 8);  // saved before the export
  EXPECT_FALSE(exported["created"].get<std::string>().empty());
  EXPECT_EQ(f.raw(f.dir / "out/alpha.side/m.txt"), "mask");
  EXPECT_TRUE(f.store.exportSet(f.tree, "", f.folder + "/sub/y.json").ok);  // a subfolder is fine

  // Import it back: the name exists in another case, so it gets " 2".
  writeFileAtomic(target, R"({"name": "ALPHA", "kind": "TestSets", "formatVersion": 2, "v": 3, "keep": true})", "t");
  out = f.store.importSet(target);
  ASSERT_TRUE(out.ok) << out.message;
  EXPECT_EQ(out.name, "ALPHA 2");
  EXPECT_EQ(out.slug, "alpha-2");
  EXPECT_EQ(out.message, "imported \xE2\x80\x9C" "ALPHA 2\xE2\x80\x9D (alpha-2)");
  json imported = f.read("alpha-2");
  EXPECT_EQ(imported["keep"], true);
  EXPECT_EQ(imported["formatVersion"], 2);
  EXPECT_EQ(f.raw(f.folder + "/alpha-2.side/m.txt"), "mask");
  EXPECT_EQ(f.store.activeSlug, "a");  // not made active

  writeFileAtomic(f.dir / "out/My Rig.json", R"({"name": "", "kind": "TestSets", "formatVersion": 2})", "t");
  out = f.store.importSet(f.dir / "out/My Rig.json");
  EXPECT_EQ(out.name, "My Rig");
  EXPECT_EQ(out.slug, "my-rig");

  EXPECT_EQ(f.store.importSet("").message, "import refused: no file at (no path)");
  EXPECT_EQ(f.store.importSet(f.dir / "out").message, "import refused: no file at " + f.dir / "out");
  writeFileAtomic(f.dir / "out/cue.json", R"({"kind": "cue", "formatVersion": 1})", "t");
  LogCapture refusal;
  out = f.store.importSet(f.dir / "out/cue.json");
  EXPECT_EQ(out.message, "import refused: cue.json is a cue set, not a TestSets set");
  EXPECT_EQ(refusal.text(), "TestSets: " + out.message + "\n");
  writeFileAtomic(f.dir / "out/v9.json", R"({"kind": "TestSets", "formatVersion": 9})", "t");
  EXPECT_EQ(f.store.importSet(f.dir / "out/v9.json").message,
            "import refused: v9.json is format 9; this build reads TestSets sets of format 2");
}

TEST(SetOperationsTest, NoNameOrSlugReachesOutsideTheFolder) {
  SetFixture f;
  // Files beside the set folder that hostile slugs would name.
  writeFileAtomic(f.dir / "victim.json", R"({"name": "victim", "formatVersion": 2})", "t");
  files::createFolders(f.dir / "sets");
  f.tree.setText(P("sets/active"), "../victim");
  f.store.open(f.tree);  // a slug that is not a plain name names no set
  EXPECT_EQ(f.store.activeSlug, "default");
  const auto before = allFiles(f.dir.path());

  const std::vector<std::string> hostile = {"../victim", "/etc/passwd", std::string("vic\0tim", 7), "..", ".",
                                            std::string(300, 'a'), "a/../../victim", "\xff\xfe"};
  for (const std::string& slug : hostile) {
    f.store.activate(f.tree, slug);
    EXPECT_EQ(f.store.activeSlug, "default");
    EXPECT_EQ(f.store.duplicateSet(f.tree, slug), "");
    EXPECT_FALSE(f.store.renameSet(f.tree, slug, "x"));
    EXPECT_FALSE(f.store.deleteSet(f.tree, slug));
    EXPECT_FALSE(f.store.exportSet(f.tree, slug, f.dir / "out/e.json").ok);
  }
  EXPECT_EQ(allFiles(f.dir.path()), before);

  // Hostile names become plain slugs inside the folder.
  for (const std::string& n : {std::string("../../evil"), std::string("/abs/olute"), std::string("nul\0byte", 8),
                               std::string(5000, 'L'), std::string("\xc3\xa9t\xc3\xa9")}) {
    f.store.switchToNewSet(f.tree, n);
    EXPECT_TRUE(isSafeSlug(f.store.activeSlug)) << f.store.activeSlug;
    EXPECT_TRUE(files::exists(f.file(f.store.activeSlug)));
    EXPECT_TRUE(f.store.renameSet(f.tree, "", n));
    EXPECT_EQ(f.read(f.store.activeSlug)["name"], n);
  }
  writeFileAtomic(f.dir / "in.json", R"({"name": "../../../tmp/x", "kind": "TestSets", "formatVersion": 2})", "t");
  auto out = f.store.importSet(f.dir / "in.json");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.slug, "tmpx");
  for (const std::string& file : allFiles(f.dir.path())) {
    const bool inside = file.rfind("sets/", 0) == 0 && file.find('/', 5) == std::string::npos;
    EXPECT_TRUE(inside || file == "victim.json" || file == "in.json" || file == "out/e.json") << file;
  }
  EXPECT_FALSE(files::exists(f.dir / "evil.json"));
}

}  // namespace
}  // namespace ovrak
