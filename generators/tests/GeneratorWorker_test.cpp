#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GenFiles.h"
#include "ovrak/generators/GeneratorWorker.h"
#include "ovrak/isf/ShaderRecord.h"

namespace {

using namespace ovrak::generators;
using ovrak::PluginInfo;
using ovrak::test::genGoodShader;
using ovrak::test::genSetTime;
using ovrak::test::genWrite;
using ovrak::test::TempFolder;

// Plug-in "libraries" are plain files here: a load reads the file's stamp,
// and a file holding "bad" fails.
struct FakePlugins {
  std::atomic<int> loads{0};
  std::chrono::milliseconds delay{0};
  PluginAccess access() {
    PluginAccess a;
    a.load = [this](const std::string& path) {
      ++loads;
      std::this_thread::sleep_for(delay);
      auto p = std::make_shared<PluginInfo>();
      p->path = path;
      p->fileName = fileNameOf(path);
      std::string text;
      p->loaded = ovrak::fs::readWholeFile(path, text) && text != "bad";
      p->modified = ovrak::fs::modifiedTime(path);
      return p;
    };
    a.list = [](const std::string& folder) {
      std::vector<std::string> out;
      for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".so") out.push_back(e.path().string());
      std::sort(out.begin(), out.end());
      return out;
    };
    return a;
  }
};

// Waits (bounded) until the worker posted a message of kind T.
template <class T>
std::optional<T> awaitMessage(GeneratorWorker& w, std::vector<WorkerMessage>* others = nullptr) {
  for (int i = 0; i < 3000; ++i) {
    for (WorkerMessage& m : w.takeMessages()) {
      if (auto* t = std::get_if<T>(&m)) return std::move(*t);
      if (others) others->push_back(std::move(m));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(GeneratorScan, PluginsResolveMoveAndReload) {
  TempFolder t;
  const auto a = t.path() / "a", b = t.path() / "b";
  const std::string early = genWrite(a / "blur.so", "ok");
  const std::string later = genWrite(b / "blur.so", "ok");
  const std::string glow = genWrite(b / "glow.so", "ok");
  const std::string fails = genWrite(b / "fails.so", "bad");
  FakePlugins plugins;

  ScanRequest r;
  r.pluginDirs = {a.string(), (t.path() / "absent").string(), b.string()};
  r.pluginDirsText = a.string() + "\n" + (t.path() / "absent").string() + "\n" + b.string();
  r.reloadChangedPlugins = true;
  r.knownPlugins = {{"blur.so", later, 1}, {"glow.so", glow, 1}, {"fails.so", fails, 1}, {"gone.so", "/x/gone.so", 1}};
  r.scanIsf = false;
  r.scanClips = false;
  r.outsideClips = {(t.path() / "missing.mp4").string()};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const ScanResult s = GeneratorWorker::runScan(r, plugins.access());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(s.pluginPaths, (std::vector<std::string>{early, fails, glow}));
  EXPECT_NE(out.find("Generator blur.so in \"" + b.string() + "\" is shadowed by \"" + early + "\""), std::string::npos);
  EXPECT_NE(out.find("Generator blur.so now resolves to \"" + early + "\", reloading"), std::string::npos) << out;
  EXPECT_NE(out.find("Generator changed, reloading: glow.so"), std::string::npos);
  EXPECT_NE(err.find("Failed to reload plugin: fails.so"), std::string::npos);
  ASSERT_EQ(s.reloadedPlugins.size(), 2u);
  EXPECT_EQ(s.reloadedPlugins[0]->path, early);
  EXPECT_EQ(s.reloadedPlugins[1]->path, glow);
  EXPECT_EQ(s.pluginMask, "101");
  EXPECT_FALSE(s.shadersScanned);
  ASSERT_EQ(s.outsideClips.size(), 1u);
  EXPECT_FALSE(s.outsideClips[0].second);
}

TEST(GeneratorScan, ReloadNeedsAPluginScanAndEmptyRequestsFindNothing) {
  FakePlugins plugins;
  ScanRequest r;
  r.scanPlugins = false;
  r.reloadChangedPlugins = true;
  r.knownPlugins = {{"x.so", "/x.so", 1}};
  const ScanResult s = GeneratorWorker::runScan(r, plugins.access());
  EXPECT_EQ(plugins.loads, 0);
  EXPECT_TRUE(s.pluginPaths.empty() && s.toxes.empty() && s.shaders.empty() && s.clips.empty());
  EXPECT_TRUE(s.shadersScanned);
}

TEST(GeneratorWorkerThread, ScansLoadsAndDeduplicates) {
  TempFolder t;
  const std::string a = genWrite(t.path() / "a.so", "ok");
  const std::string shader = genWrite(t.path() / "wave.fs", genGoodShader());
  FakePlugins plugins;
  GeneratorWorker worker(plugins.access());
  ScanRequest r;
  r.scanPlugins = false;
  r.isfDirs = {t.path().string()};
  worker.requestScan(r);
  const auto scan = awaitMessage<ScanResult>(worker);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->shaders.size(), 1u);
  EXPECT_EQ(scan->shaders[0]->path, shader);

  testing::internal::CaptureStdout();
  worker.queueLoads({a, a});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Queued 1 plugin(s) for background load (1 already queued)"), std::string::npos) << out;
  // Queued, running or finished: it counts until the messages are taken.
  EXPECT_EQ(worker.pendingLoads(), 1);
  const auto loaded = awaitMessage<PluginLoaded>(worker);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->plugin->loaded);
  EXPECT_EQ(worker.pendingLoads(), 0);
  // Finished, the path can be queued again.
  testing::internal::CaptureStdout();
  worker.queueLoads({a});
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Queued 1 plugin(s)"), std::string::npos);
}

TEST(GeneratorWorkerThread, WatchedFolderReportsNewFilesAndMasks) {
  TempFolder t;
  const auto isf = t.path() / "isf";
  std::filesystem::create_directories(isf);
  FakePlugins plugins;
  GeneratorWorker worker(plugins.access());
  WatchConfig c;
  c.isfDirs = {isf.string()};
  c.isfDirsText = isf.string() + "\n" + (t.path() / "absent").string();
  c.enabled = true;
  testing::internal::CaptureStdout();
  worker.setWatchConfig(c);
  const auto masks = awaitMessage<FoldersChanged>(worker);
  ASSERT_TRUE(masks);
  EXPECT_EQ(masks->isfMask, "10");
  genWrite(isf / "new.fs", genGoodShader());
  const auto files = awaitMessage<FilesChanged>(worker);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->paths, std::vector<std::string>{isf.string() + "/new.fs"});
  EXPECT_NE(out.find("Watching: " + isf.string()), std::string::npos);
}

TEST(GeneratorWorkerThread, WorkbenchRequestsAndProbes) {
  TempFolder t;
  FakePlugins plugins;
  GeneratorWorker worker(plugins.access());
  WorkbenchRequest missing;
  missing.serial = 7;
  missing.fromFile = true;
  missing.path = (t.path() / "absent.fs").string();
  worker.setWorkbenchRequest(missing);
  auto m = awaitMessage<WorkbenchLoaded>(worker);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->serial, 7u);
  EXPECT_FALSE(m->info);

  const auto open = ovrak::isf::loadIsf(genWrite(t.path() / "wave.fs", genGoodShader()));
  WorkbenchRequest typed;
  typed.serial = 8;
  typed.info = open;
  typed.text = "/*{ \"INPUTS\": 3 }*/ void main() {}";
  worker.setWorkbenchRequest(typed);
  m = awaitMessage<WorkbenchLoaded>(worker);
  ASSERT_TRUE(m && m->info);
  EXPECT_EQ(m->info->fileName, "wave.fs");
  EXPECT_FALSE(m->info->document);
  EXPECT_EQ(m->info->headerError.rfind("wave.fs:", 0), 0u) << m->info->headerError;

  worker.queueProbe({"", 1, [](const std::string&) { return std::nullopt; }});  // ignored
  worker.queueProbe({"/clip.mp4", 3, [](const std::string&) { return std::optional<ovrak::video::ClipInfo>(); }});
  const auto probed = awaitMessage<ClipProbed>(worker);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed->stamp, 3);
  EXPECT_FALSE(probed->info);
  EXPECT_FALSE(worker.busy());
}

TEST(GeneratorWorkerThread, ReleasesRetiredRecordsOnItsOwnThread) {
  FakePlugins plugins;
  GeneratorWorker worker(plugins.access());
  std::atomic<std::thread::id> freedOn{};
  auto record = std::make_shared<PluginInfo>();
  record->module = std::shared_ptr<void>(reinterpret_cast<void*>(1), [&freedOn](void*) {
    freedOn = std::this_thread::get_id();
  });
  worker.retire(std::move(record));
  worker.retire(nullptr);
  for (int i = 0; i < 3000 && freedOn.load() == std::thread::id(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(freedOn.load(), std::thread::id());
  EXPECT_NE(freedOn.load(), std::this_thread::get_id());
}

TEST(GeneratorWorkerThread, StopsPromptlyWithWorkQueued) {
  FakePlugins plugins;
  plugins.delay = std::chrono::milliseconds(20);
  auto worker = std::make_unique<GeneratorWorker>(plugins.access());
  std::vector<std::string> many(200, "");
  for (int i = 0; i < 200; ++i) many[std::size_t(i)] = "/nonexistent/p" + std::to_string(i) + ".so";
  testing::internal::CaptureStdout();
  worker->queueLoads(many);
  testing::internal::GetCapturedStdout();
  worker.reset();  // returns after the job in progress
  EXPECT_LT(plugins.loads.load(), 200);
}

}  // namespace
