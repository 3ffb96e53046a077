#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <iostream>

#include "CommandSets.h"
#include "ovrak/Clipboard.h"
#include "ovrak/Dirs.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/app/Platform.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/EngineStats.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/protocols/ProtocolSet.h"

extern char** environ;

namespace ovrak {
namespace {

StateTree& treeOf(Application& app) { return app.tree(); }

const Path& projectCommandsPath() {
  static const Path p{keys::project(), keys::commands()};
  return p;
}
const Path& rootCommandsPath() {
  static const Path p{keys::commands()};
  return p;
}

}  // namespace

// ---- Pools ----

StateTree EngineStatePool::take() {
  if (trees_.empty()) return StateTree();
  StateTree t = std::move(trees_.back());
  trees_.pop_back();
  return t;
}

void EngineStatePool::put(std::optional<StateTree> tree) {
  if (tree && trees_.size() < kCapacity) trees_.push_back(std::move(*tree));
}

// ---- Construction ----

Application::Application(const ApplicationWiring& wiring, const ApplicationOptions& options)
    : waker(wiring.waker),
      showOption(options.show),
      firstRunSeed(options.firstRunSeed),
      thumbnailPriming(options.thumbnailPriming),
      pluginDirs(options.pluginDirs),
      generators(wiring.generators),
      stores(dirs::configDir()),
      entities(wiring.entities),
      engine(wiring.engine),
      workbenchExchange(wiring.workbenchExchange),
      cardThumbExchange(wiring.cardThumbExchange),
      colourSamples(wiring.colourSamples),
      engineReport(std::make_unique<engine::EngineFrameStats>()),
      bridge(wiring.bridge),
      perfStatsEpoch(wiring.perfStatsEpoch),
      api(options.apiPort),
      projectCommands(projectCommandsPath(),
                      [](CommandSet<Application, void>& s) { schema::describeProjectCommands(s, &treeOf); }),
      rootCommands(rootCommandsPath(), &Application::describeCommands),
      tempoCommands(paths::tempoCommands(),
                    [](CommandSet<Application, void>& s) { schema::describeTempoCommands(s, &treeOf); }),
      history(std::make_unique<History>()),
      clipboard(std::make_unique<Clipboard>()),
      seamSync(seamSyncEnabled()),
      apiPort(options.apiPort) {
  mcp.forcedPort = options.mcpPort;
  mcpPort = options.mcpPort;
  mcp.lookRequests = wiring.lookRequests;
  if (bridge) bridge->appWake = &wakeSignal;
  auto version = [this](const StateTree& t) { return engineVersionOf(t); };
  api.engineVersion = version;
  mcp.engineVersion = version;
  if (engine) engine->setHandle(&midiSync_);
  perfFeed.engineStats = engineReport.get();
  perfFeed.traceRecorder = wiring.traceRecorder;
  perfFeed.perfLog = options.perfLog;
  perfFeed.perfStatsEpoch = perfStatsEpoch;
  editSink = [this](const UiEdit& edit) { applyThroughFilters(edit, false, 0); };
  protocols = std::make_unique<protocols::ProtocolSet>(*this, protocols::registry());
}

Application::~Application() = default;

TickColumns Application::tickColumns() {
  TickColumns c;
  c.stages = {"loaders",  "engine events", "inputs", "edits",  "commands", "structure",
              "logic",    "pre publish",   "mirrors", "outputs", "settle",  "publish",
              "stores",   "answer",        "tail",   "sleep (requested)", "sleep (actual)"};
  c.subs = {"publish.build", "publish.handOver", "answer.tree", "answer.views",
            "answer.handOver", "stores.snapshot", "stores.tick"};
  c.sleepRequestedColumn = 15;
  c.sleepActualColumn = 16;
  return c;
}

void Application::start(ProfileHistory& h) {
  profile = &h;
  perfFeed.appHistory = &h;
}

// ---- Main-thread requests ----

void Application::postMainIntent(MainIntent intent) {
  if (bridge) bridge->postIntent(std::move(intent));
  if (waker) waker->wake();
}

void Application::requestMain(int kind) {
  MainIntent intent;
  intent.kind = kind;
  intent.slot = 0;
  postMainIntent(std::move(intent));
}

// ---- Root commands ----

void Application::describeCommands(CommandSet<Application, void>& set) {
  set.add("revealConfigDir", [](Application& a) { a.revealConfigDir(); });
  set.add("undo", [](Application& a) { a.undo(); });
  set.add("redo", [](Application& a) { a.redo(); });
  set.add("checkForUpdates", [](Application& a) { a.checkForUpdates(); });
  set.add("quit", [](Application& a) { a.quit(); });
}

void Application::revealConfigDir() {
  const std::string folder = dirs::configDir();
  files::createFolders(folder);
  revealFolder(folder);
}

void Application::undo() { history->undo(tree_); }
void Application::redo() { history->redo(tree_); }
void Application::checkForUpdates() { requestMain(MainIntent::checkUpdates); }

void Application::quit() {
  if (quitting.load()) return;
  std::cout << "ovrak: quit commanded" << std::endl;
  requestMain(MainIntent::quit);
  quitting.exchange(true);
}

// ---- Protocol host ----

// A protocol's edit is undone like the interface's own.
int Application::applyEdit(const UiEdit& edit) { return applyThroughFilters(edit, !suppressUndo, 0); }

std::int64_t Application::selectionSignature() {
  static const Path kindPath = paths::parse("ui/selectionKind");
  static const Path indexPath = paths::parse("ui/selectionIndex");
  static const Path spanPath = paths::parse("ui/selectionSpan");
  const auto rounded = [](float v) { return static_cast<std::int64_t>(std::lround(v)); };
  const std::int64_t kind = rounded(readFloat(tree_, kindPath, 5.f));
  const std::int64_t index = rounded(readFloat(tree_, indexPath, 0.f));
  std::int64_t s = kind * 1000 + index;
  if (kind == 0 && index >= 0 && index < schema::kGeneratorSlots) {
    if (const Property* g = tree_.findProp(schema::generationPath(static_cast<int>(index))))
      s = s * 1000003 + rounded(g->fval);
  } else if (kind == 4) {
    s = s * 31 + rounded(readFloat(tree_, spanPath, 1.f));
    if (index >= 0 && index < 6272) {
      const Path gen = schema::effectSlotKeyPath(static_cast<int>(index / 8), static_cast<int>(index % 8),
                                                 keys::generation());
      if (const Property* g = tree_.findProp(gen)) s = s * 1000003 + rounded(g->fval);
    }
  }
  return s;
}

bool Application::isDriven(PathView path) {
  const Property* p = tree_.findProp(path);
  if (!p) return false;
  for (PathId b : p->binds)
    if (b) return true;
  return false;
}

void Application::revealFolder(std::string_view folder) {
  // Twice forked so that the browser's launcher never becomes our zombie.
  const std::string text(folder);
  pid_t child = ::fork();
  if (child == 0) {
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(text.c_str()), nullptr};
    pid_t grandchild = 0;
    ::posix_spawnp(&grandchild, "xdg-open", nullptr, nullptr, argv, environ);
    ::_exit(0);
  }
  if (child > 0) ::waitpid(child, nullptr, 0);
}

}  // namespace ovrak
