#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "ovrak/Clock.h"
#include "ovrak/Dirs.h"
#include "ovrak/PartWorker.h"
#include "ovrak/StateTree.h"
#include "ovrak/TraceRecorder.h"

using namespace ovrak;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
const char* const kStages[] = {"adopt", "say \"hi\"\\", "present", "sleep (requested)", "sleep (actual)"};

// A configuration folder of its own for each test, through OVRAK_CONFIG_DIR.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("OVRAK_CONFIG_DIR");
    if (old) oldEnv_ = old;
    hadEnv_ = old != nullptr;
    folder_ = fs::temp_directory_path() /
              ("ovrak-trace-test-" + std::to_string(steadyNowNs()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("OVRAK_CONFIG_DIR", folder_.c_str(), 1);
    dirs::setConfigDir({});
    for (int i = 0; i < 4; ++i) {
      TickColumns c;
      c.stages.assign(std::begin(kStages), std::end(kStages));
      c.sleepRequestedColumn = 3;
      c.sleepActualColumn = 4;
      histories_[i].setColumns(c);
      histories_[i].setStartTime(secondsSinceStart());
      histories_[i].trace = &rec_;
    }
  }
  void TearDown() override {
    if (hadEnv_) ::setenv("OVRAK_CONFIG_DIR", oldEnv_.c_str(), 1);
    else ::unsetenv("OVRAK_CONFIG_DIR");
    dirs::setConfigDir({});
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // One recorded frame of loop i starting at `start` (seconds since the origin).
  bool frame(int i, double start, double frameMs, std::initializer_list<float> stages, float gpuMs = -1.f,
             std::uint8_t flags = 0) {
    ProfileHistory& h = histories_[i];
    float* row = h.beginFrame();
    int k = 0;
    for (float v : stages) row[k++] = v;
    StepResult r;
    r.fps = 60.f;
    r.gpuMs = gpuMs;
    r.flags = flags;
    h.lastFrameEnd = start;
    return h.endFrame(start, start, start + frameMs / 1000.0, r);
  }

  // Drives poll until the capture is back to idle; bounded.
  bool finishCapture() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      rec_.poll();
      if (rec_.state == perf::kTraceIdle) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Ends a running capture: asks for a stop and lets loops 0 to 2 see it.
  void stopAndClose() {
    rec_.stopRequested = true;
    const double now = secondsSinceStart();
    for (int i = 0; i < 3; ++i) frame(i, now, 1.0, {1.f});
  }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  perf::TraceMeta meta() const {
    return perf::makeTraceMeta(tree_, "1.2.3", 1920, 1080, 60.f, "2026-01-02T03:04:05");
  }

  fs::path folder_;
  std::string oldEnv_;
  bool hadEnv_ = false;
  StateTree tree_;
  perf::TraceRecorder rec_;
  ProfileHistory histories_[4] = {{0, "engine", true}, {1, "app", true}, {2, "ui", true}, {3, "led", true}};
};
}  // namespace

TEST_F(TraceTest, OneCaptureAtATime) {
  std::string error;
  ASSERT_TRUE(rec_.begin(true, 1.f, false, meta(), error));
  EXPECT_FALSE(rec_.begin(false, 1.f, false, meta(), error));
  EXPECT_EQ(error, "trace already armed");
  EXPECT_EQ(rec_.lastError, "trace already armed");

  const double now = secondsSinceStart();
  ASSERT_TRUE(frame(0, now, 100.0, {1.f}));  // the first engine hitch starts the recording
  EXPECT_EQ(rec_.state, perf::kTraceRecording);
  EXPECT_FALSE(rec_.begin(false, 1.f, false, meta(), error));
  EXPECT_EQ(error, "trace already recording");

  stopAndClose();
  rec_.poll();
  EXPECT_EQ(rec_.state, perf::kTraceWriting);
  EXPECT_FALSE(rec_.begin(false, 1.f, false, meta(), error));
  EXPECT_EQ(error, "trace already writing");
  ASSERT_TRUE(finishCapture());
  EXPECT_TRUE(rec_.rows[0].samples.empty());  // memory released
  EXPECT_FALSE(rec_.lastPath.empty());
  EXPECT_TRUE(rec_.lastError.empty()) << rec_.lastError;
  EXPECT_TRUE(rec_.begin(false, 1.f, false, meta(), error));
}

TEST_F(TraceTest, DurationIsClampedToTwoMinutes) {
  const struct {
    float seconds, expected;
  } cases[] = {{500.f, 120.f}, {-3.f, 0.f}, {2.5f, 2.5f}};
  for (const auto& c : cases) {
    perf::TraceRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.begin(false, c.seconds, false, meta(), error));
    EXPECT_EQ(rec.durationSec, c.expected);
    EXPECT_EQ(rec.rows[3].samples.size(), perf::kTraceSamplesPerRow);
    EXPECT_TRUE(rec.rows[2].full);  // main thread not included
  }
}

TEST_F(TraceTest, ArmedCaptureStartsAtTheFirstEngineOrAppHitch) {
  std::string error;
  ASSERT_TRUE(rec_.begin(true, 0.f, true, meta(), error));
  const double later = secondsSinceStart() + 2.0;  // the frames happen two seconds after arming
  EXPECT_TRUE(frame(2, later, 100.0, {1.f}));  // main thread hitch: ignored
  EXPECT_TRUE(frame(3, later, 100.0, {1.f}));  // LED hitch: ignored
  EXPECT_FALSE(frame(0, later, 5.0, {1.f}));   // no hitch
  EXPECT_EQ(rec_.state, perf::kTraceArmed);
  for (const auto& row : rec_.rows) EXPECT_EQ(row.used, 0u);

  ASSERT_TRUE(frame(1, later, 100.0, {4.f, 0.f, 2.f}));
  EXPECT_EQ(rec_.state, perf::kTraceRecording);
  ASSERT_EQ(rec_.rows[1].used, 1u);
  const perf::TraceSample& first = rec_.rows[1].samples[0];
  EXPECT_GT(first.t, 1.9);  // counted from the arm time
  EXPECT_LT(first.t, 60.0);
  EXPECT_EQ(first.values[0], 4.f);
  EXPECT_NEAR(first.values[20], 100.f, 1e-3);
  EXPECT_EQ(rec_.rows[1].stageCount, 5);

  frame(3, later + 0.1, 1.0, {1.f});
  EXPECT_EQ(rec_.rows[3].used, 1u);
  stopAndClose();
  ASSERT_TRUE(finishCapture());
  EXPECT_TRUE(rec_.lastError.empty()) << rec_.lastError;
}

TEST_F(TraceTest, WritesTheEventsOfEachLoop) {
  std::string error;
  ASSERT_TRUE(rec_.begin(false, 0.f, false, meta(), error));
  const double t = secondsSinceStart();
  frame(0, t, 10.0, {2.f, 0.f, 3.f, 0.f, 1.f}, 1.234f);
  frame(0, t + 0.5, 40.0, {0.f, 5.f}, -1.f, kHitchAdopt | kHitchReload | kHitchGpu);
  frame(1, t, 10.0, {1.f}, 7.f);  // the app row has no GPU counter
  frame(2, t, 10.0, {1.f});       // main thread not included
  frame(3, t, 10.0, {0.5f});
  stopAndClose();
  ASSERT_TRUE(finishCapture());
  ASSERT_TRUE(rec_.lastError.empty()) << rec_.lastError;

  const fs::path path = rec_.lastPath;
  EXPECT_EQ(path.parent_path(), folder_ / "traces");
  EXPECT_EQ(path.filename().string().rfind("ovrak-trace-", 0), 0u);
  EXPECT_EQ(path.extension(), ".json");
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
  const std::string text = readFile(path);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("\": "), std::string::npos);  // compact
  const json doc = json::parse(text);

  EXPECT_EQ(doc["displayTimeUnit"], "ms");
  EXPECT_EQ(doc["otherData"],
            json::parse(R"({"app":"ovrak","version":"1.2.3","platform":"linux","canvas":"1920x1080",
                            "engineFpsTarget":60,"captured":"2026-01-02T03:04:05"})"));

  const json& events = doc["traceEvents"];
  std::vector<std::string> threads;
  std::vector<json> engineSlices, hitches, gpu;
  for (const json& e : events) {
    if (e["ph"] == "M") threads.push_back(e["args"]["name"]);
    if (e["ph"] == "X" && e["tid"] == 1) engineSlices.push_back(e);
    if (e["ph"] == "i") hitches.push_back(e);
    if (e["ph"] == "C") gpu.push_back(e);
    EXPECT_EQ(e["pid"], 1);
  }
  EXPECT_EQ(threads, (std::vector<std::string>{"engine", "application", "led"}));

  // Slices of a frame lie end to end in column order; 0 ms stages leave no slice and no gap.
  ASSERT_EQ(engineSlices.size(), 4u);
  EXPECT_EQ(engineSlices[0]["name"], "adopt");
  EXPECT_EQ(engineSlices[0]["cat"], "engine");
  EXPECT_EQ(engineSlices[0]["dur"], 2000.0);
  EXPECT_EQ(engineSlices[1]["name"], "present");
  EXPECT_NEAR(engineSlices[1]["ts"].get<double>() - engineSlices[0]["ts"].get<double>(), 2000.0, 0.11);
  EXPECT_EQ(engineSlices[2]["name"], "sleep (actual)");
  EXPECT_NEAR(engineSlices[2]["ts"].get<double>() - engineSlices[1]["ts"].get<double>(), 3000.0, 0.11);
  EXPECT_EQ(engineSlices[3]["name"], "say \"hi\"\\");
  EXPECT_NEAR(engineSlices[3]["ts"].get<double>() - engineSlices[0]["ts"].get<double>(), 500000.0, 1.0);

  ASSERT_EQ(hitches.size(), 1u);
  EXPECT_EQ(hitches[0]["tid"], 1);
  EXPECT_EQ(hitches[0]["s"], "t");
  EXPECT_EQ(hitches[0]["name"], "hitch 40.0 ms");
  EXPECT_EQ(hitches[0]["args"]["budgetMs"], 16.7);
  EXPECT_EQ(hitches[0]["args"]["flags"], "reload adopt");
  EXPECT_EQ(hitches[0]["ts"], engineSlices[3]["ts"]);

  ASSERT_EQ(gpu.size(), 1u);
  EXPECT_EQ(gpu[0]["tid"], 1);
  EXPECT_EQ(gpu[0]["name"], "gpu frame");
  EXPECT_EQ(gpu[0]["args"]["ms"], 1.23);
  EXPECT_EQ(gpu[0]["ts"], engineSlices[0]["ts"]);
}

TEST_F(TraceTest, NoSamplesGiveTheHeaderAlone) {
  std::string error;
  ASSERT_TRUE(rec_.begin(false, 0.f, false, meta(), error));
  rec_.stopRequested = true;  // the loops' next frames close their rows unrecorded
  stopAndClose();
  ASSERT_TRUE(finishCapture());
  ASSERT_TRUE(rec_.lastError.empty()) << rec_.lastError;
  EXPECT_EQ(readFile(rec_.lastPath),
            R"({"displayTimeUnit":"ms","otherData":{"app":"ovrak","version":"1.2.3","platform":"linux",)"
            R"("canvas":"1920x1080","engineFpsTarget":60,"captured":"2026-01-02T03:04:05"},"traceEvents":[]})");
}

TEST_F(TraceTest, ASecondCaptureInTheSameSecondGetsANumber) {
  // Retried in case the clock's second turns between the two files.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove_all(folder_ / "traces");  // a retry starts without the earlier files
    perf::writeTrace(rec_);
    ASSERT_TRUE(rec_.writerError.empty()) << rec_.writerError;
    const std::string first = rec_.writerPath;
    perf::writeTrace(rec_);
    ASSERT_TRUE(rec_.writerError.empty()) << rec_.writerError;
    const std::string second = rec_.writerPath;
    const std::string stem = first.substr(0, first.size() - 5);  // without ".json"
    if (second == stem + "-2.json") {
      EXPECT_TRUE(json::accept(readFile(second)));
      return;
    }
    EXPECT_TRUE(second.find("-2.json") == std::string::npos) << second;
  }
  FAIL() << "no two traces were written within one second";
}

TEST_F(TraceTest, UnwritableFolderIsReportedAfterTheCapture) {
  std::ofstream(folder_ / "notAFolder") << "x";
  ::setenv("OVRAK_CONFIG_DIR", (folder_ / "notAFolder").c_str(), 1);
  dirs::setConfigDir({});
  std::string error;
  ASSERT_TRUE(rec_.begin(false, 0.f, false, meta(), error));
  frame(0, secondsSinceStart(), 1.0, {1.f});
  stopAndClose();
  ASSERT_TRUE(finishCapture());
  EXPECT_TRUE(rec_.lastPath.empty());
  EXPECT_EQ(rec_.lastError.rfind("could not open " + (folder_ / "notAFolder" / "traces").string() + "/ovrak-trace-", 0),
            0u)
      << rec_.lastError;
  const std::string tail = ".json.tmp for writing";
  EXPECT_EQ(rec_.lastError.substr(rec_.lastError.size() - tail.size()), tail);
}

TEST_F(TraceTest, RealWorkersFeedATimedCapture) {
  // Two loops on their own threads; the app loop polls the recorder every tick.
  struct Loop : Part {
    perf::TraceRecorder* poll = nullptr;
    perf::TraceMeta meta;
    bool begun = false;
    std::atomic<bool> stepped{false};
    const char* stage = "";
    TickColumns tickColumns() override {
      TickColumns c;
      c.stages = {stage, "sleep (requested)", "sleep (actual)"};
      c.sleepRequestedColumn = 1;
      c.sleepActualColumn = 2;
      return c;
    }
    void start(ProfileHistory&) override {}
    StepResult step(const StepContext& ctx) override {
      ctx.row[0] = 0.25f;
      if (poll && !begun) {
        // Begun on the app thread once both loops run, as the performance service does.
        std::string error;
        begun = poll->begin(false, 0.5f, false, meta, error);
      }
      if (poll) poll->poll();
      stepped = true;
      StepResult r;
      r.fps = 240.f;
      return r;
    }
    void finish() override {}
  };
  Loop engine, app;
  engine.stage = "compositor passes";
  app.stage = "logic";
  app.poll = &rec_;
  PartWorker engineWorker(&engine, 0, "engine", true), appWorker(&app, 1, "app", false);
  engineWorker.history.trace = &rec_;
  appWorker.history.trace = &rec_;
  app.meta = meta();
  engineWorker.start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!engine.stepped && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  appWorker.start();
  while (!app.stepped && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The app thread publishes lastPath before it sets the state back to idle.
  while (rec_.state != perf::kTraceIdle && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stopAndJoin(appWorker);
  stopAndJoin(engineWorker);
  ASSERT_FALSE(rec_.lastPath.empty()) << rec_.lastError;

  const json doc = json::parse(readFile(rec_.lastPath));
  std::map<std::string, int> slices;
  for (const json& e : doc["traceEvents"]) {
    if (e["ph"] == "X") ++slices[e["name"].get<std::string>()];
  }
  EXPECT_GT(slices["compositor passes"], 0);
  EXPECT_GT(slices["logic"], 0);
  EXPECT_LT(slices["logic"], 480);  // half a second at 240 frames per second, generously
}

TEST_F(TraceTest, StepEndsWithoutTheMainRowAndWaitsForABusyLedRow) {
  std::string error;
  ASSERT_TRUE(rec_.begin(false, 0.f, false, meta(), error));  // the main row is left out
  EXPECT_TRUE(rec_.rows[2].full);
  rec_.stopRequested = true;
  const double now = secondsSinceStart();
  frame(0, now, 1.0, {1.f});
  rec_.step();
  EXPECT_EQ(rec_.state, perf::kTraceRecording);  // the application row is still open
  frame(1, now, 1.0, {1.f});

  rec_.rows[3].busy = true;  // the LED thread is inside a sample
  rec_.step();
  EXPECT_EQ(rec_.state, perf::kTraceRecording);
  EXPECT_TRUE(rec_.rows[3].full);  // closed already: it takes no further frame
  rec_.rows[3].busy = false;
  rec_.step();
  EXPECT_EQ(rec_.state, perf::kTraceWriting);
  ASSERT_TRUE(finishCapture());
  const std::string path = rec_.lastPath;
  EXPECT_FALSE(path.empty());
  for (const auto& row : rec_.rows) EXPECT_EQ(row.samples.capacity(), 0u);
  rec_.step();  // idle: the outcome stays until the next capture is written
  EXPECT_EQ(rec_.lastPath, path);
}

TEST_F(TraceTest, StepWithoutAWriterThreadDoesNotJoinNothing) {
  rec_.state = perf::kTraceWriting;
  rec_.writerDone = true;
  rec_.writerPath = "x.json";
  EXPECT_NO_THROW(rec_.step());
  EXPECT_EQ(rec_.state, perf::kTraceIdle);
  EXPECT_EQ(rec_.lastPath, "x.json");
}
