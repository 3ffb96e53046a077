// The "generators" service. Everything here runs on the application thread;
// the worker's thread is reached only through its queues, and the engine
// reads the catalogues under their own locks.
#include "ovrak/app/GeneratorsService.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <unordered_map>

#include "GeneratorWorkbench.h"
#include "ovrak/Commands.h"
#include "ovrak/Dirs.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/app/GeneratorRegistry.h"
#include "ovrak/generators/GeneratorWorker.h"
#include "ovrak/hosts/FfglLibrary.h"
#include "ovrak/hosts/VideoProbe.h"
#include "ovrak/schema/Declare.h"

namespace ovrak {
namespace {

using generators::GeneratorWorker;
using generators::ScanRequest;
using generators::ScanResult;


// Paths of the section, parsed once.
struct GensPaths {
  Path commands = paths::parse("generators/commands");
  Path loading = paths::parse("generators/loading");
  Path pending = paths::parse("generators/pending");
  Path plugins = paths::parse("generators/plugins");
  Path toxes = paths::parse("generators/toxes");
  Path pluginDirsPresent = paths::parse("generators/pluginDirsPresent");
  Path toxDirsPresent = paths::parse("generators/toxDirsPresent");
  Path shaders = paths::parse("generators/shaders");
  Path isfDirsPresent = paths::parse("generators/isfDirsPresent");
  Path compileFilename = paths::parse("generators/compile/filename");
  Path compileOk = paths::parse("generators/compile/ok");
  Path compileLog = paths::parse("generators/compile/log");
  Path compileSerial = paths::parse("generators/compile/serial");
  Path clips = paths::parse("generators/clips");
  Path videoDirsPresent = paths::parse("generators/videoDirsPresent");
  Path bundledPluginsDir = paths::parse("generators/bundledPluginsDir");
  Path bundledToxesDir = paths::parse("generators/bundledToxesDir");
  Path bundledIsfDir = paths::parse("generators/bundledIsfDir");
  Path bundledPluginsPresent = paths::parse("generators/bundledPluginsPresent");
  Path bundledToxesPresent = paths::parse("generators/bundledToxesPresent");
  Path bundledIsfPresent = paths::parse("generators/bundledIsfPresent");
  Path settings = paths::parse("settings");
  Path pluginDirs = paths::parse("settings/pluginDirs");
  Path toxDirs = paths::parse("settings/toxDirs");
  Path isfDirs = paths::parse("settings/isfDirs");
  Path videoDirs = paths::parse("settings/videoDirs");
  Path bundledPlugins = paths::parse("settings/bundledPlugins");
  Path bundledToxes = paths::parse("settings/bundledToxes");
  Path bundledIsf = paths::parse("settings/bundledIsf");
  Path watchGenerators = paths::parse("settings/watchGenerators");
  Path videoHwDecode = paths::parse("settings/videoHwDecode");
  Path workbenchPlugin = paths::parse("workbench/plugin");
};

const GensPaths& gp() {
  static const GensPaths p;
  return p;
}

std::string gensText(const StateTree& tree, const Path& path) {
  const Property* p = tree.findProp(path);
  return p ? p->sval : std::string();
}

// A missing switch counts as `missing`; a value counts as on unless it is exactly 0.
bool gensSwitch(const StateTree& tree, const Path& path, bool missing) {
  const Property* p = tree.findProp(path);
  return p ? p->fval != 0.f : missing;
}

void gensPutText(StateTree& tree, const Path& path, const std::string& text) { tree.putQuietText(path, text); }

void gensPutValue(StateTree& tree, const Path& path, float value) { tree.putQuiet(path, value); }

std::string joinDirText(const std::string& delivered, const std::string& text) {
  return delivered.empty() ? text : delivered + "\n" + text;
}

// ---- library items of the announcements ----

LibraryItem libraryItem(std::string name, std::string path, SourceKind kind, std::string title,
                        std::string identifier, std::uint8_t role, std::int64_t modified) {
  LibraryItem i;
  i.name = std::move(name);
  i.path = std::move(path);
  i.kind = std::uint8_t(kind);
  i.title = std::move(title);
  i.identifier = std::move(identifier);
  i.role = role;
  i.modified = modified;
  return i;
}

// Roles: 1 source, 2 effect, 0 unknown.
LibraryItem pluginItem(const PluginInfo& p) {
  const std::uint8_t role = p.type == 1 ? 1 : p.type == 0 ? 2 : 0;
  return libraryItem(p.fileName, p.path, SourceKind::Plugin, p.name.empty() ? p.fileName : p.name, p.pluginId, role,
                     p.modified);
}

LibraryItem toxItem(const ToxInfo& t) {
  return libraryItem(t.fileName, t.path, SourceKind::Component, t.name, t.fileName, 1, t.modified);
}

LibraryItem shaderItem(const IsfInfo& s) {
  const std::uint8_t role = s.document ? (s.isfKind == 0 ? 1 : 2) : 0;
  return libraryItem(s.fileName, s.path, SourceKind::Shader, s.stem, "isf:" + s.fileName, role, s.modified);
}

LibraryItem clipItem(const ClipEntry& c) {
  LibraryItem i = libraryItem(c.fileName, c.path, SourceKind::Clip, c.name, c.path, 1, c.modified);
  i.clipFacts = video::summarizeClip(c);
  return i;
}

LibraryItem routerItem(const std::string& id, bool effect) {
  return libraryItem(id, id, SourceKind::Router, "Ovrak Router", id, effect ? 2 : 1, 0);
}

// Moves the plug-in's picture into the announcement; the record keeps its size.
Thumbnail takeThumbnail(PluginInfo& p) {
  Thumbnail t;
  t.pixels = std::move(p.thumbnail);
  p.thumbnail.clear();
  t.width = p.thumbnailWidth;
  t.height = p.thumbnailHeight;
  return t;
}

generators::PluginAccess hostPluginAccess() {
  generators::PluginAccess a;
  a.load = [](const std::string& path) { return loadPlugin(path); };
  a.list = [](const std::string& folder) { return scanPluginFolder(folder, false); };
  return a;
}

class Generators final : public Service {
 public:
  explicit Generators(const ServiceWiring& wiring)
      : Service(wiring),
        commands(gp().commands, &Generators::describe),
        registry(dynamic_cast<GeneratorRegistry*>(wiring.generators)),
        worker(hostPluginAccess()),
        workbench(registry, worker) {
    serve(commands);
    if (registry) registry->clips.setProber(videoprobe::makeVideoProber());
    if (!bus) return;
    bus->subscribe<IsfCompiled>([this](const IsfCompiled& e) { compileReports.push_back(e); });
    bus->subscribe<WorkbenchActivated>([this](const WorkbenchActivated& e) {
      if (tree) workbench.onActivated(*tree, e);
    });
    bus->subscribe<WorkbenchDeactivated>([this](const WorkbenchDeactivated&) {
      if (tree) workbench.onDeactivated(*tree);
    });
    bus->subscribe<WorkbenchFailed>([this](const WorkbenchFailed& e) {
      if (tree) workbench.onFailed(*tree, e.message);
    });
    bus->subscribe<WorkbenchCompiled>([this](const WorkbenchCompiled& e) {
      if (tree) workbench.onCompiled(*tree, e.name, e.ok, e.log);
    });
  }

  static void describe(CommandSet<Generators, ServiceCtx>& set) {
    const TextArg reloadName = set.addTextArg("reloadFilename");
    const TextArg text = set.addTextArg("workbenchText");
    const TextArg vertexText = set.addTextArg("workbenchVsText");
    set.add("rescanGenerators", [](Generators& g, ServiceCtx&) { g.rescan(); });
    set.addWithArgs("reloadGenerator", {reloadName.path},
                    [reloadName](Generators& g, ServiceCtx&, const FireArgs& args) {
                      g.reloadGenerator(reloadName.fromFire(args));
                    });
    set.add("workbenchClose", [](Generators&, ServiceCtx& ctx) {
      const Property* p = ctx.tree->findProp(gp().workbenchPlugin);
      if (p && !p->sval.empty()) ctx.tree->setText(gp().workbenchPlugin, "");
    });
    set.addWithArgs("workbenchCompile", {text.path, vertexText.path},
                    [text, vertexText](Generators& g, ServiceCtx& ctx, const FireArgs& args) {
                      g.workbench.compile(*ctx.tree, text.fromFire(args), vertexText.fromFire(args));
                    });
  }

  void boot(const ServiceBootCtx& ctx) override {
    tree = ctx.tree;
    if (bus) {
      bus->emit(GeneratorAppeared{routerItem("ovrak:router", false), {}});
      bus->emit(GeneratorAppeared{routerItem("ovrak:router-fx", true), {}});
    }
    if (!tree) return;
    migrateDirSettings();
    const DeliveredDirs delivered = deliveredDirs();
    gensPutText(*tree, gp().bundledPluginsDir, delivered.plugins);
    gensPutText(*tree, gp().bundledToxesDir, delivered.toxes);
    gensPutText(*tree, gp().bundledIsfDir, delivered.isf);
    applySettings();
    resolveDirs();
    postWatchConfig();
    // Plug-in files and components are listed before the first tick; shaders and clips in the background.
    ScanRequest first = makeScanRequest(registry != nullptr, false, {}, {});
    first.scanIsf = false;
    first.scanClips = false;
    applyScan(GeneratorWorker::runScan(first, hostPluginAccess()));
    if (registry) worker.requestScan(makeScanRequest(false, false, {}, {}));
    publishCounts();
  }

  void onPhase(int phase, ServiceCtx& ctx) override {
    if (!tree) tree = ctx.tree;
    if (!tree) return;
    if (phase == phaseSettle) {
      publishCounts();
      publishCompileReports();
      return;
    }
    if (const StateNode* settings = tree->findNode(gp().settings);
        settings && std::int64_t(settings->version) != settingsVersion) {
      if (applySettings()) {
        resolveDirs();
        for (auto it = listedPlugins.begin(); it != listedPlugins.end();) {
          if (generators::dirIsListed(it->second, pluginDirs))
            ++it;
          else
            it = listedPlugins.erase(it);
        }
        postWatchConfig();
        rescan();
      } else {
        postWatchConfig();
      }
    }
    for (generators::WorkerMessage& m : worker.takeMessages()) dispatch(m);
    if (registry) {
      for (const VideoCatalog::Ptr& clip : registry->clips.takePending()) {
        std::cout << "Clip outside the clip directories: " << clip->path << std::endl;
        appeared(clipItem(*clip), {});
        queueClipProbe(clip);
      }
    }
    workbench.sync(*tree);
  }

  void publishViews(ViewTable& views, const StateTree&) override { workbench.publishView(views); }

 private:
  struct DeliveredDirs {
    std::string plugins, toxes, isf;
  };

  // ---- settings ----

  DeliveredDirs deliveredDirs() const {
    if (!registry) return {};
    return {registry->deliveredPluginsDir, registry->deliveredComponentsDir, registry->deliveredShadersDir};
  }

  generators::DeliveredInUse deliveredDirsInUse() const {
    const DeliveredDirs d = deliveredDirs();
    return {bundledPlugins ? d.plugins : "", bundledToxes ? d.toxes : "", bundledIsf ? d.isf : ""};
  }

  void migrateDirSettings() {
    struct Row {
      const Path* key;
      const char* keyText;
      const char* word;
      std::string delivered;
      const Path* flag;
    };
    const DeliveredDirs d = deliveredDirs();
    const Row rows[] = {{&gp().pluginDirs, "pluginDirs", "plugins", d.plugins, &gp().bundledPlugins},
                        {&gp().toxDirs, "toxDirs", "toxes", d.toxes, &gp().bundledToxes},
                        {&gp().isfDirs, "isfDirs", "isf", d.isf, &gp().bundledIsf}};
    for (const Row& row : rows) {
      const std::string text = gensText(*tree, *row.key);
      if (text.empty()) continue;
      const bool on = gensSwitch(*tree, *row.flag, true);
      const std::string e = on && !row.delivered.empty() ? dirs::normalizeUserPath(row.delivered) : std::string();
      const std::string c = e.empty() ? std::string() : gensCanonical(e);
      std::vector<std::string> kept, dropped;
      for (const std::string& line : dirs::splitLines(text)) {
        bool drop = dirs::isBuiltinFolder(line, row.word);
        if (!drop && !e.empty() && !line.empty()) {
          const std::string n = dirs::normalizeUserPath(line);
          drop = n == e || (!c.empty() && gensCanonical(n) == c);
        }
        (drop ? dropped : kept).push_back(line);
      }
      if (dropped.empty()) continue;
      for (const std::string& line : dropped)
        std::cout << "Directories: dropped `" << line << "` from settings/" << row.keyText << " \xE2\x80\x94 the bundled "
                  << row.word << " folder is a fixed row now" << std::endl;
      tree->setText(*row.key, dirs::joinLines(kept));
    }
  }

  static std::string gensCanonical(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::canonical(path, ec);
    return ec ? std::string() : c.string();
  }

  bool applySettings() {
    if (const StateNode* settings = tree->findNode(gp().settings)) settingsVersion = std::int64_t(settings->version);
    const std::string texts[4] = {gensText(*tree, gp().pluginDirs), gensText(*tree, gp().toxDirs),
                                  gensText(*tree, gp().isfDirs), gensText(*tree, gp().videoDirs)};
    const bool flags[3] = {gensSwitch(*tree, gp().bundledPlugins, true), gensSwitch(*tree, gp().bundledToxes, true),
                           gensSwitch(*tree, gp().bundledIsf, true)};
    const bool changed = texts[0] != pluginDirsText || texts[1] != toxDirsText || texts[2] != isfDirsText ||
                         texts[3] != clipDirsText || flags[0] != bundledPlugins || flags[1] != bundledToxes ||
                         flags[2] != bundledIsf;
    pluginDirsText = texts[0];
    toxDirsText = texts[1];
    isfDirsText = texts[2];
    clipDirsText = texts[3];
    bundledPlugins = flags[0];
    bundledToxes = flags[1];
    bundledIsf = flags[2];
    watchEnabled = registry && gensSwitch(*tree, gp().watchGenerators, false);
    video::setHwDecodeEnabled(gensSwitch(*tree, gp().videoHwDecode, true));
    return changed;
  }

  void resolveDirs() {
    generators::GeneratorDirs d =
        generators::formGeneratorDirs(pluginDirsText, toxDirsText, isfDirsText, clipDirsText,
                                      registry ? registry->extraPluginsDir : std::string(), deliveredDirsInUse());
    pluginDirs = std::move(d.plugins);
    toxDirs = std::move(d.toxes);
    isfDirs = std::move(d.isf);
    clipDirs = std::move(d.videos);
  }

  // The folder lists and their texts as the worker gets them: each kind's
  // delivered folder (whatever its switch says) leads its text.
  template <class Request>
  void fillFolders(Request& r) const {
    const DeliveredDirs d = deliveredDirs();
    r.pluginDirs = pluginDirs;
    r.toxDirs = toxDirs;
    r.isfDirs = isfDirs;
    r.clipDirs = clipDirs;
    r.pluginDirsText = joinDirText(d.plugins, pluginDirsText);
    r.toxDirsText = joinDirText(d.toxes, toxDirsText);
    r.isfDirsText = joinDirText(d.isf, isfDirsText);
    r.clipDirsText = clipDirsText;
  }

  void postWatchConfig() {
    generators::WatchConfig c;
    fillFolders(c);
    c.enabled = watchEnabled;
    worker.setWatchConfig(std::move(c));
  }

  void publishFolderMasks(std::string pluginMask, std::string toxMask, std::string isfMask,
                          const std::string& clipMask) {
    const DeliveredDirs d = deliveredDirs();
    auto split = [](const std::string& delivered, std::string& mask) {
      if (delivered.empty() || mask.empty()) return false;
      const bool present = mask[0] == '1';
      mask.erase(0, 1);
      return present;
    };
    gensPutValue(*tree, gp().bundledPluginsPresent, split(d.plugins, pluginMask) ? 1.f : 0.f);
    gensPutValue(*tree, gp().bundledToxesPresent, split(d.toxes, toxMask) ? 1.f : 0.f);
    gensPutValue(*tree, gp().bundledIsfPresent, split(d.isf, isfMask) ? 1.f : 0.f);
    gensPutText(*tree, gp().pluginDirsPresent, pluginMask);
    gensPutText(*tree, gp().toxDirsPresent, toxMask);
    gensPutText(*tree, gp().isfDirsPresent, isfMask);
    gensPutText(*tree, gp().videoDirsPresent, clipMask);
  }

  // ---- readouts ----

  void publishCounts() {
    gensPutValue(*tree, gp().loading, worker.busy() ? 1.f : 0.f);
    gensPutValue(*tree, gp().pending, float(worker.pendingLoads()));
    // Only this thread changes the lists, so their sizes are read without the locks.
    gensPutValue(*tree, gp().plugins, registry ? float(registry->plugins.entries.size()) : 0.f);
    gensPutValue(*tree, gp().toxes, registry ? float(registry->components.entries.size()) : 0.f);
    gensPutValue(*tree, gp().shaders, registry ? float(registry->shaders.entries.size()) : 0.f);
    gensPutValue(*tree, gp().clips, registry ? float(registry->clips.entries.size()) : 0.f);
  }

  void publishCompileReports() {
    for (const IsfCompiled& r : compileReports) {
      gensPutText(*tree, gp().compileFilename, r.name);
      gensPutValue(*tree, gp().compileOk, r.ok ? 1.f : 0.f);
      gensPutText(*tree, gp().compileLog, r.log);
      if (const Property* p = tree->findProp(gp().compileSerial)) tree->putQuiet(gp().compileSerial, p->fval + 1.f);
    }
    compileReports.clear();
  }

  // ---- events ----

  void appeared(LibraryItem item, Thumbnail thumbnail) {
    if (bus) bus->emit(GeneratorAppeared{std::move(item), std::move(thumbnail)});
  }
  void changed(LibraryItem item, Thumbnail thumbnail, bool infoOnly) {
    if (bus) bus->emit(GeneratorChanged{std::move(item), std::move(thumbnail), infoOnly});
  }
  void vanished(const std::string& name, const std::string& path, SourceKind kind) {
    if (bus) bus->emit(GeneratorVanished{name, path, std::uint8_t(kind)});
  }

  // ---- commands ----

  ScanRequest makeScanRequest(bool scanPlugins, bool reloadChanged, std::set<std::string> toxNames,
                              std::set<std::string> shaderNames) const {
    ScanRequest r;
    fillFolders(r);
    r.scanPlugins = scanPlugins;
    r.reloadChangedPlugins = reloadChanged;
    r.changedToxes = std::move(toxNames);
    r.changedShaders = std::move(shaderNames);
    if (registry) {
      std::lock_guard lock(registry->shaders.mutex);
      r.knownShaders = registry->shaders.entries;
    }
    if (reloadChanged && registry) {
      std::lock_guard lock(registry->plugins.mutex);
      for (const PluginCatalog::Ptr& p : registry->plugins.entries)
        if (p) r.knownPlugins.push_back({p->fileName, p->path, p->modified});
    }
    return r;
  }

  void rescan() {
    std::cout << "Rescanning generators in " << pluginDirs.size() << " plugin dir(s), " << toxDirs.size()
              << " tox dir(s), " << isfDirs.size() << " shader dir(s), " << clipDirs.size() << " clip dir(s)"
              << std::endl;
    ScanRequest r = makeScanRequest(registry != nullptr, registry != nullptr, {}, {});
    if (registry) {
      std::lock_guard lock(registry->clips.mutex);
      for (const VideoCatalog::Ptr& c : registry->clips.entries)
        if (c && !c->listed) r.outsideClips.insert(c->path);
    }
    worker.requestScan(std::move(r));
  }

  void reloadGenerator(const std::string& id) {
    if (id.empty() || !registry) return;
    switch (sourceKindOf(id)) {
      case SourceKind::Component:
        if (registry->components.find(id))
          worker.requestScan(makeScanRequest(false, false, {id}, {}));
        else
          std::cout << "reloadGenerator: no tox named " << id << std::endl;
        return;
      case SourceKind::Shader:
        pendingShaderReloads.insert(id);
        worker.requestScan(makeScanRequest(false, false, {}, {id}));
        return;
      case SourceKind::Clip: {
        const std::string key = video::clipPathKey(id);
        const VideoCatalog::Ptr entry = registry->clips.find(key);
        if (!entry) {
          std::cout << "reloadGenerator: no clip at " << id << std::endl;
          return;
        }
        ScanRequest r = makeScanRequest(false, false, {}, {});
        r.scanIsf = false;
        r.changedClips.insert(key);
        if (!entry->listed) {
          r.scanClips = false;
          r.outsideClips.insert(key);
        }
        worker.requestScan(std::move(r));
        return;
      }
      case SourceKind::Router:
        std::cout << "reloadGenerator: " << id << " is built in" << std::endl;
        return;
      case SourceKind::Plugin:
        if (const PluginCatalog::Ptr p = registry->plugins.find(id))
          worker.queueReload(p->fileName, p->path);
        else
          std::cout << "reloadGenerator: no plugin named " << id << std::endl;
        return;
    }
  }

  // ---- worker results ----

  void dispatch(generators::WorkerMessage& m) {
    if (auto* scan = std::get_if<ScanResult>(&m)) {
      applyScan(std::move(*scan));
    } else if (auto* loaded = std::get_if<generators::PluginLoaded>(&m)) {
      onPluginLoaded(std::move(loaded->plugin));
    } else if (auto* reloaded = std::get_if<generators::PluginReloaded>(&m)) {
      if (reloaded->plugin && registry) onPluginReloaded(std::move(reloaded->plugin));
    } else if (auto* files = std::get_if<generators::FilesChanged>(&m)) {
      onFilesChanged(files->paths);
    } else if (auto* folders = std::get_if<generators::FoldersChanged>(&m)) {
      publishFolderMasks(folders->pluginMask, folders->toxMask, folders->isfMask, folders->clipMask);
    } else if (auto* bench = std::get_if<generators::WorkbenchLoaded>(&m)) {
      workbench.onLoaded(*tree, *bench);
    } else if (auto* probed = std::get_if<generators::ClipProbed>(&m)) {
      onClipProbed(*probed);
    }
  }

  void applyScan(ScanResult r) {
    publishFolderMasks(r.pluginMask, r.toxMask, r.isfMask, r.clipMask);
    if (!registry) return;
    if (r.pluginsScanned) applyPluginScan(r);
    applyToxScan(r.toxes, r.changedToxes);
    if (r.shadersScanned) applyShaderScan(r.shaders, r.changedShaders);
    if (r.clipsScanned) applyClipScan(r.clips, r.changedClips);
    applyOutsideClips(r.outsideClips, r.changedClips);
  }

  void applyPluginScan(ScanResult& r) {
    listedPlugins.clear();
    for (const std::string& path : r.pluginPaths) listedPlugins.emplace(generators::fileNameOf(path), path);
    PluginCatalog& catalog = registry->plugins;
    if (r.reloadChecked) {
      std::vector<PluginCatalog::Ptr> gone;
      {
        std::lock_guard lock(catalog.mutex);
        for (const PluginCatalog::Ptr& p : catalog.entries)
          if (p && !listedPlugins.count(p->fileName)) gone.push_back(p);
      }
      for (const PluginCatalog::Ptr& p : gone) {
        std::cout << "Generator vanished, unloading: " << p->fileName << std::endl;
        catalog.remove(p);
        vanished(p->fileName, p->path, SourceKind::Plugin);
        worker.retire(std::const_pointer_cast<PluginInfo>(p));
      }
    }
    std::set<std::string> reloadedNames;
    for (std::shared_ptr<PluginInfo>& p : r.reloadedPlugins) {
      reloadedNames.insert(p->fileName);
      onPluginReloaded(std::move(p));
    }
    if (r.reloadChecked) {
      std::vector<std::pair<std::string, std::string>> moved;
      {
        std::lock_guard lock(catalog.mutex);
        for (const PluginCatalog::Ptr& p : catalog.entries) {
          if (!p || reloadedNames.count(p->fileName)) continue;
          const auto it = listedPlugins.find(p->fileName);
          if (it != listedPlugins.end() && it->second != p->path) moved.emplace_back(p->fileName, it->second);
        }
      }
      for (const auto& [name, path] : moved) worker.queueReload(name, path);
    }
    std::vector<std::string> fresh;
    for (const std::string& path : r.pluginPaths)
      if (!catalog.find(generators::fileNameOf(path))) fresh.push_back(path);
    if (fresh.empty()) return;
    // The plug-ins the decks play load first, in the order of their first slot.
    std::vector<std::string> inUse;
    for (int g = 0; g < 256; ++g) {
      const Property* p = tree->findProp(schema::generatorPluginPath(g));
      if (p && !p->sval.empty() && std::find(inUse.begin(), inUse.end(), p->sval) == inUse.end())
        inUse.push_back(p->sval);
    }
    auto rank = [&inUse](const std::string& path) {
      return std::size_t(std::find(inUse.begin(), inUse.end(), generators::fileNameOf(path)) - inUse.begin());
    };
    std::stable_sort(fresh.begin(), fresh.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    worker.queueLoads(fresh);
  }

  void onPluginLoaded(std::shared_ptr<PluginInfo> p) {
    if (!p || !p->loaded || !registry) return;
    const auto it = listedPlugins.find(p->fileName);
    if (it == listedPlugins.end() || it->second != p->path) {
      std::cout << "Discarding " << p->fileName << ": its directory is no longer listed" << std::endl;
      worker.retire(std::move(p));
      return;
    }
    if (registry->plugins.find(p->fileName)) {
      worker.retire(std::move(p));
      return;
    }
    registry->plugins.add(p);
    appeared(pluginItem(*p), takeThumbnail(*p));
    if (!worker.busy())
      std::cout << "Background plugin load complete (" << registry->plugins.size() << " loaded)" << std::endl;
  }

  void onPluginReloaded(std::shared_ptr<PluginInfo> p) {
    PluginCatalog::Ptr old = registry->plugins.replace(p);
    if (!old) {
      worker.retire(std::move(p));
      return;
    }
    worker.retire(std::const_pointer_cast<PluginInfo>(old));
    changed(pluginItem(*p), takeThumbnail(*p), false);
    std::cout << "Reloaded plugin: " << p->fileName << std::endl;
  }

  void onFilesChanged(const std::vector<std::string>& paths) {
    std::set<std::string> toxNames, shaderNames, clipKeys;
    bool unlistedPluginFile = false;
    for (const std::string& path : paths) {
      const std::string name = generators::fileNameOf(path);
      if (isClipPath(name)) {
        clipKeys.insert(video::clipPathKey(path));
      } else if (endsWith(name, ".vs") || endsWith(name, ".vert")) {
        shaderNames.insert(name.substr(0, name.rfind('.')) + ".fs");
      } else if (sourceKindOf(name) == SourceKind::Shader) {
        shaderNames.insert(name);
      } else if (sourceKindOf(name) == SourceKind::Component) {
        toxNames.insert(name);
      } else if (const PluginCatalog::Ptr p = registry ? registry->plugins.find(name) : nullptr) {
        worker.queueReload(p->fileName, p->path);
      } else {
        unlistedPluginFile = true;
      }
    }
    if (!unlistedPluginFile && toxNames.empty() && shaderNames.empty() && clipKeys.empty()) return;
    ScanRequest r = makeScanRequest(unlistedPluginFile, false, std::move(toxNames), std::move(shaderNames));
    r.scanClips = !clipKeys.empty();
    r.changedClips = std::move(clipKeys);
    worker.requestScan(std::move(r));
  }

  void applyShaderScan(const std::vector<IsfCatalog::Ptr>& listed, const std::set<std::string>& forced) {
    generators::CatalogDelta<IsfInfo> delta = registry->shaders.apply(listed, forced);
    if (!delta.added.empty()) workbench.retryLookup = true;
    for (const IsfCatalog::Ptr& s : delta.added) {
      if (!s->document) std::cout << "Shader listed with a header error: " << s->headerError << std::endl;
      if (pendingShaderReloads.erase(s->fileName)) registry->shaders.noteChanged(s);
      appeared(shaderItem(*s), {});
    }
    for (const generators::RemovedEntry& e : delta.removed) vanished(e.fileName, e.path, SourceKind::Shader);
    for (const IsfCatalog::Ptr& s : delta.changed) {
      std::cout << "Shader changed, reloading: " << s->fileName << std::endl;
      pendingShaderReloads.erase(s->fileName);
      registry->shaders.noteChanged(s);
      changed(shaderItem(*s), {}, false);
      workbench.onShaderChanged(*tree, s->fileName);
    }
  }

  void applyToxScan(const std::vector<generators::ToxFileEntry>& listed, const std::set<std::string>& forced) {
    ToxCatalog& catalog = registry->components;
    std::map<std::string, std::int64_t> stampsBefore;
    std::map<std::string, std::string> pathsBefore;
    {
      std::lock_guard lock(catalog.mutex);
      for (const ToxCatalog::Ptr& t : catalog.entries) {
        stampsBefore[t->fileName] = t->modified;
        pathsBefore[t->fileName] = t->path;
      }
    }
    catalog.apply(listed);
    std::vector<ToxCatalog::Ptr> now;
    {
      std::lock_guard lock(catalog.mutex);
      now = catalog.entries;
    }
    std::vector<generators::NameStamp> stampsNow;
    std::set<std::string> namesNow;
    for (const ToxCatalog::Ptr& t : now) {
      stampsNow.push_back({t->fileName, t->modified});
      namesNow.insert(t->fileName);
      if (!stampsBefore.count(t->fileName)) appeared(toxItem(*t), {});
    }
    for (const auto& [name, path] : pathsBefore)
      if (!namesNow.count(name)) vanished(name, path, SourceKind::Component);
    std::vector<std::string> changedNames = generators::changedByStamp(stampsBefore, stampsNow);
    for (const std::string& name : forced)
      if (stampsBefore.count(name) && namesNow.count(name) &&
          std::find(changedNames.begin(), changedNames.end(), name) == changedNames.end())
        changedNames.push_back(name);
    for (const std::string& name : changedNames) {
      if (const ToxCatalog::Ptr t = catalog.find(name)) {
        std::cout << "Tox changed, reloading: " << name << std::endl;
        changed(toxItem(*t), {}, false);
      }
    }
  }

  void applyClipScan(const std::vector<VideoCatalog::Ptr>& listed, const std::set<std::string>& forced) {
    generators::CatalogDelta<ClipEntry> delta = registry->clips.apply(listed, forced);
    for (const VideoCatalog::Ptr& c : delta.added) {
      appeared(clipItem(*c), {});
      queueClipProbe(c);
    }
    for (const generators::RemovedEntry& e : delta.removed) vanished(e.fileName, e.path, SourceKind::Clip);
    for (const VideoCatalog::Ptr& c : delta.changed) {
      std::cout << "Clip changed, reloading: " << c->path << std::endl;
      changed(clipItem(*c), {}, false);
      queueClipProbe(c);
    }
  }

  void applyOutsideClips(const std::vector<std::pair<std::string, std::shared_ptr<const ClipEntry>>>& outside,
                         const std::set<std::string>& forced) {
    for (const auto& [key, fresh] : outside) {
      if (!fresh) {
        std::cout << "Clip outside the clip directories is gone: " << key << std::endl;
        continue;
      }
      const VideoCatalog::Ptr stored = registry->clips.find(key);
      if (!stored || stored->listed) continue;
      if (fresh->modified == stored->modified && !forced.count(key)) continue;
      if (registry->clips.replace(fresh)) {
        std::cout << "Clip changed, reloading: " << fresh->path << std::endl;
        changed(clipItem(*fresh), {}, false);
        queueClipProbe(fresh);
      }
    }
  }

  void onClipProbed(const generators::ClipProbed& m) {
    if (!registry || !m.info) return;
    if (const VideoCatalog::Ptr updated = registry->clips.attachInfo(m.path, m.stamp, *m.info))
      changed(clipItem(*updated), {}, true);
  }

  void queueClipProbe(const VideoCatalog::Ptr& clip) {
    if (!clip || !registry) return;
    VideoCatalog::Prober prober = registry->clips.prober();
    if (prober) worker.queueProbe({clip->path, clip->modified, std::move(prober)});
  }

  CommandSet<Generators, ServiceCtx> commands;
  GeneratorRegistry* registry = nullptr;
  GeneratorWorker worker;
  std::vector<std::string> pluginDirs, toxDirs, isfDirs, clipDirs;
  std::unordered_map<std::string, std::string> listedPlugins;
  std::int64_t settingsVersion = -1;
  std::string pluginDirsText, toxDirsText, isfDirsText, clipDirsText;
  bool watchEnabled = false;
  bool bundledPlugins = true, bundledToxes = true, bundledIsf = true;
  std::vector<IsfCompiled> compileReports;
  std::set<std::string> pendingShaderReloads;
  generators::Workbench workbench;
  StateTree* tree = nullptr;
};

}  // namespace

void declareGeneratorsSchema(StateTree& tree) {
  CommandSet<Generators, ServiceCtx> declared(gp().commands, &Generators::describe);
  declared.declare(tree);
  using schema::kEngineOut;
  using schema::kReadoutFlags;
  const schema::DeclFlags live = kReadoutFlags | kEngineOut;
  const GensPaths& p = gp();
  schema::declareValue(tree, p.loading, PropType::Bool, 0, live);
  schema::declareValue(tree, p.pending, PropType::Int, 0, 0, 1000000, live);
  schema::declareValue(tree, p.plugins, PropType::Int, 0, 0, 1000000, live);
  schema::declareValue(tree, p.toxes, PropType::Int, 0, 0, 1000000, live);
  schema::declareText(tree, p.pluginDirsPresent, "", live);
  schema::declareText(tree, p.toxDirsPresent, "", live);
  schema::declareValue(tree, p.shaders, PropType::Int, 0, 0, 1000000, live);
  schema::declareText(tree, p.isfDirsPresent, "", live);
  schema::declareText(tree, p.compileFilename, "", live);
  schema::declareValue(tree, p.compileOk, PropType::Bool, 0, live);
  schema::declareText(tree, p.compileLog, "", live);
  schema::declareValue(tree, p.compileSerial, PropType::Int, 0, 0, 1000000000, live);
  schema::declareValue(tree, p.clips, PropType::Int, 0, 0, 1000000, live);
  schema::declareText(tree, p.videoDirsPresent, "", live);
  schema::declareText(tree, p.bundledPluginsDir, "", kReadoutFlags);
  schema::declareText(tree, p.bundledToxesDir, "", kReadoutFlags);
  schema::declareText(tree, p.bundledIsfDir, "", kReadoutFlags);
  schema::declareValue(tree, p.bundledPluginsPresent, PropType::Bool, 0, live);
  schema::declareValue(tree, p.bundledToxesPresent, PropType::Bool, 0, live);
  schema::declareValue(tree, p.bundledIsfPresent, PropType::Bool, 0, live);
}

void makeGeneratorsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring) {
  out = std::make_unique<Generators>(wiring);
}

void installGeneratorsService(std::vector<ServiceSpec>& specs) {
  for (ServiceSpec& s : specs) {
    if (s.name != "generators") continue;
    s.factory = &makeGeneratorsService;
    s.declare = &declareGeneratorsSchema;
  }
}

}  // namespace ovrak
