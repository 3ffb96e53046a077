#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/persistence/EntityStore.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/persistence/VersionedJson.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

using Json = nlohmann::json;

struct EntityStoreTest : ::testing::Test {
  testing::TempFolder dir;
  StoreHub hub{dir.path()};
  EntityStore store{"audio", 2};
  StateTree tree;

  EntityStoreTest() { hub.add(store, "audio"); }
  std::string file(const std::string& doc) const { return dir.path() + "/audio/" + doc + ".json"; }
  std::optional<std::uint64_t> stamp(const std::string& doc) const { return files::lastWriteTime(file(doc)); }
};

TEST_F(EntityStoreTest, WritesOneSecondAfterTheLastQueueNeverOnTheFirstTick) {
  store.queue("state", Json{{"device", "a"}});
  store.tick(tree, 10.0);  // first tick: nothing written
  EXPECT_FALSE(files::exists(file("state")));
  EXPECT_TRUE(store.isBusy());
  store.tick(tree, 10.5);
  // queuedAt is the time of the tick before the queue call (0 here).
  EXPECT_TRUE(files::exists(file("state")));
  EXPECT_FALSE(store.isBusy());

  store.queue("state", Json{{"device", "b"}});  // queuedAt 10.5
  store.tick(tree, 11.2);
  store.queue("state", Json{{"device", "c"}});  // restarts at 11.2
  store.tick(tree, 11.6);
  EXPECT_TRUE(store.isBusy());
  store.tick(tree, 12.2);
  EXPECT_FALSE(store.isBusy());
  EXPECT_EQ(*files::readWhole(file("state")), "{\n  \"device\": \"c\",\n  \"formatVersion\": 2\n}\n");

  Json back;
  ASSERT_TRUE(store.read("state", back));
  EXPECT_EQ(back, (Json{{"device", "c"}}));
  EXPECT_FALSE(store.read("missing", back));
}

TEST_F(EntityStoreTest, ABurstWritesOnceAndEqualTextIsNotWrittenAgain) {
  store.tick(tree, 1.0);
  for (int i = 0; i < 10; ++i) store.queue("state", Json{{"lastPos", i}});
  store.tick(tree, 2.0);
  EXPECT_EQ(store.written.at("state"), "{\n  \"formatVersion\": 2,\n  \"lastPos\": 9\n}\n");

  // Make the file differ from the remembered text: an equal queue must not touch it.
  ASSERT_TRUE(writeFileAtomic(file("state"), "{\"formatVersion\": 2, \"lastPos\": 1}\n", "test"));
  store.queue("state", Json{{"lastPos", 9}});
  EXPECT_TRUE(store.isBusy());
  store.tick(tree, 3.0);
  EXPECT_FALSE(store.isBusy());
  EXPECT_EQ(*files::readWhole(file("state")), "{\"formatVersion\": 2, \"lastPos\": 1}\n");
}

TEST_F(EntityStoreTest, SaveNowWritesEveryPendingDocumentAtOnce) {
  store.queue("state", Json{{"a", 1}});
  store.queue("other", Json{{"b", 2}});
  hub.flushAll(tree);
  EXPECT_TRUE(files::exists(file("state")));
  EXPECT_TRUE(files::exists(file("other")));
  EXPECT_FALSE(store.isBusy());
}

TEST_F(EntityStoreTest, AFailedWriteIsTriedAgainWithTheSameText) {
  // A file where the folder should be: every write fails, for root too.
  ASSERT_TRUE(writeFileAtomic(dir.path() + "/audio", "x", "test"));
  store.queue("state", Json{{"a", 1}});
  store.saveNow(tree);
  EXPECT_FALSE(files::exists(file("state")));
  EXPECT_FALSE(store.isBusy());  // that version is dropped
  EXPECT_EQ(store.written.count("state"), 0u);
  ASSERT_TRUE(files::removeFile(dir.path() + "/audio"));
  store.queue("state", Json{{"a", 1}});
  store.saveNow(tree);
  EXPECT_TRUE(files::exists(file("state")));
}

TEST_F(EntityStoreTest, OtherVersionsAndBrokenFilesAreMovedAside) {
  const std::pair<const char*, const char*> cases[] = {
      {"newer", "{\"formatVersion\": 3, \"a\": 1}"},
      {"older", "{\"formatVersion\": 1, \"a\": 1}"},
      {"broken", "{\"a\": "},
      {"array", "[1, 2]"},
  };
  for (const auto& [doc, text] : cases) {
    ASSERT_TRUE(writeFileAtomic(file(doc), text, "test"));
    Json out;
    EXPECT_FALSE(store.read(doc, out)) << doc;
    EXPECT_FALSE(files::exists(file(doc))) << doc;
    EXPECT_EQ(*files::readWhole(file(doc) + ".old"), text) << doc;
  }
}

}  // namespace
}  // namespace ovrak
