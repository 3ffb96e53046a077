#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/Shell.h"
#include "ovrak/persistence/VersionedJson.h"
#include "persistence/LogCapture.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

// Children of this process that have not been reaped or are still running.
int childCount() {
  int n = 0;
  const std::string self = std::to_string(::getpid());
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self) ++n;
  }
  ::closedir(d);
  return n;
}

// A fake opener first on PATH: it appends its arguments, each in brackets,
// as one line to a record file, and fails with 3 for a target holding "fail".
struct ShellFixture : ::testing::Test {
  testing::TempFolder dir;
  std::string record = dir / "record.txt";
  std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";

  ShellFixture() {
    const std::string bin = dir / "bin";
    files::createFolders(bin);
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + record +
                               "'\nprintf '\\n' >> '" + record + "'\ncase \"$1\" in *fail*) exit 3;; esac\nexit 0\n";
    EXPECT_TRUE(writeFileAtomic(bin + "/xdg-open", script, "test"));
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  ~ShellFixture() override {
    ::setenv("PATH", oldPath.c_str(), 1);
    // Leave no opener running behind.
    waitFor([] { return childCount() == 0; });
  }
  template <typename Fn>
  static bool waitFor(Fn&& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // The record's lines once `n` are there.
  std::vector<std::string> lines(std::size_t n) const {
    std::vector<std::string> out;
    waitFor([&] {
      out.clear();
      std::istringstream in(files::readWhole(record).value_or(""));
      for (std::string l; std::getline(in, l);) out.push_back(l);
      return out.size() >= n;
    });
    return out;
  }
};

TEST_F(ShellFixture, ArgumentsArriveUnchangedAndNoChildIsLeft) {
  const std::string odd = dir / "it's \"a\" b; $(touch pwned) `touch pwned2` & c.json";
  shell::openPath(odd);
  ASSERT_EQ(lines(1), (std::vector<std::string>{"[" + odd + "]"}));
  EXPECT_TRUE(waitFor([] { return childCount() == 0; }));
  EXPECT_FALSE(files::exists("pwned"));
  EXPECT_FALSE(files::exists(dir / "pwned"));
  EXPECT_FALSE(files::exists("pwned2"));

  shell::openUrl("https://example.org/a b?q=\"x\";$(id)");
  EXPECT_EQ(lines(2).back(), "[https://example.org/a b?q=\"x\";$(id)]");
  // A relative path that looks like an option stays a path.
  shell::openPath("-v");
  EXPECT_EQ(lines(3).back(), "[./-v]");
  EXPECT_TRUE(waitFor([] { return childCount() == 0; }));
}

TEST_F(ShellFixture, OnlyHttpsAddressesAreOpened) {
  testing::LogCapture log;
  shell::openUrl("http://example.org");
  shell::openUrl("HTTPS://EXAMPLE.ORG");
  shell::openUrl("file:///etc/passwd");
  shell::openUrl("https:/");
  shell::openUrl("https://example.org");
  EXPECT_EQ(lines(1), (std::vector<std::string>{"[https://example.org]"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lines(1).size(), 1u);
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ShellFixture, RevealShowsFoldersAndCreatesMissingOnes) {
  shell::reveal("");
  const std::string deep = dir / "new folder/deeper";
  shell::reveal(deep);
  EXPECT_EQ(files::kindOf(deep), files::Kind::Folder);  // created before the call returns
  EXPECT_EQ(lines(1).back(), "[" + deep + "]");
  shell::revealFile(dir / "shows/a b.json");
  EXPECT_EQ(lines(2).back(), "[" + dir / "shows" + "]");
  shell::revealDir(dir.path());
  EXPECT_EQ(lines(3).back(), "[" + dir.path() + "]");
  EXPECT_EQ(lines(3).size(), 3u);
}

TEST_F(ShellFixture, FailedOpensAreLoggedFailedRevealsAreNot) {
  testing::LogCapture log;
  shell::revealDir(dir / "fail-dir");
  lines(1);
  shell::openPath("C:/shows/fail.json");
  lines(2);
  const std::string want = "Could not open C:/shows/fail.json (the shell returned 3)";
  ASSERT_TRUE(waitFor([&] { return log.text().find(want) != std::string::npos; })) << log.text();
  std::size_t warnings = 0;
  for (const LogEntry& e : log.entries()) {
    if (e.text.find("Could not") == std::string::npos) continue;
    ++warnings;
    EXPECT_EQ(e.level, LogLevel::Warn);
  }
  EXPECT_EQ(warnings, 1u);

  // No opener on PATH at all.
  ::setenv("PATH", (dir / "nothing-here").c_str(), 1);
  shell::openPath("/x y");
  ASSERT_TRUE(waitFor([&] { return log.text().find("Could not open /x y (the shell returned -1)") != std::string::npos; }))
      << log.text();
}

}  // namespace
}  // namespace ovrak
