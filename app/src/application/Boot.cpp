// Boot: services, stores, the declared tree, the restored "tree.json", the
// first-run and version decisions, then the first engine state and the
// remote servers. Main thread, before the workers start.
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/Dirs.h"
#include "ovrak/Entities.h"
#include "ovrak/Events.h"
#include "ovrak/History.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"
#include "ovrak/app/GeneratorsService.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/EngineFilter.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/services/Deck.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/schema/TreeUpgrades.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/schema/Workbench.h"
#include "ovrak/ui/Notepad.h"
#include "CommandSets.h"

namespace ovrak {
namespace {

const Path& lastRunVersionPath() {
  static const Path p{keys::settings(), Seg(keys::intern("lastRunVersion"))};
  return p;
}

StateTree& bootTreeOf(Application& app) { return app.tree(); }

const nlohmann::json* childNamed(const nlohmann::json& node, std::string_view name) {
  if (!node.is_object()) return nullptr;
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return nullptr;
  for (const nlohmann::json& c : *children) {
    if (!c.is_object()) continue;
    auto n = c.find("name");
    if (n != c.end() && n->is_string() && n->get_ref<const std::string&>() == name) return &c;
  }
  return nullptr;
}

void declareCoreSections(const Application& app, StateTree& tree, const std::string& configFolder) {
  schema::declareEngineSettings(tree);
  schema::declareAppSettings(tree, configFolder, Application::kVersion);
  schema::declareOutputs(tree);
  schema::declareUiLayout(tree);
  schema::declareMacroPad(tree);
  schema::declareCompositor(tree);
  schema::declareTempo(tree);
  schema::declareProjectOverride(tree);
  schema::declareSwapOps(tree);
  schema::declareHistoryReadouts(tree);
  schema::declareWorkbench(tree);
  protocols::ProtocolSet::describeTree(tree, protocols::registry());
  schema::declareActiveShow(tree);
  {
    CommandSet<Application, void> project(Path{keys::project(), keys::commands()}, [](CommandSet<Application, void>& s) {
      schema::describeProjectCommands(s, &bootTreeOf);
    });
    project.declare(tree);
    CommandSet<Application, void> root(Path{keys::commands()}, &Application::describeCommands);
    root.declare(tree);
    CommandSet<Application, void> tempo(paths::tempoCommands(), [](CommandSet<Application, void>& s) {
      schema::describeTempoCommands(s, &bootTreeOf);
    });
    tempo.declare(tree);
  }
  (void)app;
  tree.version += 1;
  tree.root.version = tree.version;
  tree.root.syncStamp = kSyncAgain;
}

}  // namespace

void Application::declareTree(StateTree& tree) const {
  declareCoreSections(*this, tree, stores.rootPath());
  ServiceRegistry::declareAll(tree, serviceSpecs);
  if (entities) {
    entities->declareAll(tree);
    std::vector<schema::FocusWindow> windows;
    for (const FeaturePanel& panel : entities->collectPanels()) windows.push_back({panel.id, panel.id});
    schema::declareUiFocus(tree, windows);
  }
}

bool Application::onRestoredDocument(const nlohmann::json& doc) {
  services.adoptShow(doc, tree_);
  const nlohmann::json* root = doc.is_object() && doc.contains("root") ? &doc["root"] : nullptr;
  const nlohmann::json* compositor = root ? childNamed(*root, "compositor") : nullptr;
  return compositor && childNamed(*compositor, "decks");
}

std::string Application::readLastRunVersion() const {
  const Property* p = tree_.findProp(lastRunVersionPath());
  return p ? p->sval : std::string();
}

bool Application::boot(double bootNow) {
  now_ = bootNow;
  ServiceWiring wiring;
  wiring.bus = &bus;
  wiring.editFilters = &editFilters;
  wiring.slotMirrors = slotMirrors.get();
  wiring.history = history.get();
  wiring.clipboard = clipboard.get();
  wiring.mainRequest = [this](int slot, const schema::OutputConfig& c) {
    MainIntent intent;
    intent.kind = MainIntent::applyOutput;
    intent.slot = slot;
    intent.config = {c.kind, c.tap, c.display, c.mode, c.vsync, c.scaling, c.filter, c.pacing, c.serverName};
    postMainIntent(std::move(intent));
  };
  wiring.sinkAvailable = [](int kind) { return outputKindSupported(kind); };
  wiring.generators = generators;
  wiring.showStore = &showStore;
  wiring.cardHooks = &cardHooks;
  wiring.cardThumbs = static_cast<CardThumbs*>(cardThumbExchange);

  serviceSpecs = serviceCatalog();
  installServiceFactories(serviceSpecs);
  installCardsService(serviceSpecs);
  installNotepad(serviceSpecs);
  installGeneratorsService(serviceSpecs);
  wholeCopyKeys = ServiceRegistry::collectKeysA(serviceSpecs);
  EngineTreeFilter::addOnce(wholeCopyKeys, keys::history().key);
  interfaceAnswer.setWholeCopyKeys(ServiceRegistry::collectKeysA(serviceSpecs));
  engineKeys = schema::engineTreeFilter(ServiceRegistry::collectKeysA(serviceSpecs), {});

  std::string error;
  if (!services.registerAll(std::vector<ServiceSpec>(serviceSpecs), wiring, &error)) {
    std::cerr << "ovrak: " << error << std::endl;
    return false;
  }
  services.protocols = protocols.get();

  bus.subscribe<ShowSwitched>([this](const ShowSwitched&) {
    schema::setProjectOverride(tree_, -1, -1.f);
    history->clear();
  });

  stores.writer.setBackground(true);
  stores.add(treeStore, "");
  stores.add(showStore, "shows");
  protocols->attachStores(stores);
  services.attachStores(stores);
  stores.addOwnedPath(Path{keys::engine(), keys::swapOps()});
  stores.addOwnedPath(Path{keys::project(), keys::override()});
  stores.addOwnedPath(Path{keys::history()});
  for (auto& [path, flag] : schema::projectPersistRules()) {
    stores.rules.set(path, static_cast<std::uint8_t>(flag));
    stores.dropSnapshot();
  }
  if (entities) entities->wireStores(stores);
  makeLogicParts();
  services.logicParts = logicParts.get();

  declareTree(tree_);
  schemaDefaults = std::make_shared<const StateTree>(tree_);

  // The stored tree is upgraded before it is merged: the project-wide
  // resolution moves onto the decks and outputs that followed it.
  bool heldDecks = false;
  schema::ProjectSize projectSize;
  treeStore.upgradeHook = [&projectSize](nlohmann::json& doc) {
    projectSize = schema::takeProjectSize(doc);
    bool changed = schema::applyProjectSize(doc, projectSize);
    changed = schema::upgradeLibraryFilter(doc) || changed;
    changed = schema::upgradeTempoSource(doc) || changed;
    return changed || projectSize.found;
  };
  const bool restored =
      treeStore.restore(tree_, [&](const nlohmann::json& doc) { heldDecks = onRestoredDocument(doc); });
  treeStore.upgradeHook = nullptr;
  if (projectSize.found) {
    std::cout << "Migrated the project resolution " << projectSize.width << "x" << projectSize.height
              << " onto the decks and outputs that followed it" << std::endl;
    showStore.migrateShow([projectSize](nlohmann::json& doc) { return schema::applyProjectSize(doc, projectSize); });
  }

  showStore.upgradeHook = [](nlohmann::json& doc) { return schema::applyProjectSize(doc, schema::ProjectSize{}); };
  showStore.adoptHook = [this](const nlohmann::json& doc, StateTree& tree) { services.adoptShow(doc, tree); };
  showStore.freshTreeHook = [this](StateTree& tree) { declareTree(tree); };
  showStore.firstRunHook = [this](StateTree& tree) {
    if (!firstRunSeed) return;
    seedFirstRun(tree, false);
    makeSampleSurface();
  };

  if (firstRunSeed) {
    if (!restored) {
      seedFirstRun(tree_, true);
    } else if (!heldDecks && showStore.listSetFiles().empty()) {
      std::cout << "No show file left \xE2\x80\x94 the Default show is made again from the first-run picture"
                << std::endl;
      seedFirstRun(tree_, false);
    }
  }

  const std::string previous = readLastRunVersion();
  tree_.ensureProp(lastRunVersionPath(), PropType::Text);
  tree_.setText(lastRunVersionPath(), kVersion);

  if (!showOption.empty()) {
    const std::string found = showStore.resolveShow(showOption);
    if (!found.empty()) {
      tree_.setText(schema::activeShowPath(), found);
      std::cout << "show: " << found << " (--show)" << std::endl;
    } else {
      std::cerr << "ovrak: --show '" << showOption << "': no such show \xE2\x80\x94 booting the active show"
                << std::endl;
    }
  }
  const bool activeOpened = showStore.openActive(tree_);

  if (!restored) {
    treeStore.saveNow(tree_);
  } else {
    if (firstRunSeed && previous != kVersion) {
      tree_.setText(schema::workspacePath(), "Start");
      std::cout << "First start of " << kVersion;
      if (!previous.empty()) std::cout << " (after " << previous << ")";
      std::cout << " \xE2\x80\x94 opening the Start workspace" << std::endl;
    }
    if (activeOpened || treeStore.upgraded || previous != kVersion) treeStore.saveNow(tree_);
  }

  protocols->startAll();

  ServiceBootCtx bootCtx{&tree_, &commandRegistry};
  services.bootAll(bootCtx);
  tree_.markAll();
  if (logicParts) logicParts->startAll(tree_, now_);

  commandRegistry.attach(tree_);
  projectCommands.publish(tree_, &commandRegistry);
  rootCommands.publish(tree_, &commandRegistry);
  tempoCommands.publish(tree_, &commandRegistry);
  protocols->publishCommands(commandRegistry);

  makeSampleSurface();

  StateTree first = buildEngineTree();
  if (engine) engineStatePool.put(engine->postSnapshot(std::move(first)));
  else engineStatePool.put(std::move(first));
  lastEngineVersion = engineVersionOf(tree_);

  applyRemoteAccess();
  return true;
}

}  // namespace ovrak
