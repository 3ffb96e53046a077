#pragma once
// The generator catalogues' one background thread: folder scans, plug-in
// loads and reloads, clip probes, workbench loads and folder watching. The
// service hands it requests and takes its results once a tick, in order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/generators/DirectoryWatcher.h"
#include "ovrak/generators/Folders.h"
#include "ovrak/generators/Scans.h"

namespace ovrak::generators {

// How plug-in libraries are loaded and listed (the host library's loader).
struct PluginAccess {
  std::function<std::shared_ptr<PluginInfo>(const std::string& path)> load;
  std::function<std::vector<std::string>(const std::string& folder)> list;  // not descending
};

struct ScanRequest {
  std::vector<std::string> pluginDirs, toxDirs, isfDirs, clipDirs;
  std::string pluginDirsText, toxDirsText, isfDirsText, clipDirsText;
  bool scanPlugins = true;
  bool reloadChangedPlugins = false;
  bool scanIsf = true;
  bool scanClips = true;
  std::vector<PluginStamp> knownPlugins;
  // The catalogue's shader records: unchanged files keep them without a new read.
  std::vector<std::shared_ptr<const IsfInfo>> knownShaders;
  std::set<std::string> changedToxes, changedShaders, changedClips;
  std::set<std::string> outsideClips;
};

struct ScanResult {
  bool pluginsScanned = false;
  bool reloadChecked = false;
  std::vector<std::string> pluginPaths;
  std::vector<std::shared_ptr<PluginInfo>> reloadedPlugins;
  std::vector<ToxFileEntry> toxes;
  std::set<std::string> changedToxes;
  bool shadersScanned = false;
  std::vector<std::shared_ptr<const IsfInfo>> shaders;
  std::set<std::string> changedShaders;
  bool clipsScanned = false;
  std::vector<std::shared_ptr<const ClipEntry>> clips;
  std::set<std::string> changedClips;
  std::vector<std::pair<std::string, std::shared_ptr<const ClipEntry>>> outsideClips;
  std::string pluginMask, toxMask, isfMask, clipMask;
};

struct WatchConfig {
  std::vector<std::string> pluginDirs, toxDirs, isfDirs, clipDirs;
  std::string pluginDirsText, toxDirsText, isfDirsText, clipDirsText;
  bool enabled = false;
};

struct WorkbenchRequest {
  std::uint64_t serial = 0;
  bool fromFile = false;
  std::string path;
  std::shared_ptr<const IsfInfo> info;
  std::string text;
  std::string vertexText;
};

using ClipProber = std::function<std::optional<video::ClipInfo>(const std::string&)>;

struct ProbeJob {
  std::string path;
  std::int64_t stamp = 0;
  ClipProber probe;
};

struct PluginLoaded {
  std::shared_ptr<PluginInfo> plugin;
};
struct PluginReloaded {
  std::string name;
  std::shared_ptr<PluginInfo> plugin;  // null when the reload failed
};
struct FilesChanged {
  std::vector<std::string> paths;
};
struct FoldersChanged {
  std::string pluginMask, toxMask, isfMask, clipMask;
};
struct WorkbenchLoaded {
  std::uint64_t serial = 0;
  bool fromFile = false;
  std::string path;
  std::shared_ptr<const IsfInfo> info;
};
struct ClipProbed {
  std::string path;
  std::int64_t stamp = 0;
  std::optional<video::ClipInfo> info;
};

using WorkerMessage =
    std::variant<ScanResult, PluginLoaded, PluginReloaded, FilesChanged, FoldersChanged, WorkbenchLoaded, ClipProbed>;

// A workbench record from typed text: the open record's file facts, the
// typed sources, the parsed header or its error.
std::shared_ptr<const IsfInfo> makeWorkbenchInfo(const std::shared_ptr<const IsfInfo>& open, const std::string& text,
                                                 const std::string& vertexText);

class GeneratorWorker {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GeneratorWorker(PluginAccess plugins);
  ~GeneratorWorker();
  GeneratorWorker(const GeneratorWorker&) = delete;
  GeneratorWorker& operator=(const GeneratorWorker&) = delete;

  void requestScan(ScanRequest request);
  void queueLoads(const std::vector<std::string>& paths);
  void queueReload(const std::string& name, const std::string& path);
  void queueProbe(ProbeJob job);
  void setWatchConfig(WatchConfig config);
  void setWorkbenchRequest(WorkbenchRequest request);
  // The record is released on the worker thread.
  void retire(std::shared_ptr<PluginInfo> record);
  std::vector<WorkerMessage> takeMessages();
  bool busy() const;
  int pendingLoads() const;

  static ScanResult runScan(const ScanRequest& request, const PluginAccess& plugins);

 private:
  struct Reload {
    std::string name;
    std::string path;
  };

  void run();
  void post(WorkerMessage message);
  void syncWatches();
  void pollWatches(Clock::time_point now);
  bool hasWork() const;

  const PluginAccess plugins_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::optional<ScanRequest> pendingScan_;
  std::deque<Reload> reloads_;
  std::deque<std::string> loads_;
  std::set<std::string> queuedLoads_;
  std::vector<std::shared_ptr<PluginInfo>> retired_;
  std::optional<WorkbenchRequest> workbench_;
  std::deque<ProbeJob> probes_;
  std::optional<WatchConfig> pendingWatch_;
  bool watchApplying_ = false;
  int activeJobs_ = 0;
  bool loadingPlugin_ = false;
  std::vector<WorkerMessage> messages_;
  int loadsDone_ = 0;

  // The worker thread's own.
  WatchConfig watch_;
  std::vector<WatchedFolder> watched_;
  DirectoryWatcher watcher_;
  bool watchApplied_ = false;
  std::string masks_[4];
  Clock::time_point nextMaskCheck_;

  std::thread thread_;  // last: starts once everything above is made
};

}  // namespace ovrak::generators
