#include "ovrak/persistence/TreeJsonStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <nlohmann/json.hpp>

#include "ovrak/TreeJson.h"
#include "ovrak/persistence/Files.h"
#include "persistence/ChildProcess.h"
#include "persistence/LogCapture.h"
#include "persistence/TempFolder.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using json = nlohmann::json;
using testing::TempFolder;

using ovrak::testing::P;

// Stands in for the show store: only its presence matters to the tree document.
struct ShowStub : Store {
  ShowStub() : Store("ShowStore", 1) {}
  void tick(StateTree&, double) override {}
  void saveNow(const StateTree&) override {}
  void attached(StoreHub& h) override { h.setShowStore(this); }
};

struct Fixture {
  TempFolder dir;
  StoreHub hub{dir.path()};
  TreeJsonStore store;
  StateTree tree;
  std::string file = dir / "tree.json";

  Fixture() {
    tree.ensureProp(P("settings/a"), PropType::Float);
    tree.ensureProp(P("stores/owned/x"), PropType::Float);
    tree.ensureProp(P("show/v"), PropType::Float);
    hub.addOwnedPath(P("stores/owned"));
    hub.add(store, "");
  }
  bool written() const { return files::exists(file); }
  json document() const { return json::parse(files::readWhole(file).value_or("null")); }
};

TEST(TreeJsonStoreTest, WritesOneQuietSecondAfterTheLastChange) {
  Fixture f;
  EXPECT_EQ(f.store.filePath(), f.file);
  f.hub.tickAll(f.tree, 9.0);  // primes only
  EXPECT_FALSE(f.written());
  f.tree.setFloat(P("settings/a"), 1);
  f.hub.tickAll(f.tree, 10.0);
  f.tree.setFloat(P("settings/a"), 2);
  f.hub.tickAll(f.tree, 10.5);
  f.hub.tickAll(f.tree, 11.0);
  f.hub.tickAll(f.tree, 11.49);
  EXPECT_FALSE(f.written());
  EXPECT_TRUE(f.store.isBusy());
  f.hub.tickAll(f.tree, 11.5);
  ASSERT_TRUE(f.written());
  EXPECT_FALSE(f.store.isBusy());
  EXPECT_EQ(f.document()["root"], json::parse(treejson::toJsonExcept(f.tree, {P("stores/owned")})["root"].dump()));
  EXPECT_EQ(f.document()["formatVersion"], 1);
  EXPECT_EQ(f.document().size(), 2u);

  // Changes every half second: nothing until they stop for a second.
  files::removeFile(f.file);
  double t = 20.0;
  for (int i = 0; i < 8; ++i, t += 0.5) {
    f.tree.setFloat(P("settings/a"), float(10 + i));
    f.hub.tickAll(f.tree, t);
    EXPECT_FALSE(f.written()) << t;
  }
  f.hub.tickAll(f.tree, t + 0.5);
  EXPECT_TRUE(f.written());
}

TEST(TreeJsonStoreTest, PersistedShowAndUnchangedParts) {
  Fixture f;
  f.hub.tickAll(f.tree, 0.0);
  // Inside a persisted path: the change version does not move, nothing is pending.
  f.tree.setFloat(P("stores/owned/x"), 4);
  f.hub.tickAll(f.tree, 1.0);
  EXPECT_FALSE(f.store.isBusy());
  f.hub.tickAll(f.tree, 3.0);
  EXPECT_FALSE(f.written());

  f.tree.setFloat(P("settings/a"), 1);
  f.hub.tickAll(f.tree, 4.0);
  f.hub.tickAll(f.tree, 5.0);
  ASSERT_TRUE(f.written());
  EXPECT_NE(f.document()["root"].dump().find("show"), std::string::npos);  // no show store: kept here

  // A show store takes the show paths out; a change there writes text equal
  // to the last, so the disk is not touched.
  ShowStub show;
  f.hub.add(show, "shows");
  f.hub.rules.set(P("show"), 0);
  f.hub.dropSnapshot();
  f.store.saveNow(f.tree);
  EXPECT_EQ(f.document()["root"].dump().find("show"), std::string::npos);
  files::removeFile(f.file);
  f.tree.setFloat(P("show/v"), 7);
  f.hub.tickAll(f.tree, 10.0);
  EXPECT_TRUE(f.store.isBusy());
  f.hub.tickAll(f.tree, 11.0);
  EXPECT_FALSE(f.written());
}

TEST(TreeJsonStoreTest, BackgroundWritesAndShutdownFlush) {
  Fixture f;
  f.hub.writer.setBackground(true);
  f.hub.tickAll(f.tree, 0.0);
  f.tree.setFloat(P("settings/a"), 0.25f);
  f.hub.tickAll(f.tree, 1.0);
  f.hub.tickAll(f.tree, 2.0);
  f.tree.setFloat(P("settings/a"), 0.5f);  // after the job was made: the snapshot holds 0.25
  f.hub.writer.flush(nullptr);
  ASSERT_TRUE(f.written());
  StateTree back;
  back.ensureProp(P("settings/a"), PropType::Float);
  TreeJsonStore reader;
  StoreHub other(f.dir.path());
  other.add(reader, "");
  ASSERT_TRUE(reader.restore(back));
  EXPECT_EQ(readFloat(back, P("settings/a"), -1), 0.25f);

  // Shutdown: a pending change is saved at once.
  f.hub.tickAll(f.tree, 2.1);
  EXPECT_TRUE(f.store.isBusy());
  f.hub.flushAll(f.tree);
  EXPECT_FALSE(f.store.isBusy());
  ASSERT_TRUE(reader.restore(back));
  EXPECT_EQ(readFloat(back, P("settings/a"), -1), 0.5f);
}

TEST(TreeJsonStoreTest, RestoreMergesUpgradesAndInspects) {
  Fixture f;
  EXPECT_FALSE(f.store.restore(f.tree));  // missing: silent
  std::ofstream(f.file) << R"({"formatVersion": 1, "root": {"children": [{"name": "settings", "props": [
      {"name": "a", "type": "float", "fval": 0.75}, {"name": "old", "type": "float", "fval": 3}]}]}})";
  f.store.upgradeHook = [](json& doc) {
    doc["root"]["children"][0]["props"][1]["name"] = "renamed";
    return true;
  };
  bool inspected = false;
  testing::LogCapture log;
  ASSERT_TRUE(f.store.restore(f.tree, [&](const json& doc) {
    inspected = doc["root"]["children"][0]["props"][1]["name"] == "renamed";
  }));
  EXPECT_TRUE(inspected);
  EXPECT_TRUE(f.store.upgraded);
  EXPECT_EQ(readFloat(f.tree, P("settings/a"), -1), 0.75f);
  EXPECT_EQ(readFloat(f.tree, P("settings/renamed"), -1), 3.f);
  EXPECT_EQ(log.text(), "TreeJsonStore: restored tree from " + f.file + "\n");

  // The first tick after a restore only takes the baseline.
  f.hub.tickAll(f.tree, 0.0);
  f.hub.tickAll(f.tree, 5.0);
  EXPECT_FALSE(f.store.isBusy());
}

TEST(TreeJsonStoreTest, NewerDocumentIsMovedAsideAndReplaced) {
  Fixture f;
  std::ofstream(f.file) << R"({"formatVersion": 2, "root": {}})";
  testing::LogCapture log;
  EXPECT_FALSE(f.store.restore(f.tree));
  EXPECT_EQ(log.text(), "tree.json: moved " + f.file + " aside to " + f.file +
                            ".old (formatVersion 2, this build writes 1); starting fresh\n");
  EXPECT_FALSE(f.written());
  EXPECT_TRUE(files::exists(f.file + ".old"));
  // saveNow right after boot writes even though nothing changed.
  f.store.saveNow(f.tree);
  ASSERT_TRUE(f.written());
  EXPECT_EQ(f.document()["formatVersion"], 1);
  EXPECT_EQ(files::readWhole(f.file + ".old").value_or(""), R"({"formatVersion": 2, "root": {}})");
}

// Text that is not UTF-8 may reach the tree by a path that never checked it:
// the document is still written (with U+FFFD), and so is every later change.
TEST(TreeJsonStoreTest, TextThatIsNotUtf8NeverStopsTheSaves) {
  Fixture f;
  f.tree.ensureProp(P("settings/name"), PropType::Text);
  f.hub.tickAll(f.tree, 0.0);
  f.tree.setText(P("settings/name"), "\xff\xfe\xc3");
  testing::LogCapture log;
  f.store.saveNow(f.tree);  // as at quit
  ASSERT_TRUE(f.written());
  const std::string replaced = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
  EXPECT_EQ(readText(treejson::fromJson(f.document()), P("settings/name")), replaced);

  // Background saves after a later change.
  f.tree.setFloat(P("settings/a"), 0.25f);
  f.hub.tickAll(f.tree, 1.0);
  f.hub.tickAll(f.tree, 2.0);
  f.hub.writer.flush(nullptr);
  const StateTree back = treejson::fromJson(f.document());
  EXPECT_EQ(readFloat(back, P("settings/a"), -1), 0.25f);
  EXPECT_EQ(readText(back, P("settings/name")), replaced);
  EXPECT_EQ(log.text(), "");
}

// A chain of `levels` children named "n" below the root, the last holding x = 0.5.
std::string chainDocument(int levels) {
  std::string text = R"({"formatVersion": 1, "root": {)";
  for (int i = 0; i < levels; ++i) text += R"("children": [{"name": "n", )";
  text += R"("props": [{"name": "x", "type": "float", "fval": 0.5}])";
  for (int i = 0; i < levels; ++i) text += "}]";
  text += "}}";
  return text;
}

Path chainPath(int levels) {
  Path p;
  for (int i = 0; i < levels; ++i) p.push_back(Seg(keys::intern("n")));
  p.push_back(Seg(keys::intern("x")));
  return p;
}

// The reader keeps 256 levels below the root; a deeper document is unusable
// as a whole rather than restored cut and then saved cut.
TEST(TreeJsonStoreTest, DocumentDeeperThanTheReaderIsMovedAside) {
  for (const int levels : {treejson::kMaxReadDepth, treejson::kMaxReadDepth + 1, 2000}) {
    SCOPED_TRACE(levels);
    Fixture f;
    const std::string text = chainDocument(levels);
    std::ofstream(f.file) << text;
    testing::LogCapture log;
    const bool fits = levels <= treejson::kMaxReadDepth;
    EXPECT_EQ(f.store.restore(f.tree), fits);
    EXPECT_EQ(readFloat(f.tree, chainPath(std::min(levels, treejson::kMaxReadDepth)), -1), fits ? 0.5f : -1.f);
    EXPECT_EQ(f.tree.findNode(P("n")) != nullptr, fits);
    if (fits) continue;
    EXPECT_EQ(log.text(), "tree.json: moved " + f.file + " aside to " + f.file +
                              ".old (nested deeper than 256 levels); starting fresh\n");
    EXPECT_FALSE(f.written());
    EXPECT_EQ(files::readWhole(f.file + ".old").value_or(""), text);
    f.store.saveNow(f.tree);
    EXPECT_EQ(f.document()["formatVersion"], 1);
    EXPECT_EQ(files::readWhole(f.file + ".old").value_or(""), text);
  }
}

TEST(TreeJsonStoreTest, WorksWithoutAHub) {
  TempFolder dir;
  TreeJsonStore store;
  store.path = dir.path();
  StateTree tree;
  tree.ensureProp(P("a/b"), PropType::Float);
  store.tick(tree, 0.0);
  tree.setFloat(P("a/b"), 1);
  store.tick(tree, 0.5);
  store.tick(tree, 1.5);
  const std::string text = files::readWhole(dir / "tree.json").value_or("");
  json expect = treejson::toJson(tree);
  expect.erase("version");
  expect["formatVersion"] = 1;
  EXPECT_EQ(json::parse(text), expect);
}

}  // namespace
}  // namespace ovrak

namespace ovrak {
namespace {

constexpr const char* kStoreCrashEnv = "OVRAK_TEST_STORE_CRASH_DIR";

// The child side: a hub in background mode saving a changing tree as fast as it can.
TEST(TreeJsonStoreCrashChild, SaveForever) {
  const char* folder = std::getenv(kStoreCrashEnv);
  if (!folder) GTEST_SKIP() << "runs only as the child of the kill test";
  StoreHub hub(folder);
  hub.writer.setBackground(true);
  TreeJsonStore store;
  hub.add(store, "");
  StateTree tree;
  tree.ensureProp(P("n/a"), PropType::Float);
  tree.ensureProp(P("n/b"), PropType::Float);
  tree.ensureProp(P("n/pad"), PropType::Text);
  const pid_t parent = ::getppid();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  double t = 0.0;
  for (int i = 1; ::getppid() == parent && std::chrono::steady_clock::now() < until; ++i) {
    tree.setFloat(P("n/a"), float(i));
    tree.setFloat(P("n/b"), float(2 * i));
    tree.setText(P("n/pad"), std::string(std::size_t(60000 + (i % 5) * 30000), char('a' + i % 26)));
    hub.tickAll(tree, t);
    hub.tickAll(tree, t + 1.1);  // a quiet second later: a background write
    t += 2.2;
  }
}

TEST(TreeJsonStoreTest, KilledProcessLeavesAWholeTreeDocument) {
  TempFolder dir;
  std::mt19937 rng(777);
  for (int round = 0; round < 10; ++round) {
    const pid_t pid = testing::spawnTest("TreeJsonStoreCrashChild.SaveForever", kStoreCrashEnv, dir.path());
    ASSERT_NE(pid, 0);
    testing::waitForPath(dir / "tree.json");
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
    ASSERT_TRUE(testing::killAndReap(pid));

    StoreHub hub(dir.path());
    TreeJsonStore store;
    hub.add(store, "");
    StateTree back;
    ASSERT_TRUE(store.restore(back)) << "round " << round;
    const float a = readFloat(back, P("n/a"), -1);
    ASSERT_GT(a, 0.f);
    EXPECT_EQ(readFloat(back, P("n/b"), -1), 2 * a);
    const int i = int(a);
    EXPECT_EQ(readText(back, P("n/pad")), std::string(std::size_t(60000 + (i % 5) * 30000), char('a' + i % 26)));
    EXPECT_FALSE(files::exists(dir / "tree.json.old"));
  }
}

}  // namespace
}  // namespace ovrak
