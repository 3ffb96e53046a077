#include "ovrak/Services.h"

#include <algorithm>

#include "ovrak/EntityParts.h"
#include "ovrak/ProtocolPhases.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/Store.h"

namespace ovrak {

const std::array<const char*, kPhaseCount>& phaseNames() {
  static const std::array<const char*, kPhaseCount> names = {
      "loaders", "engine events", "inputs", "edits",   "commands", "structure", "logic", "pre publish",
      "mirrors", "outputs",       "settle", "publish", "stores",   "answer",    "tail"};
  return names;
}

// ---- Service ----

void Service::addEditFilter(std::function<bool(PathView)> test,
                            std::function<EditVerdict(StateTree&, const UiEdit&)> filter) {
  if (editFilters) editFilters->push_back({std::move(test), std::move(filter)});
}

// ---- ServiceRegistry ----

bool ServiceRegistry::registerAll(std::vector<ServiceSpec>&& specsIn, const ServiceWiring& wiring, std::string* error) {
  std::vector<ServiceSpec> specs = std::move(specsIn);
  specsIn.clear();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const ServiceSpec& s = specs[i];
    std::string message;
    auto before = [&](const std::string& name) {
      return std::any_of(specs.begin(), specs.begin() + std::ptrdiff_t(i),
                         [&](const ServiceSpec& o) { return o.name == name; });
    };
    if (!s.factory)
      message = "service '" + s.name + "' has no factory";
    else if (before(s.name))
      message = "service '" + s.name + "' registered twice";
    else if (!s.parent.empty() && !before(s.parent))
      message = "service '" + s.name + "' names parent '" + s.parent + "', which is not registered before it";
    if (!message.empty()) {
      if (error) *error = std::move(message);
      return false;
    }
  }
  for (ServiceSpec& s : specs) {
    ServiceWiring w = wiring;
    w.parentService = nullptr;
    if (!s.parent.empty())
      for (const auto& created : services)
        if (created->name == s.parent) {
          w.parentService = created.get();
          break;
        }
    std::unique_ptr<Service> service;
    s.factory(service, w);
    Service* svc = service.get();
    svc->name = s.name;
    svc->declare = s.declare;
    svc->factory = s.factory;
    svc->phases = s.phases;
    svc->parent = s.parent;
    svc->ownedPaths = std::move(s.ownedPaths);
    svc->pathsFn = s.pathsFn;
    svc->ownedKeys = std::move(s.ownedKeys);
    svc->rulePaths0 = std::move(s.rulePaths0);
    svc->rulePaths1 = std::move(s.rulePaths1);
    for (int p = 0; p < kPhaseCount; ++p)
      if (s.phases & phaseBit(p)) phaseLists[std::size_t(p)].push_back(svc);
    services.push_back(std::move(service));
  }
  return true;
}

void ServiceRegistry::declareAll(StateTree& tree, const std::vector<ServiceSpec>& specs) {
  for (const ServiceSpec& s : specs)
    if (s.declare) s.declare(tree);
}

void ServiceRegistry::configureHub(StoreHub& hub) {
  for (const auto& svc : services) {
    for (const std::string& text : svc->ownedPaths) hub.addOwnedPath(paths::parse(text));
    for (const std::string& key : svc->ownedKeys) hub.addOwnedPath(Path{Seg(keys::intern(key))});
    if (svc->pathsFn) hub.addSerializer(StoreHub::Serializer(svc->pathsFn));
    for (const std::string& text : svc->rulePaths0) {
      hub.rules.set(paths::parse(text), 0);
      hub.dropSnapshot();
    }
    for (const std::string& text : svc->rulePaths1) {
      hub.rules.set(paths::parse(text), 1);
      hub.dropSnapshot();
    }
  }
}

void ServiceRegistry::attachStores(StoreHub& hub) {
  configureHub(hub);
  for (const auto& svc : services) svc->attachStores(hub);
}

void ServiceRegistry::bootAll(const ServiceBootCtx& ctx) {
  for (const auto& svc : services) svc->boot(ctx);
  if (!ctx.tree) return;
  for (const auto& svc : services)
    for (const Service::ServedSet& served : svc->commandSets) served.set->publish(*ctx.tree, ctx.commands);
}

void ServiceRegistry::adoptShow(const nlohmann::json& show, StateTree& tree) {
  for (const auto& svc : services) svc->adoptShow(show, tree);
}

void ServiceRegistry::runList(int phase, ServiceCtx& ctx) {
  for (Service* svc : phaseLists[std::size_t(phase)]) svc->onPhase(phase, ctx);
}

void ServiceRegistry::runPhase(int phase, ServiceCtx& ctx) {
  if (phase < 0 || phase >= kPhaseCount) return;
  switch (phase) {
    case phaseInputs:
      if (protocols) protocols->tickInputs();
      runList(phase, ctx);
      break;
    case phaseCommands:
      for (const auto& svc : services) {
        for (const Service::ServedSet& served : svc->commandSets) served.run(ctx);
        if (svc->phases & phaseBit(phaseCommands)) svc->onPhase(phaseCommands, ctx);
      }
      if (protocols) protocols->runCommands(ctx.commands);
      break;
    case phaseLogic:
      if (logicParts && ctx.tree) logicParts->tickAll(*ctx.tree, ctx.now, ctx.dt);
      runList(phase, ctx);
      break;
    case phaseOutputs:
      if (protocols) protocols->tickOutputs();
      runList(phase, ctx);
      break;
    case phaseSettle:
      runList(phase, ctx);
      if (ctx.commands) ctx.commands->settle();
      break;
    default:
      runList(phase, ctx);
      break;
  }
}

void ServiceRegistry::publishViews(ViewTable& views, const StateTree& tree) {
  if (logicParts) logicParts->publishViews(views);
  for (const auto& svc : services) svc->publishViews(views, tree);
}

void ServiceRegistry::shutdownAll() {
  for (auto it = services.rbegin(); it != services.rend(); ++it) (*it)->shutdown();
}

std::vector<KeyId> ServiceRegistry::collectKeysA(const std::vector<ServiceSpec>& specs) {
  std::vector<KeyId> out;
  for (const ServiceSpec& s : specs)
    for (const std::string& key : s.ownedKeys) {
      const KeyId id = keys::intern(key);
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
  return out;
}

}  // namespace ovrak
