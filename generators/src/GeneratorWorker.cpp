#include "ovrak/generators/GeneratorWorker.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "ovrak/isf/ShaderRecord.h"

namespace ovrak::generators {
namespace {

const std::string& workerMaskOf(const ScanResult& r, int i) {
  switch (i) {
    case 0: return r.pluginMask;
    case 1: return r.toxMask;
    case 2: return r.isfMask;
    default: return r.clipMask;
  }
}

bool workerIsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::shared_ptr<const IsfInfo> makeWorkbenchInfo(const std::shared_ptr<const IsfInfo>& open, const std::string& text,
                                                 const std::string& vertexText) {
  const std::string& vertex = vertexText.empty() && open ? open->vertexSource : vertexText;
  // A typed shader has no file name of its own until one is open.
  const std::string path = open ? open->path : std::string();
  auto info = std::make_shared<IsfInfo>(*isf::makeShaderRecord(path, text, open ? open->vertexPath : "", vertex));
  if (open) {
    info->fileName = open->fileName;
    info->stem = open->stem;
    info->modified = open->modified;
    info->vertexModified = open->vertexModified;
  }
  return info;
}

GeneratorWorker::GeneratorWorker(PluginAccess plugins)
    : plugins_(std::move(plugins)), nextMaskCheck_(Clock::now()) {
  // A byte 1 equals no computed mask, so the first comparison always reports.
  for (std::string& m : masks_) m = std::string(1, '\x01');
  thread_ = std::thread([this] { run(); });
}

GeneratorWorker::~GeneratorWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void GeneratorWorker::requestScan(ScanRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (pendingScan_) {
      const ScanRequest& old = *pendingScan_;
      request.scanPlugins |= old.scanPlugins;
      request.reloadChangedPlugins |= old.reloadChangedPlugins;
      request.scanIsf |= old.scanIsf;
      request.scanClips |= old.scanClips;
      request.changedToxes.insert(old.changedToxes.begin(), old.changedToxes.end());
      request.changedShaders.insert(old.changedShaders.begin(), old.changedShaders.end());
      request.changedClips.insert(old.changedClips.begin(), old.changedClips.end());
      request.outsideClips.insert(old.outsideClips.begin(), old.outsideClips.end());
    }
    pendingScan_ = std::move(request);
  }
  wake_.notify_all();
}

void GeneratorWorker::queueLoads(const std::vector<std::string>& paths) {
  int added = 0;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& p : paths) {
      if (!queuedLoads_.insert(p).second) continue;
      loads_.push_back(p);
      ++added;
    }
  }
  if (added > 0) wake_.notify_all();
  std::cout << "Queued " << added << " plugin(s) for background load (" << int(paths.size()) - added
            << " already queued)" << std::endl;
}

void GeneratorWorker::queueReload(const std::string& name, const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    reloads_.push_back({name, path});
  }
  wake_.notify_all();
}

void GeneratorWorker::queueProbe(ProbeJob job) {
  if (job.path.empty() || !job.probe) return;
  {
    std::lock_guard lock(mutex_);
    for (ProbeJob& queued : probes_) {
      if (queued.path != job.path) continue;
      queued.stamp = job.stamp;
      queued.probe = std::move(job.probe);
      return;
    }
    probes_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void GeneratorWorker::setWatchConfig(WatchConfig config) {
  {
    std::lock_guard lock(mutex_);
    pendingWatch_ = std::move(config);
  }
  wake_.notify_all();
}

void GeneratorWorker::setWorkbenchRequest(WorkbenchRequest request) {
  {
    std::lock_guard lock(mutex_);
    workbench_ = std::move(request);
  }
  wake_.notify_all();
}

void GeneratorWorker::retire(std::shared_ptr<PluginInfo> record) {
  if (!record) return;
  {
    std::lock_guard lock(mutex_);
    retired_.push_back(std::move(record));
  }
  wake_.notify_all();
}

std::vector<WorkerMessage> GeneratorWorker::takeMessages() {
  std::vector<WorkerMessage> out;
  std::lock_guard lock(mutex_);
  out.swap(messages_);
  loadsDone_ = 0;
  return out;
}

bool GeneratorWorker::busy() const {
  std::lock_guard lock(mutex_);
  if (pendingScan_ || !reloads_.empty() || !loads_.empty() || activeJobs_ > 0 || pendingWatch_ || watchApplying_)
    return true;
  for (const WorkerMessage& m : messages_)
    if (!std::holds_alternative<WorkbenchLoaded>(m) && !std::holds_alternative<ClipProbed>(m)) return true;
  return false;
}

int GeneratorWorker::pendingLoads() const {
  std::lock_guard lock(mutex_);
  return loadsDone_ + int(loads_.size()) + (activeJobs_ > 0 && loadingPlugin_ ? 1 : 0);
}

void GeneratorWorker::post(WorkerMessage message) {
  std::lock_guard lock(mutex_);
  if (std::holds_alternative<PluginLoaded>(message)) ++loadsDone_;
  messages_.push_back(std::move(message));
}

bool GeneratorWorker::hasWork() const {
  return stop_ || pendingScan_ || !reloads_.empty() || !loads_.empty() || !retired_.empty() || pendingWatch_ ||
         workbench_ || !probes_.empty();
}

void GeneratorWorker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return hasWork(); });
    if (stop_) return;

    std::vector<std::shared_ptr<PluginInfo>> retired = std::move(retired_);
    retired_.clear();
    std::optional<WorkbenchRequest> bench = std::move(workbench_);
    workbench_.reset();
    std::optional<WatchConfig> watch = std::move(pendingWatch_);
    pendingWatch_.reset();
    watchApplying_ = watch.has_value();

    std::optional<ScanRequest> scan;
    std::optional<Reload> reload;
    std::optional<std::string> load;
    std::optional<ProbeJob> probe;
    if (pendingScan_) {
      scan = std::move(pendingScan_);
      pendingScan_.reset();
    } else if (!reloads_.empty()) {
      reload = std::move(reloads_.front());
      reloads_.pop_front();
    } else if (!loads_.empty()) {
      load = std::move(loads_.front());
      loads_.pop_front();
    } else if (!probes_.empty()) {
      probe = std::move(probes_.front());
      probes_.pop_front();
    }
    activeJobs_ = (scan || reload || load) ? 1 : 0;
    loadingPlugin_ = load.has_value();
    lock.unlock();

    retired.clear();  // the last holder of a library may unmap it here

    if (bench) {
      WorkbenchLoaded loaded{bench->serial, bench->fromFile, bench->path, nullptr};
      if (bench->fromFile) {
        if (workerIsRegularFile(bench->path)) loaded.info = isf::loadIsf(bench->path);
      } else {
        loaded.info = makeWorkbenchInfo(bench->info, bench->text, bench->vertexText);
      }
      post(std::move(loaded));
    }

    if (watch) {
      const bool textsChanged = watch->pluginDirsText != watch_.pluginDirsText ||
                                watch->toxDirsText != watch_.toxDirsText || watch->isfDirsText != watch_.isfDirsText ||
                                watch->clipDirsText != watch_.clipDirsText;
      watch_ = std::move(*watch);
      watchApplied_ = true;
      syncWatches();
      if (textsChanged) nextMaskCheck_ = Clock::now();
      std::lock_guard relock(mutex_);
      watchApplying_ = false;
    }

    if (scan) {
      ScanResult result = runScan(*scan, plugins_);
      for (int i = 0; i < 4; ++i) masks_[i] = workerMaskOf(result, i);
      post(std::move(result));
      syncWatches();
    } else if (reload) {
      std::shared_ptr<PluginInfo> record = plugins_.load ? plugins_.load(reload->path) : nullptr;
      if (!record || !record->loaded) {
        std::cerr << "Failed to reload plugin: " << reload->name << std::endl;
        record.reset();
      }
      post(PluginReloaded{reload->name, std::move(record)});
    } else if (load) {
      std::shared_ptr<PluginInfo> record = plugins_.load ? plugins_.load(*load) : nullptr;
      {
        std::lock_guard relock(mutex_);
        queuedLoads_.erase(*load);
      }
      post(PluginLoaded{std::move(record)});
    } else if (probe) {
      std::optional<video::ClipInfo> info = probe->probe(probe->path);
      post(ClipProbed{probe->path, probe->stamp, std::move(info)});
    }

    lock.lock();
    activeJobs_ = 0;
    loadingPlugin_ = false;
    lock.unlock();
    pollWatches(Clock::now());
    lock.lock();
  }
}

void GeneratorWorker::syncWatches() {
  std::vector<WatchedFolder> wanted;
  auto want = [&wanted](const std::string& folder, WatchKind kind) {
    for (const WatchedFolder& w : wanted)
      if (w.folder == folder) return;
    wanted.push_back({folder, kind});
  };
  if (watch_.enabled) {
    for (const std::string& d : existingDirs(watch_.pluginDirs)) want(d, WatchKind::Plugins);
    for (const std::string& d : existingDirs(watch_.toxDirs)) want(d, WatchKind::Toxes);
    for (const std::string& d : existingDirs(watch_.isfDirs)) want(d, WatchKind::Shaders);
    for (const std::string& d : existingDirs(watch_.clipDirs)) {
      want(d, WatchKind::Clips);
      std::error_code ec;
      std::filesystem::directory_iterator it(d, std::filesystem::directory_options::skip_permission_denied, ec);
      for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) want(it->path().string(), WatchKind::Clips);
      }
    }
  }
  if (wanted == watched_) return;
  for (const WatchedFolder& w : watched_)
    if (std::find(wanted.begin(), wanted.end(), w) == wanted.end()) watcher_.unwatch(w.folder);
  for (const WatchedFolder& w : wanted)
    if (std::find(watched_.begin(), watched_.end(), w) == watched_.end()) watcher_.watch(w.folder, extensionsOf(w.kind));
  watched_ = std::move(wanted);
}

void GeneratorWorker::pollWatches(Clock::time_point now) {
  if (watch_.enabled) {
    std::vector<std::string> paths = watcher_.poll(now);
    if (!paths.empty()) post(FilesChanged{std::move(paths)});
  }
  if (!watchApplied_ || now < nextMaskCheck_) return;
  nextMaskCheck_ = now + std::chrono::seconds(2);
  std::string fresh[4] = {dirFlags(watch_.pluginDirsText), dirFlags(watch_.toxDirsText), dirFlags(watch_.isfDirsText),
                          dirFlags(watch_.clipDirsText)};
  bool differs = false;
  for (int i = 0; i < 4; ++i) differs |= fresh[i] != masks_[i];
  if (!differs) return;
  for (int i = 0; i < 4; ++i) masks_[i] = fresh[i];
  post(FoldersChanged{fresh[0], fresh[1], fresh[2], fresh[3]});
}

ScanResult GeneratorWorker::runScan(const ScanRequest& request, const PluginAccess& plugins) {
  ScanResult r;
  r.pluginsScanned = request.scanPlugins;
  r.reloadChecked = request.reloadChangedPlugins;
  r.shadersScanned = request.scanIsf;
  r.clipsScanned = request.scanClips;
  r.changedToxes = request.changedToxes;
  r.changedShaders = request.changedShaders;
  r.changedClips = request.changedClips;

  if (request.scanPlugins) {
    std::vector<DirFiles> listed;
    for (const std::string& d : existingDirs(request.pluginDirs))
      listed.push_back({d, plugins.list ? plugins.list(d) : std::vector<std::string>{}});
    Resolution resolved = resolveAcrossFolders(listed);
    for (const Shadowed& s : resolved.shadowed)
      std::cout << shadowLine("Generator ", s.fileName, s.dir, s.winnerPath) << std::endl;
    r.pluginPaths = std::move(resolved.winners);
    if (request.reloadChangedPlugins) {
      const auto stamp = [](const std::string& path) { return fs::modifiedTime(path); };
      for (const GeneratorChange& c : detectChanges(request.knownPlugins, r.pluginPaths, stamp)) {
        std::string path;
        if (c.kind == ChangeKind::Moved) {
          std::cout << "Generator " << c.name << " now resolves to \"" << c.newPath << "\", reloading" << std::endl;
          path = c.newPath;
        } else if (c.kind == ChangeKind::Changed) {
          std::cout << "Generator changed, reloading: " << c.name << std::endl;
          path = request.knownPlugins[c.index].path;
        } else {
          continue;
        }
        std::shared_ptr<PluginInfo> record = plugins.load ? plugins.load(path) : nullptr;
        if (record && record->loaded)
          r.reloadedPlugins.push_back(std::move(record));
        else
          std::cerr << "Failed to reload plugin: " << c.name << std::endl;
      }
    }
  }
  r.toxes = scanToxFolders(existingDirs(request.toxDirs));
  if (request.scanIsf)
    r.shaders = scanIsfFolders(existingDirs(request.isfDirs), request.knownShaders, request.changedShaders);
  if (request.scanClips) r.clips = scanClipFolders(existingDirs(request.clipDirs));
  for (const std::string& path : request.outsideClips) r.outsideClips.emplace_back(path, video::makeClipEntry(path, false));
  r.pluginMask = dirFlags(request.pluginDirsText);
  r.toxMask = dirFlags(request.toxDirsText);
  r.isfMask = dirFlags(request.isfDirsText);
  r.clipMask = dirFlags(request.clipDirsText);
  return r;
}

}  // namespace ovrak::generators
