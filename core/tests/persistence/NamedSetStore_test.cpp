#include "ovrak/persistence/NamedSetStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "persistence/LogCapture.h"
#include "persistence/SetStoreFixture.h"

namespace ovrak {
namespace {

using json = nlohmann::json;
using testing::LogCapture;
using testing::P;
using testing::SetFixture;

TEST(NamedSetStoreTest, EmptyFolderGetsADefaultSet) {
  SetFixture f;
  f.store.open(f.tree);
  EXPECT_EQ(f.store.activeSlug, "default");
  EXPECT_EQ(f.store.activeName, "Default");
  EXPECT_EQ(f.active(), "default");
  const json doc = f.read("default");
  EXPECT_EQ(doc["formatVersion"], 2);
  EXPECT_EQ(doc["kind"], "TestSets");
  EXPECT_EQ(doc["name"], "Default");
  EXPECT_EQ(doc["created"], f.store.created);
  EXPECT_EQ(doc["v"], 0);
  ASSERT_NE(f.store.setCatalog().find("default"), nullptr);
}

TEST(NamedSetStoreTest, SavesOneQuietSecondAfterTheLastChange) {
  SetFixture f;
  f.put("a", R"({"formatVersion": 2, "name": "A", "created": "2026-01-01T00:00:00.000Z", "v": 1})");
  f.tree.setText(P("sets/active"), "a");
  f.store.open(f.tree);
  EXPECT_TRUE(f.store.lastRestoring);
  EXPECT_EQ(f.value(), 1.f);
  const std::string original = f.raw(f.file("a"));
  f.store.saveNow(f.tree);  // unchanged: nothing written
  EXPECT_EQ(f.raw(f.file("a")), original);

  double t = 100.0;
  f.hub.tickAll(f.tree, t);
  for (int i = 0; i < 10; ++i, t += 0.5) {
    f.tree.setFloat(P("sets/content/v"), float(i + 2));
    f.hub.tickAll(f.tree, t);
    EXPECT_EQ(f.raw(f.file("a")), original) << t;
  }
  EXPECT_TRUE(f.store.isBusy());
  f.hub.tickAll(f.tree, t - 0.5 + 0.99);
  EXPECT_EQ(f.raw(f.file("a")), original);
  f.hub.tickAll(f.tree, t - 0.5 + 1.0);
  EXPECT_EQ(f.read("a")["v"], 11);
  EXPECT_EQ(f.read("a")["created"], "2026-01-01T00:00:00.000Z");
  EXPECT_FALSE(f.store.isBusy());
}

TEST(NamedSetStoreTest, TextThatIsNotUtf8IsWrittenReplaced) {
  SetFixture f;
  f.store.open(f.tree);
  f.tree.setText(P("sets/content/t"), "ok \xff\xfe\xc3");
  LogCapture log;
  f.store.saveNow(f.tree);
  EXPECT_EQ(f.read("default")["t"], "ok \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  f.tree.setFloat(P("sets/content/v"), 7);
  f.store.saveNow(f.tree);
  EXPECT_EQ(f.read("default")["v"], 7);
  EXPECT_EQ(log.text(), "");
}

TEST(NamedSetStoreTest, DocumentKeysOnLoadAndSave) {
  SetFixture f;
  f.store.oldestFormatVersion = 1;
  // An older accepted version without "created" and with a "name" that is no string.
  f.put("old", R"({"formatVersion": 1, "name": 5, "kind": "x", "v": 3})");
  f.tree.setText(P("sets/active"), "old");
  f.store.open(f.tree);
  EXPECT_EQ(f.store.activeName, "old");
  EXPECT_EQ(f.store.created, fileTimeIso(*files::lastWriteTime(f.file("old"))));
  EXPECT_FALSE(f.store.applied.contains("kind"));
  EXPECT_FALSE(f.store.applied.contains("created"));
  EXPECT_FALSE(f.store.applied.contains("formatVersion"));
  EXPECT_TRUE(f.store.applied.contains("name"));
  f.store.saveNow(f.tree);  // rewritten in the current version though nothing changed
  json doc = f.read("old");
  EXPECT_EQ(doc["formatVersion"], 2);
  EXPECT_EQ(doc["name"], "old");
  EXPECT_EQ(doc["kind"], "TestSets");
  EXPECT_EQ(doc["created"], f.store.created);

  // Payload keys named like the store's keys are overwritten.
  f.store.extra = {{"name", "evil"}, {"kind", "other"}};
  f.store.saveNow(f.tree);
  doc = f.read("old");
  EXPECT_EQ(doc["name"], "old");
  EXPECT_EQ(doc["kind"], "TestSets");
  f.store.extra = json::object();
  f.store.payloadNotObject = true;
  f.store.saveNow(f.tree);
  doc = f.read("old");
  EXPECT_EQ(doc.size(), 4u);

  // A newer file loads as an empty document and is moved aside.
  f.store.payloadNotObject = false;
  f.put("new", R"({"formatVersion": 3, "v": 9})");
  f.store.activate(f.tree, "new");
  EXPECT_EQ(f.store.activeSlug, "new");
  EXPECT_EQ(f.value(), 0.f);
  EXPECT_TRUE(files::exists(f.file("new") + ".old"));
}

TEST(NamedSetStoreTest, MissingSetPolicies) {
  {
    SetFixture f;
    f.store.replace = true;
    f.tree.setText(P("sets/active"), "gone");
    LogCapture log;
    f.store.open(f.tree);
    EXPECT_EQ(f.store.activeSlug, "new-set");
    EXPECT_EQ(f.store.activeName, "New set");
    ASSERT_TRUE(f.store.replacement);
    EXPECT_EQ(f.store.replacement->missingSlug, "gone");
    EXPECT_EQ(log.text(), "TestSets: set 'gone' is not on this machine \xE2\x80\x94 a new empty set \"New set\" "
                          "(new-set) takes its place\n");
  }
  {
    SetFixture f;
    f.put("b", R"({"name": "B", "formatVersion": 2, "v": 2})");
    f.put("a", R"({"name": "A", "formatVersion": 2, "v": 1})");
    f.tree.setText(P("sets/active"), "gone");
    f.store.open(f.tree);
    EXPECT_EQ(f.store.activeSlug, "a");  // neither policy: the first set in slug order
    f.store.allowNone = true;
    f.tree.setText(P("sets/active"), "");
    f.store.reload(f.tree);
    EXPECT_EQ(f.store.activeSlug, "");
    EXPECT_EQ(f.value(), -1.f);  // cleared
  }
  {
    SetFixture f;
    f.store.keep = true;
    f.tree.setText(P("sets/active"), "later");
    LogCapture log;
    f.store.open(f.tree);
    EXPECT_EQ(f.store.activeSlug, "");
    EXPECT_EQ(f.store.missingSlug, "later");
    EXPECT_EQ(f.active(), "later");
    EXPECT_EQ(log.text(), "TestSets: set 'later' is not on this machine \xE2\x80\x94 kept by name, taken up when it "
                          "appears\n");
    f.put("later", R"({"name": "Later", "formatVersion": 2, "v": 5})");
    double t = 10.0;
    for (int i = 0; i < 2000 && f.store.activeSlug.empty(); ++i, t += 0.01) {
      f.hub.tickAll(f.tree, t);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(f.store.activeSlug, "later");
    EXPECT_EQ(f.value(), 5.f);
    EXPECT_NE(log.text().find("TestSets: set 'later' appeared \xE2\x80\x94 taken up\n"), std::string::npos);
  }
  {
    SetFixture f;
    f.store.keep = true;
    f.tree.setText(P("sets/active"), "later");
    f.store.open(f.tree);
    f.tree.setText(P("sets/active"), "other");
    f.hub.tickAll(f.tree, 1.0);
    EXPECT_EQ(f.store.missingSlug, "");
    EXPECT_EQ(f.store.activeSlug, "");
  }
}

TEST(NamedSetStoreTest, SwitchingAndClearing) {
  SetFixture f;
  f.put("a", R"({"name": "A", "formatVersion": 2, "v": 1})");
  f.put("b", R"({"name": "B", "formatVersion": 2, "v": 2})");
  f.store.open(f.tree);
  ASSERT_EQ(f.store.activeSlug, "a");
  f.tree.setFloat(P("sets/content/v"), 7);
  const auto gen = f.store.activeGeneration;
  f.store.activate(f.tree, "a");  // already active: no save, no reload
  EXPECT_EQ(f.read("a")["v"], 1);
  EXPECT_EQ(f.store.activeGeneration, gen);
  f.store.activate(f.tree, "zzz");
  EXPECT_EQ(f.store.activeSlug, "a");
  f.store.activate(f.tree, "b");  // saves a first
  EXPECT_EQ(f.read("a")["v"], 7);
  EXPECT_EQ(f.store.activeSlug, "b");
  EXPECT_FALSE(f.store.lastRestoring);
  EXPECT_EQ(f.value(), 2.f);
  f.store.clearActive(f.tree);
  EXPECT_EQ(f.store.activeSlug, "");
  EXPECT_EQ(f.active(), "");
  EXPECT_EQ(f.store.clears, 1);
}

TEST(NamedSetStoreTest, SideFolders) {
  SetFixture f;
  f.store.suffix = ".side";
  f.put("a", R"({"name": "A", "formatVersion": 2})");
  f.store.open(f.tree);
  const std::string side = f.folder + "/a.side";
  f.store.side = {{"one.txt", "1"}, {"two.txt", "2"}};
  f.store.writeSidecar(f.tree);
  EXPECT_EQ(f.raw(side + "/one.txt"), "1");
  EXPECT_EQ(f.raw(side + "/two.txt"), "2");
  writeFileAtomic(side + "/one.txt", "by hand", "test");
  writeFileAtomic(side + "/stray.txt", "x", "test");
  f.store.writeSidecar(f.tree);  // same wanted map: nothing is written
  EXPECT_EQ(f.raw(side + "/one.txt"), "by hand");
  f.store.side = {{"one.txt", "1"}, {"three.txt", "3"}, {"../escape.txt", "no"}};
  f.store.writeSidecar(f.tree);
  EXPECT_EQ(f.raw(side + "/one.txt"), "by hand");  // unchanged in the map and still there
  EXPECT_EQ(f.raw(side + "/three.txt"), "3");
  EXPECT_FALSE(files::exists(side + "/two.txt"));
  EXPECT_FALSE(files::exists(side + "/stray.txt"));
  EXPECT_FALSE(files::exists(f.folder + "/escape.txt"));
  EXPECT_EQ(f.store.readSideFiles("a").size(), 2u);
  f.store.side.clear();
  f.store.writeSidecar(f.tree);
  EXPECT_FALSE(files::exists(side));
}

TEST(NamedSetStoreTest, BackgroundSavesGoThroughTheWriter) {
  SetFixture f;
  f.store.background = true;
  f.hub.writer.setBackground(true);
  f.store.open(f.tree);
  f.hub.tickAll(f.tree, 0.0);
  f.tree.setFloat(P("sets/content/v"), 4);
  f.hub.tickAll(f.tree, 0.5);
  f.hub.tickAll(f.tree, 1.5);
  f.hub.flushAll(f.tree);
  EXPECT_EQ(f.read("default")["v"], 4);
  EXPECT_EQ(f.read("default")["name"], "Default");
}

TEST(NamedSetStoreTest, CachedListingNeverWaits) {
  SetFixture f;
  f.put("a", R"({"name": "Ay"})");
  f.put("B", "not json");
  f.put("c", R"({"name": 3})");
  files::createFolders(f.folder + "/d.json");
  writeFileAtomic(f.folder + "/e.JSON", "{}", "test");
  EXPECT_TRUE(f.store.setsCached(0.0).empty());
  NamedSetStore::SetList want{{"B", "B"}, {"a", "Ay"}, {"c", "c"}};
  NamedSetStore::SetList got;
  for (int i = 0; i < 2000 && got.empty(); ++i) {
    got = f.store.setsCached(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(f.store.listSetFiles(), want);
  // A write by the store makes the next call list again at once.
  f.tree.setText(P("sets/active"), "a");
  f.store.open(f.tree);
  f.store.renameSet(f.tree, "", "Renamed");
  for (int i = 0; i < 2000 && got[1].second != "Renamed"; ++i) {
    got = f.store.setsCached(0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(got[1].second, "Renamed");
}

TEST(NamedSetStoreTest, UniqueSlugsAndNames) {
  testing::TempFolder dir;
  EXPECT_EQ(uniqueSlug(dir.path(), "New set"), "new-set");
  writeFileAtomic(dir / "new-set.json", "{}", "t");
  EXPECT_EQ(uniqueSlug(dir.path(), "New set"), "new-set-2");
  files::createFolders(dir / "new-set-2.json");
  EXPECT_EQ(uniqueSlug(dir.path(), "New set"), "new-set-3");
  EXPECT_EQ(uniqueSlug(dir.path(), "\xc3\xa9\xc3\xa9!!"), "set");
  EXPECT_EQ(uniqueSlug(dir.path(), "../../etc/passwd"), "etcpasswd");
  EXPECT_EQ(uniqueSlug(dir.path(), std::string("a\0b", 3)), "ab");
  EXPECT_EQ(uniqueSlug(dir.path(), std::string(5000, 'x')).size(), 96u);
  EXPECT_EQ(uniqueName("New set", {"new set", "NEW SET 2"}), "New set 3");
  EXPECT_EQ(uniqueName("Fresh", {"new set"}), "Fresh");
  EXPECT_TRUE(containsName({"\xc3\x89t\xc3\xa9"}, "\xc3\x89T\xc3\xa9"));
  EXPECT_FALSE(containsName({"\xc3\x89t\xc3\xa9"}, "\xc3\xa9t\xc3\xa9"));  // only ASCII letters fold
  for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/abs"}) EXPECT_FALSE(isSafeSlug(bad)) << bad;
  EXPECT_FALSE(isSafeSlug(std::string("a\0b", 3)));
  EXPECT_FALSE(isSafeSlug(std::string(201, 'a')));
  EXPECT_TRUE(isSafeSlug("my-set_2"));
}

}  // namespace
}  // namespace ovrak
