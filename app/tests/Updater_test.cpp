// The update checkers: the built-in check against a release feed served by a
// small HTTP server on 127.0.0.1 (plain HTTP through the updater's test
// options), and the native updater, which has no counterpart here and stays
// dormant with its reason. Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "LocalHttpServer.h"
#include "updates/BuiltinUpdater.h"
#include "updates/UpdaterWinSparkle.h"

namespace ovrak {
namespace {

namespace fs = std::filesystem;
using test::LocalServer;

constexpr const char* kBuild = "2026.11.11";
constexpr const char* kVersion = "2026.11.11-beta";

std::string feed(const std::string& newest) {
  return "<rss><channel>"
         "<item><sparkle:version>2026.11.10</sparkle:version></item>"
         "<item><sparkle:version>" +
         newest + "</sparkle:version><sparkle:shortVersionString>" + newest +
         " (Nov)</sparkle:shortVersionString>"
         "<sparkle:releaseNotesLink>https://example.org/notes</sparkle:releaseNotesLink>"
         "<enclosure url=\"https://example.org/ovrak.zip\" length=\"1\"/></item>"
         "</channel></rss>";
}

// Serves the release feed and records what was asked.
class FeedServer {
 public:
  FeedServer()
      : server_([this](int c) {
          const std::string head = LocalServer::readRequestHead(c);
          std::string status, body;
          int holdMs = 0;
          {
            std::lock_guard lock(mutex_);
            const std::size_t sp = head.find(' ');
            requests_.push_back(head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1));
            const std::size_t ua = head.find("User-Agent: ");
            if (ua != std::string::npos) agent_ = head.substr(ua + 12, head.find("\r\n", ua) - ua - 12);
            status = status_;
            body = body_;
            holdMs = holdMs_;
          }
          // A slow server: holds the answer until the test ends it (bounded).
          for (int waited = 0; waited < holdMs && !server_.stopping(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          LocalServer::sendAll(c, test::response(status, body));
        }) {}

  std::string base() const { return server_.url("/updates/ovrak"); }
  void serve(std::string body, std::string status = "200 OK") {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = std::move(status);
  }
  void hold(int ms) {
    std::lock_guard lock(mutex_);
    holdMs_ = ms;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string agent() {
    std::lock_guard lock(mutex_);
    return agent_;
  }

 private:
  std::mutex mutex_;
  std::string status_ = "200 OK";
  std::string body_;
  int holdMs_ = 0;
  std::vector<std::string> requests_;
  std::string agent_;
  LocalServer server_;  // last: stops before the members it reads
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("ovrak-updater-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::unique_ptr<BuiltinUpdater> make() {
    BuiltinUpdater::Options o;
    o.feedBase = server_.base();
    o.programFolder = folder_.string();
    o.allowPlainHttp = true;
    o.clock = [this] { return clock_ + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count(); };
    return std::make_unique<BuiltinUpdater>(std::make_unique<UpdaterWinSparkle>(folder_.string()), o);
  }
  static UpdaterConfig config(std::string ignored = "") {
    return UpdaterConfig{"stable", kVersion, kBuild, std::move(ignored)};
  }
  // Polls as the interface does until a check is collected (bounded).
  static std::optional<UpdateResult> collect(Updater& u) {
    for (int i = 0; i < 1000; ++i) {
      if (std::optional<UpdateResult> r = u.takeResult()) return r;
      if (u.isRunning()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no check outcome within 5 s";
    return std::nullopt;
  }

  FeedServer server_;
  fs::path folder_;
  std::int64_t clock_ = 0;  // added to the steady clock
};

TEST_F(UpdaterTest, BeforeStartOnlyTheStatusLineAndALogLine) {
  auto u = make();
  EXPECT_TRUE(u->isSupported());
  EXPECT_EQ(u->statusText(), "Updates: the built-in check starts after the first frame.");
  EXPECT_FALSE(u->isRunning());
  ::testing::internal::CaptureStdout();
  u->checkNow();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "updater: check requested, but the updater is not started\n");
  EXPECT_FALSE(u->takeResult());
  EXPECT_FALSE(u->takeQuitRequest());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdaterTest, AutomaticCheckOffersANewerRelease) {
  server_.serve(feed("2026.11.12"));
  auto u = make();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(u->start(config()));
  EXPECT_TRUE(u->start(config()));  // a second start does nothing
  const std::optional<UpdateResult> r = collect(*u);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, 0);
  EXPECT_EQ(r->version, "2026.11.12");
  EXPECT_EQ(r->displayVersion, "2026.11.12 (Nov)");
  EXPECT_EQ(r->notesLink, "https://example.org/notes");
  EXPECT_EQ(r->downloadUrl, "https://example.org/ovrak.zip");
  EXPECT_EQ(u->statusText(), "Ovrak 2026.11.12 (Nov) is available \u2014 download it from the website");
  EXPECT_FALSE(u->takeResult());  // handed out once
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"/updates/ovrak/stable/appcast-linux.xml"}));
  EXPECT_EQ(server_.agent(), "Ovrak/2026.11.11-beta (built-in update check)");
  EXPECT_EQ(log,
            "updater: dormant \u2014 no feedBase in " + (folder_ / "update.ini").string() +
                "\n"
                "updater: built-in check on the stable channel (Updates are off: this build has no update feed.)\n"
                "updater: automatic check: " +
                server_.base() +
                "/stable/appcast-linux.xml\n"
                "updater: found 2026.11.12 (Nov) (build 2026.11.12)\n");
}

TEST_F(UpdaterTest, IgnoredReleaseIsSilentUnlessTheUserAsks) {
  server_.serve(feed("2026.11.12"));
  auto u = make();
  ::testing::internal::CaptureStdout();
  u->start(config("2026.11.12"));
  EXPECT_FALSE(collect(*u));
  EXPECT_EQ(u->statusText(), "Ovrak 2026.11.12 (Nov) is available (ignored) \u2014 built-in check");
  u->checkNow();
  EXPECT_FALSE(u->isRunning());  // in flight until collected
  const std::optional<UpdateResult> r = collect(*u);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, 0);
  EXPECT_EQ(r->version, "2026.11.12");
}

TEST_F(UpdaterTest, UpToDateReachesTheUserOnlyForAManualCheck) {
  server_.serve(feed("2026.11.11.0"));  // equals the build
  auto u = make();
  ::testing::internal::CaptureStdout();
  u->start(config());
  EXPECT_FALSE(collect(*u));
  EXPECT_EQ(u->statusText(), "Up to date (built-in check) \u2014 Ovrak 2026.11.11-beta");
  u->checkNow();
  const std::optional<UpdateResult> r = collect(*u);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, 1);
  EXPECT_TRUE(r->version.empty());
  EXPECT_TRUE(r->message.empty());
}

TEST_F(UpdaterTest, FailuresShowInTheStatusLineAndAsResultsOfManualChecks) {
  struct Row {
    std::string status, body;
    const char* line;
    const char* message;
  } rows[] = {
      {"503 Service Unavailable", "busy", "Could not reach the update server (HTTP 503)",
       "Could not reach the update server: HTTP 503."},
      {"200 OK", "<html>moved</html>", "Could not read the update feed (not an appcast: no <rss> element)",
       "Could not read the update feed: not an appcast: no <rss> element."},
  };
  for (const Row& row : rows) {
    server_.serve(row.body, row.status);
    auto u = make();
    ::testing::internal::CaptureStdout();
    u->start(config());
    EXPECT_FALSE(collect(*u));
    EXPECT_EQ(u->statusText(), row.line);
    u->checkNow();
    const std::optional<UpdateResult> r = collect(*u);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->message, row.message);
    EXPECT_TRUE(log.find(row.status == "200 OK" ? "updater: parse failed: not an appcast"
                                                 : "updater: fetch failed: HTTP 503") != std::string::npos)
        << log;
  }
}

TEST_F(UpdaterTest, ChannelAndFlavourChooseTheFeed) {
  server_.serve(feed("2026.11.11"));
  const struct {
    const char* channel;
    bool portable;
    const char* path;
  } rows[] = {
      {"beta", false, "/updates/ovrak/beta/appcast-linux.xml"},
      {"Beta", false, "/updates/ovrak/stable/appcast-linux.xml"},
      {"", true, "/updates/ovrak/stable/appcast-linux-portable.xml"},
  };
  for (const auto& row : rows) {
    if (row.portable) fs::create_directories(folder_ / "portable");
    auto u = make();
    ::testing::internal::CaptureStdout();
    u->setChannel(row.channel);  // before start: wins over the config's "stable"
    u->start(config());
    collect(*u);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(server_.requests().back(), row.path);
  }
}

TEST_F(UpdaterTest, OneCheckAtATimeAndADailyRecheck) {
  server_.serve(feed("2026.11.11"));
  server_.hold(300);
  auto u = make();
  ::testing::internal::CaptureStdout();
  u->start(config());
  u->checkNow();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("updater: check requested while one is in flight\n"), std::string::npos);
  EXPECT_FALSE(u->isRunning());
  EXPECT_EQ(u->statusText(), "Checking for updates\u2026");
  server_.hold(0);
  ::testing::internal::CaptureStdout();
  collect(*u);
  EXPECT_EQ(server_.requests().size(), 1u);

  // Just short of 24 hours since the check began: nothing; at 24 hours: a new check.
  clock_ += 86'399'000'000'000;
  EXPECT_FALSE(u->takeResult());
  EXPECT_TRUE(u->isRunning());
  clock_ += 2'000'000'000;
  u->takeResult();
  EXPECT_FALSE(u->isRunning());
  collect(*u);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(UpdaterTest, StopDuringASlowFetchReturnsAtOnce) {
  server_.serve(feed("2026.11.12"));
  server_.hold(3000);
  auto u = make();
  ::testing::internal::CaptureStdout();
  u->start(config());
  for (int i = 0; i < 200 && server_.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto t0 = std::chrono::steady_clock::now();
  u->stop();
  u->stop();  // harmless
  u.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  ::testing::internal::GetCapturedStdout();
  // The detached fetch ends by itself once the server lets go (the server's
  // destructor ends the hold).
}

TEST(NativeUpdater, UpdateIniIsReadLineByLine) {
  const fs::path dir = fs::temp_directory_path() / ("ovrak-ini-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "update.ini") << "# comment\r\n"
                                       "; another = comment\n"
                                       "  feedBase =  https://example.org/feed//  \r\n"
                                       "FeedBase = https://wrong.example/\n"
                                       "no equals sign here\n"
                                       "publicKey = abc=def==\n"
                                       "version=1.0\n"
                                       "version = 2.0\n"
                                       "\tbuildVersion\t=\t2.0.1\t\n";
  const UpdateIni ini = readUpdateIni(dir.string());
  EXPECT_TRUE(ini.found);
  EXPECT_EQ(ini.feedBase, "https://example.org/feed");
  EXPECT_EQ(ini.publicKey, "abc=def==");
  EXPECT_EQ(ini.version, "2.0");
  EXPECT_EQ(ini.buildVersion, "2.0.1");
  EXPECT_FALSE(readUpdateIni((dir / "missing").string()).found);
  EXPECT_EQ(trimSpace(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimSpace(" \t\r\n"), "");

  // Dormant with the reason that fits what is there.
  const struct {
    const char* ini;
    const char* status;
    const char* log;
  } rows[] = {
      {"publicKey = k\n", "Updates are off: this build has no update feed.", "dormant \u2014 no feedBase in "},
      {"feedBase = https://x/\n", "Updates are off: this build has no signing key.",
       "dormant \u2014 no publicKey in update.ini"},
      {"feedBase = https://x/\npublicKey = k\n", "Updates are off: the native updater is not available on this platform.",
       "dormant \u2014 WinSparkle is not available on this platform"},
  };
  for (const auto& row : rows) {
    std::ofstream(dir / "update.ini", std::ios::trunc) << row.ini;
    UpdaterWinSparkle native(dir.string());
    EXPECT_EQ(native.statusText(), "Updates are off.");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(native.start(UpdaterConfig{"stable", kVersion, kBuild, ""}));
    native.checkNow();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(native.statusText(), row.status);
    EXPECT_EQ(log.rfind(std::string("updater: ") + row.log, 0), 0u) << log;
    EXPECT_NE(log.find(std::string("updater: check requested, but the updater is not running (") + row.status + ")"),
              std::string::npos);
    EXPECT_FALSE(native.isRunning());
    EXPECT_FALSE(native.takeResult());
    EXPECT_FALSE(native.takeQuitRequest());
  }
  fs::remove_all(dir);
}

TEST(NativeUpdater, ChannelChangesAreLoggedOnceEach) {
  UpdaterWinSparkle native(fs::temp_directory_path().string());
  ::testing::internal::CaptureStdout();
  native.setChannel("stable");  // the first call logs even without a change
  native.setChannel("stable");
  native.setChannel("beta");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "updater: channel: stable\nupdater: channel: beta\n");
  EXPECT_EQ(native.channel(), "beta");
}

TEST(NativeUpdater, TheProgramMakesAnUpdaterOnlyWithAnInterfaceAndUpdatesOn) {
  StartConfig c;
  EXPECT_TRUE(updaterWanted(c));
  c.updates = false;
  EXPECT_FALSE(updaterWanted(c));
  c.updates = true;
  c.headless = true;
  EXPECT_FALSE(updaterWanted(c));
  std::unique_ptr<Updater> u = makeUpdater();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->statusText(), "Updates: the built-in check starts after the first frame.");
}

}  // namespace
}  // namespace ovrak
