#include "ovrak/persistence/VersionedJson.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "ovrak/persistence/Files.h"
#include "persistence/ChildProcess.h"
#include "persistence/LogCapture.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

using json = nlohmann::json;
using testing::LogCapture;
using testing::TempFolder;

void writeRaw(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

std::string versionedRaw(const std::string& path) { return files::readWhole(path).value_or("<missing>"); }

TEST(VersionedJsonTest, UnusableFilesAreMovedAsideWithTheirReason) {
  TempFolder dir;
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "not a JSON object"},
      {"[]", "not a JSON object"},
      {"{\"a\": ", "not a JSON object"},
      {"{\"a\":1} // note", "not a JSON object"},  // comments are not JSON
      {"{\"formatVersion\": 4}", "formatVersion 4, this build writes 3"},
      {"{\"formatVersion\": 1}", "formatVersion 1, this build writes 3"},
      {"{\"x\": 1}", "formatVersion 0, this build writes 3"},
      {"{\"formatVersion\": 3.0}", "formatVersion 0, this build writes 3"},
      {"{\"formatVersion\": \"3\"}", "formatVersion 0, this build writes 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = dir / "doc.json";
    writeRaw(path, c.text);
    LogCapture log;
    VersionedJsonFile file(path, 3, "Doc", 2);
    json out = "untouched";
    EXPECT_EQ(file.read(out), 2);
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(files::exists(path));
    EXPECT_EQ(versionedRaw(path + ".old"), c.text);  // the user's bytes survive, and a later move replaces them
    EXPECT_EQ(log.text(), "Doc: moved " + path + " aside to " + path + ".old (" + c.reason + "); starting fresh\n");
  }
}

TEST(VersionedJsonTest, AcceptedVersionsAndMissingFile) {
  TempFolder dir;
  const std::string path = dir / "doc.json";
  VersionedJsonFile file(path, 3, "Doc", 2);
  json out = "untouched";
  LogCapture log;
  EXPECT_EQ(file.read(out), 0);  // missing: silent
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(log.text(), "");

  writeRaw(path, R"({"formatVersion": 2, "a": 1})");
  ASSERT_EQ(file.read(out), 1);
  EXPECT_EQ(out, json::parse(R"({"formatVersion": 2, "a": 1})"));  // older: the caller must upgrade
  writeRaw(path, R"({"formatVersion": 3, "a": 1})");
  ASSERT_EQ(file.read(out), 1);
  EXPECT_EQ(out, json::parse(R"({"a": 1})"));
  EXPECT_FALSE(files::exists(path + ".old"));

  // An oldest version that is not below the current one accepts only the current one.
  for (int oldest : {0, -1, 3, 7}) {
    EXPECT_EQ(VersionedJsonFile(path, 3, "Doc", oldest).oldestFormatVersion, 3);
  }
}

TEST(VersionedJsonTest, StampAndWriteProduceTheDocumentText) {
  TempFolder dir;
  VersionedJsonFile file(dir / "doc.json", 5, "Doc");
  EXPECT_EQ(file.stamp(json()), "{\n  \"formatVersion\": 5\n}\n");
  EXPECT_EQ(file.stamp(json::array({1})), "{\n  \"formatVersion\": 5\n}\n");
  json doc = {{"b", "\xc3\xa9t\xc3\xa9"}, {"a", {{"z", 1}, {"Z", 2}}}, {"formatVersion", 1}};
  EXPECT_EQ(file.stamp(doc),
            "{\n  \"a\": {\n    \"Z\": 2,\n    \"z\": 1\n  },\n  \"b\": \"\xc3\xa9t\xc3\xa9\",\n"
            "  \"formatVersion\": 5\n}\n");
  // Bytes that are not UTF-8 never stop a write: each is written as U+FFFD,
  // as is a sequence cut off at the end of the text.
  EXPECT_EQ(file.stamp(json{{"bad", "a\xff\xfe\xc3"}}),
            "{\n  \"bad\": \"a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\n  \"formatVersion\": 5\n}\n");
  EXPECT_EQ(documentText(json{{"\xff", "x"}}), "{\n  \"\xef\xbf\xbd\": \"x\"\n}\n");
  LogCapture log;
  ASSERT_TRUE(file.write(json{{"bad", "\xff"}}));
  EXPECT_EQ(log.text(), "");
  json replaced;
  ASSERT_EQ(file.read(replaced), 1);
  EXPECT_EQ(replaced, json({{"bad", "\xef\xbf\xbd"}}));

  ASSERT_TRUE(file.write(doc));
  json back;
  ASSERT_EQ(file.read(back), 1);
  doc.erase("formatVersion");
  EXPECT_EQ(back, doc);
}

// Reading drops the white space between tokens first: every text reads as the
// parser reads it as is, refused texts included.
TEST(VersionedJsonTest, ParseDocumentTextReadsAsTheParser) {
  const char* texts[] = {
      "{\n  \"a\": [\n    1,\n    2.5e3\n  ],\n  \"b\": \"x  y\\\"  z\\\\\",\n  \"c\": true\n}\n",
      " \t\r\n{ \"k k\" : { } , \"l\" : [ ] , \"m\" : null } \n",
      "\"a \\\\\" ",
      "[\"\\\\\", \" \"]",
      "1 2",
      "tr ue",
      "[1 2]",
      "{\"a\": 1 \"b\": 2}",
      "{} {}",
      "- 1",
      "1. 5",
      "\"open",
      "{\"a\": 1} // note",
      "",
      "   ",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const json plain = json::parse(t, nullptr, false, false);
    const json packed = parseDocumentText(t);
    EXPECT_EQ(packed.is_discarded(), plain.is_discarded());
    if (!plain.is_discarded()) {
      EXPECT_EQ(packed, plain);
    }
  }
}

TEST(VersionedJsonTest, AtomicWriteCreatesFoldersAndReplaces) {
  TempFolder dir;
  const std::string path = dir / "a/b/c/doc.json";
  ASSERT_TRUE(writeFileAtomic(path, "one", "W"));
  EXPECT_EQ(versionedRaw(path), "one");
  ASSERT_TRUE(writeFileAtomic(path, "two", "W"));
  EXPECT_EQ(versionedRaw(path), "two");
  EXPECT_FALSE(files::exists(path + ".tmp"));

  // A folder that cannot be created (a file is in the way): "cannot write", no target.
  writeRaw(dir / "file", "x");
  LogCapture log;
  const std::string blocked = dir / "file/doc.json";
  EXPECT_FALSE(writeFileAtomic(blocked, "text", "W"));
  EXPECT_EQ(log.text(), "W: cannot write " + blocked + ".tmp\n");

  // The target is a folder: the rename fails, the ".tmp" file is removed, the folder stays.
  files::createFolders(dir / "folder.json/inner");
  LogCapture log2;
  EXPECT_FALSE(writeFileAtomic(dir / "folder.json", "text", "W"));
  EXPECT_EQ(log2.text().rfind("W: cannot replace " + dir / "folder.json" + ": ", 0), 0u);
  EXPECT_FALSE(files::exists(dir / "folder.json.tmp"));
  EXPECT_EQ(files::kindOf(dir / "folder.json/inner"), files::Kind::Folder);
}

TEST(VersionedJsonTest, WriteIntoReadOnlyFolderFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempFolder dir;
  files::createFolders(dir / "ro");
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
  LogCapture log;
  EXPECT_FALSE(writeFileAtomic(dir / "ro/doc.json", "x", "W"));
  EXPECT_EQ(log.text(), "W: cannot write " + dir / "ro/doc.json.tmp" + "\n");
  ::chmod((dir / "ro").c_str(), 0755);
}

TEST(VersionedJsonTest, MoveAsideReplacesAnOlderCopyAndTakesFolders) {
  TempFolder dir;
  EXPECT_FALSE(VersionedJsonFile::moveAside(dir / "none", "S", "why"));
  files::createFolders(dir / "set.old/deep");
  writeRaw(dir / "set.old/deep/f", "older");
  files::createFolders(dir / "set/x");
  writeRaw(dir / "set/x/f", "newer");
  EXPECT_TRUE(VersionedJsonFile::moveAside(dir / "set", "S", "why"));
  EXPECT_FALSE(files::exists(dir / "set"));
  EXPECT_EQ(versionedRaw(dir / "set.old/x/f"), "newer");
  EXPECT_FALSE(files::exists(dir / "set.old/deep"));
}

TEST(VersionedJsonTest, Timestamps) {
  EXPECT_EQ(isoTimestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(isoTimestamp(-10000), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(isoTimestamp(9999), "1970-01-01T00:00:00.000Z");  // below a millisecond
  // 2024-02-29T12:34:56.789Z
  EXPECT_EQ(isoTimestamp(1709210096789LL * 10000), "2024-02-29T12:34:56.789Z");
  EXPECT_EQ(fileTimeIso(116444736000000000ULL), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(fileTimeIso(0), "1601-01-01T00:00:00.000Z");

  std::string prev = createdNow();
  for (int i = 0; i < 2000; ++i) {
    std::string next = createdNow();
    ASSERT_LT(prev, next);
    prev = next;
  }
}

TEST(VersionedJsonTest, CreatedNowIsUniqueAcrossThreads) {
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (auto& v : got)
    threads.emplace_back([&v] {
      for (int i = 0; i < 500; ++i) v.push_back(createdNow());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), 2000u);
}

// ---- A writer killed in the middle of saves leaves a whole document ----

constexpr const char* kCrashEnv = "OVRAK_TEST_CRASH_TARGET";

json crashDocument(int n) {
  // Large enough that the kill often lands inside a write.
  std::string pad(static_cast<std::size_t>(100000 + (n % 7) * 50000), static_cast<char>('a' + n % 26));
  return json{{"n", n}, {"len", pad.size()}, {"pad", pad}};
}

// The child side: runs only in the process the test below starts.
TEST(VersionedJsonCrashChild, SaveForever) {
  const char* target = std::getenv(kCrashEnv);
  if (!target) GTEST_SKIP() << "runs only as the child of the kill test";
  VersionedJsonFile file(target, 1, "Crash");
  // Ends by itself should the parent die first.
  const pid_t parent = ::getppid();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int n = 1; ::getppid() == parent && std::chrono::steady_clock::now() < until; ++n) file.write(crashDocument(n));
}

TEST(VersionedJsonTest, KilledWriterLeavesOldOrNewDocument) {
  TempFolder dir;
  const std::string target = dir / "doc.json";
  VersionedJsonFile file(target, 1, "Crash");
  ASSERT_TRUE(file.write(crashDocument(0)));

  std::mt19937 rng(12345);
  int lastSeen = 0;
  for (int round = 0; round < 15; ++round) {
    const pid_t pid = testing::spawnTest("VersionedJsonCrashChild.SaveForever", kCrashEnv, target);
    ASSERT_NE(pid, 0);
    // Let it save a while (the ".tmp" companion shows it is writing), then kill it at a random moment.
    testing::waitForPath(target + ".tmp");
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
    ASSERT_TRUE(testing::killAndReap(pid));

    json doc;
    ASSERT_EQ(file.read(doc), 1) << "round " << round;
    ASSERT_TRUE(doc.contains("pad") && doc.contains("len") && doc.contains("n"));
    EXPECT_EQ(doc["pad"].get<std::string>().size(), doc["len"].get<std::size_t>());
    EXPECT_EQ(doc, crashDocument(doc["n"].get<int>()));
    lastSeen = doc["n"].get<int>();
    EXPECT_FALSE(files::exists(target + ".old"));
    files::removeFile(target + ".tmp");
  }
  EXPECT_GT(lastSeen, 0);
}

}  // namespace
}  // namespace ovrak
