#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "ovrak/Log.h"

using namespace ovrak;
namespace fs = std::filesystem;

namespace {

std::uint64_t newestSeq() {
  std::vector<LogEntry> all = log::ring().since(0);
  return all.empty() ? 0 : all.back().seq;
}

std::vector<LogEntry> entriesSince(std::uint64_t after, std::string_view prefix) {
  std::vector<LogEntry> out;
  for (LogEntry& e : log::ring().since(after)) {
    if (e.text.starts_with(prefix)) out.push_back(std::move(e));
  }
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("ovrak-log-" + std::to_string(std::random_device{}()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

TEST(LogTee, ClassifiesFinishedLinesAndPassesEveryCharacterOn) {
  struct Row {
    const char* text;
    bool warnByDefault;
    LogLevel level;
  };
  const Row rows[] = {
      {"copy FAILED here", false, LogLevel::Error},
      {"Warning: low disk", false, LogLevel::Warn},
      {"all is well", false, LogLevel::Info},
      {"all is well", true, LogLevel::Warn},
      {"an Exception was caught", true, LogLevel::Error},
      {"CRASH report", false, LogLevel::Error},
      {"fatal", true, LogLevel::Error},
      {"errors: 0", false, LogLevel::Error},
      {"warn", false, LogLevel::Warn},
      {"fail without d", false, LogLevel::Info},
  };
  for (const Row& r : rows) {
    std::stringbuf console;
    log::TeeBuf tee(&console, r.warnByDefault, r.warnByDefault ? 1 : 0);
    std::ostream os(&tee);
    std::uint64_t before = newestSeq();
    os << r.text << " " << 42 << '\n';
    std::vector<LogEntry> got = log::ring().since(before);
    ASSERT_EQ(got.size(), 1u) << r.text;
    EXPECT_EQ(got[0].level, r.level) << r.text;
    EXPECT_EQ(got[0].text, std::string(r.text) + " 42");
    EXPECT_EQ(console.str(), std::string(r.text) + " 42\n");
  }
}

TEST(LogTee, SplitsLinesDropsCarriageReturnsAndCapsLongLines) {
  std::stringbuf console;
  log::TeeBuf tee(&console, false, 0);
  std::ostream os(&tee);

  std::uint64_t before = newestSeq();
  os << "a\r\nb\n";
  os.put('\n');
  os << "\n";
  std::vector<LogEntry> got = log::ring().since(before);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(got[1].text, "b");
  EXPECT_EQ(got[1].seq, got[0].seq + 1);
  EXPECT_EQ(console.str(), "a\r\nb\n\n\n");  // the console sees everything

  before = newestSeq();
  os << std::string(10000, 'x');
  got = log::ring().since(before);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, std::string(8192, 'x'));
  os << "y\n";
  got = log::ring().since(before);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].text, std::string(1808, 'x') + "y");
  EXPECT_EQ(console.str().size(), 7u + 10000u + 2u);

  // A stream that had no buffer still records its lines.
  log::TeeBuf silent(nullptr, true, 2);
  std::ostream quiet(&silent);
  before = newestSeq();
  quiet << "nobody hears this\n" << std::flush;
  got = log::ring().since(before);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].level, LogLevel::Warn);
  EXPECT_EQ(silent.pubsync(), 0);
}

TEST(LogRing, EvictsOldestCountsDroppedAndKeepsSequenceAcrossClear) {
  LogRing r;
  EXPECT_TRUE(r.since(0).empty());
  for (int i = 1; i <= 5001; ++i) r.push(LogLevel::Info, "t", "line " + std::to_string(i), i);
  std::vector<LogEntry> all = r.since(0);
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all.front().seq, 2u);
  EXPECT_EQ(all.front().text, "line 2");
  EXPECT_EQ(all.back().seq, 5001u);
  EXPECT_EQ(r.dropped(), 1u);
  EXPECT_TRUE(r.since(5001).empty());
  EXPECT_TRUE(r.since(99999).empty());
  std::vector<LogEntry> tail = r.since(4999);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].seq, 5000u);
  EXPECT_EQ(r.since(1).size(), 5000u);

  r.clear();
  EXPECT_TRUE(r.since(0).empty());
  EXPECT_EQ(r.dropped(), 0u);
  r.push(LogLevel::Warn, "", "after clear", 7);
  all = r.since(0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].seq, 5002u);
  EXPECT_EQ(all[0].time, 7);
}

TEST(LogFormat, ColumnsWithAndWithoutDate) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 3;
  tm.tm_isdst = -1;
  std::int64_t at = static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + 7;

  LogEntry e;
  e.time = at;
  e.level = LogLevel::Error;
  e.tag = "engine";
  e.text = "x";
  EXPECT_EQ(log::formatEntry(e, false), "09:05:03.007  ERROR  engine    x");
  EXPECT_EQ(log::formatEntry(e, true), "2026-03-14 09:05:03.007  ERROR  engine    x");

  e.tag.clear();
  e.level = static_cast<LogLevel>(7);
  EXPECT_EQ(log::formatEntry(e, false), "09:05:03.007  INFO   -         x");
  e.level = LogLevel::Warn;
  e.tag = "a-very-long-tag";
  EXPECT_EQ(log::formatEntry(e, false), "09:05:03.007  WARN   a-very-long-tag  x");

  // The column block is cut at 63 characters: first the trailing spaces, then the tag.
  e.level = LogLevel::Error;
  e.tag = std::string(53, 'g');
  EXPECT_EQ(log::formatEntry(e, false), "09:05:03.007  ERROR  " + std::string(53, 'g') + " x");
  e.tag = std::string(100, 'g');
  EXPECT_EQ(log::formatEntry(e, false), "09:05:03.007  ERROR  " + std::string(54, 'g') + "x");

  // Times before 1970 still print milliseconds in 0..999.
  e.time = -1;
  e.tag = "t";
  EXPECT_EQ(log::formatEntry(e, false).substr(8, 4), ".999");
}

TEST(LogExport, HeaderLinesBecomeCommentsThenEntriesWithDate) {
  LogEntry a;
  a.time = 0;
  a.level = LogLevel::Info;
  a.tag = "ui";
  a.text = "first";
  LogEntry b = a;
  b.text = "second";
  const std::string lineA = log::formatEntry(a, true) + "\n";
  const std::string lineB = log::formatEntry(b, true) + "\n";
  EXPECT_EQ(log::exportText({a, b}, "A\nB\n"), "# A\n# B\n" + lineA + lineB);
  EXPECT_EQ(log::exportText({a, b}, "A\n\nB"), "# A\n# \n# B\n" + lineA + lineB);
  EXPECT_EQ(log::exportText({a}, ""), lineA);
  EXPECT_EQ(log::exportText({}, "only"), "# only\n");
}

TEST(LogSave, ReplacesTheFileWholeAndReportsFailures) {
  TempDir dir;
  const std::string path = (dir.path / "ovrak-log.txt").string();
  std::string error;
  ASSERT_TRUE(log::saveText(path, "a long first export\n", &error)) << error;
  ASSERT_TRUE(log::saveText(path, "short\n", &error)) << error;
  EXPECT_EQ(readFile(path), "short\n");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_TRUE(log::saveText(path, "", nullptr));
  EXPECT_EQ(fs::file_size(path), 0u);

  const std::string missing = (dir.path / "no-such-folder" / "x.txt").string();
  EXPECT_FALSE(log::saveText(missing, "x", &error));
  EXPECT_EQ(error, "cannot open " + missing + " for writing");
  EXPECT_FALSE(log::saveText(missing, "x", nullptr));

  // A folder in the way: the text is written but cannot replace it.
  const std::string folder = (dir.path / "taken").string();
  fs::create_directories(dir.path / "taken" / "inside");
  EXPECT_FALSE(log::saveText(folder, "x", &error));
  EXPECT_EQ(error, "writing " + folder + " failed");
  EXPECT_FALSE(fs::exists(folder + ".tmp"));
  EXPECT_TRUE(fs::is_directory(folder));
}

#ifndef _WIN32

namespace {

// Points a standard file descriptor at a file for the length of a test, so
// what the tee passes on to the console can be read back.
class FdCapture {
 public:
  FdCapture(int fd, fs::path file) : fd_(fd), file_(std::move(file)) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    int f = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(f, fd_);
    ::close(f);
  }
  ~FdCapture() { finish(); }
  std::string finish() {
    if (saved_ >= 0) {
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      ::dup2(saved_, fd_);
      ::close(saved_);
      saved_ = -1;
    }
    return readFile(file_);
  }

 private:
  int fd_;
  int saved_ = -1;
  fs::path file_;
};

}  // namespace

TEST(LogTeeInstalled, ThreadsWriteWholeTaggedLinesToRingAndConsole) {
  log::install();
  log::install();  // a second call changes nothing
  TempDir dir;
  log::setThreadTag("main");
  const std::uint64_t before = newestSeq();
  constexpr int kThreads = 4;
  constexpr int kLines = 60;

  std::string outText;
  std::string errText;
  {
    FdCapture out(1, dir.path / "stdout.txt");
    FdCapture err(2, dir.path / "stderr.txt");
    std::cout << "tee-main begins ";  // finished only after the workers are done
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([t] {
        const std::string tag = "w" + std::to_string(t);
        log::setThreadTag(tag);
        for (int i = 0; i < kLines; ++i) {
          std::cout << "tee-" << tag << " line " << i << " of " << kLines << '\n';
          if (i % 10 == 0) std::cerr << "tee-" << tag << " problem " << i << std::endl;
        }
        std::clog << "tee-" << tag << " clog\n";
        std::cout << "tee-" << tag << " never finished";
      });
    }
    workers.emplace_back([] { std::cout << "tee-untagged\n"; });
    for (std::thread& w : workers) w.join();
    std::cout << "and ends\n";
    errText = err.finish();
    outText = out.finish();
  }

  std::vector<LogEntry> got = entriesSince(before, "tee-");
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * (kLines + kLines / 10 + 1) + 2));
  for (int t = 0; t < kThreads; ++t) {
    const std::string tag = "w" + std::to_string(t);
    int line = 0;
    int problem = 0;
    for (const LogEntry& e : got) {
      if (!e.text.starts_with("tee-" + tag + " ")) continue;
      EXPECT_EQ(e.tag, tag) << e.text;
      if (e.text.find(" line ") != std::string::npos) {
        EXPECT_EQ(e.text, "tee-" + tag + " line " + std::to_string(line) + " of 60");
        EXPECT_EQ(e.level, LogLevel::Info);
        ++line;
      } else if (e.text.find(" problem ") != std::string::npos) {
        EXPECT_EQ(e.text, "tee-" + tag + " problem " + std::to_string(problem * 10));
        EXPECT_EQ(e.level, LogLevel::Warn);
        ++problem;
      } else {
        EXPECT_EQ(e.text, "tee-" + tag + " clog");
        EXPECT_EQ(e.level, LogLevel::Warn);
      }
    }
    EXPECT_EQ(line, kLines) << tag;
    EXPECT_EQ(problem, kLines / 10) << tag;
  }
  auto untagged = std::find_if(got.begin(), got.end(), [](const LogEntry& e) { return e.text == "tee-untagged"; });
  ASSERT_NE(untagged, got.end());
  EXPECT_EQ(untagged->tag, "");
  EXPECT_EQ(got.back().text, "tee-main begins and ends");
  EXPECT_EQ(got.back().tag, "main");

  // Pieces of different threads interleave on the console, but every character arrives once.
  std::string wantOut = "tee-main begins and ends\ntee-untagged\n";
  std::string wantErr;
  for (int t = 0; t < kThreads; ++t) {
    const std::string tag = "w" + std::to_string(t);
    for (int i = 0; i < kLines; ++i) {
      wantOut += "tee-" + tag + " line " + std::to_string(i) + " of 60\n";
      if (i % 10 == 0) wantErr += "tee-" + tag + " problem " + std::to_string(i) + "\n";
    }
    wantErr += "tee-" + tag + " clog\n";
    wantOut += "tee-" + tag + " never finished";
  }
  std::sort(outText.begin(), outText.end());
  std::sort(errText.begin(), errText.end());
  std::sort(wantOut.begin(), wantOut.end());
  std::sort(wantErr.begin(), wantErr.end());
  EXPECT_EQ(outText, wantOut);
  EXPECT_EQ(errText, wantErr);
}

TEST(LogTeeInstalled, DirectWriteRecordsOnceUnclassifiedAndSkipsTheTee) {
  log::install();
  TempDir dir;
  log::setThreadTag("ui");
  const std::uint64_t before = newestSeq();
  std::string outText;
  std::string errText;
  {
    FdCapture out(1, dir.path / "stdout.txt");
    FdCapture err(2, dir.path / "stderr.txt");
    log::write(LogLevel::Warn, "direct: disk error here");
    log::write(LogLevel::Info, "direct: exported to x.txt");
    errText = err.finish();
    outText = out.finish();
  }
  std::vector<LogEntry> got = entriesSince(before, "direct: ");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].level, LogLevel::Warn);
  EXPECT_EQ(got[0].tag, "ui");
  EXPECT_EQ(got[1].level, LogLevel::Info);
  EXPECT_EQ(errText, "direct: disk error here\n");
  EXPECT_EQ(outText, "direct: exported to x.txt\n");
}

#endif
