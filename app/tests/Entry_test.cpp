// Runs the real program: its command line, banner and exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "ProgramRun.h"
#include "ovrak/app/StartConfig.h"

namespace ovrak {
namespace {

using test::runProgram;

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("ovrak_entry_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> env() const { return {"HOME=" + dir_.string(), "PATH=/usr/bin:/bin"}; }

  std::filesystem::path dir_;
};

TEST_F(Entry, HelpAndVersionPrintAndExitZero) {
  for (const char* opt : {"-h", "--help"}) {
    auto run = runProgram({opt, "--bogus"}, env());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << opt;
    EXPECT_EQ(run.out, usageText(test::ovrakExecutable())) << opt;
    EXPECT_EQ(run.err, "") << opt;
  }
  for (const char* opt : {"-v", "--version"}) {
    auto run = runProgram({opt}, env());
    EXPECT_EQ(run.exitCode, 0) << opt;
    EXPECT_EQ(run.out, "2026.11.11-beta\n") << opt;
    EXPECT_EQ(run.err, "") << opt;
  }
}

TEST_F(Entry, BadOptionsGiveMessageUsageAndOne) {
  struct Row {
    std::vector<std::string> args;
    const char* err;
  } rows[] = {
      {{"--bogus", "-v"}, "Error: Unknown option '--bogus'\n"},
      {{"--api-port=70000"}, "Error: --api-port= requires a port number (1-65535)\n"},
      {{"--headless", "-c"}, "Error: -c requires a path argument\n"},
  };
  for (const Row& r : rows) {
    auto run = runProgram(r.args, env());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << r.args[0];
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(run.out, usageText(test::ovrakExecutable()));
  }
}

TEST_F(Entry, UnusableConfigFolderFailsWithoutUsage) {
  auto run = runProgram({"--config-dir", " \t"}, env());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Error: --config-dir is not a usable path: ' \t'\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(Entry, BannerNamesTheConfigFolder) {
  const std::string cfg = (dir_ / "cfg").string();
  auto run = runProgram({"--no-updates", "-c", " ~/cfg/ "}, env());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out.rfind("Ovrak 2026.11.11-beta\n=====\nconfig: " + cfg + "\n", 0), 0u)
      << run.out;
  // These runs ask for a window and have no display, so the platform cannot
  // start: exit code 1 after the banner (whole runs are in Headless_test).
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The MIDI threads may still be writing their own lines, so only presence is checked.
  EXPECT_NE(run.err.find("Failed to initialize Ovrak\n"), std::string::npos) << run.err;

  // Without -c the environment decides; "~" is the home folder.
  auto envRun = env();
  envRun.push_back("OVRAK_CONFIG_DIR=~/show cfg/");
  run = runProgram({}, envRun);
  EXPECT_EQ(run.out.rfind("Ovrak 2026.11.11-beta\n=====\nconfig: " + dir_.string() +
                              "/show cfg\n",
                          0),
            0u)
      << run.out;

  run = runProgram({}, env());
  EXPECT_NE(run.out.find("config: " + dir_.string() + "/.ovrak\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace ovrak
