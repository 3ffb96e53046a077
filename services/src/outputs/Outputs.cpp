#include "ovrak/services/Outputs.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/schema/Sections.h"

namespace ovrak {

namespace {

constexpr int kOutputSlots = 8;

const Seg& deckOverrideKey() {
  static const Seg k{keys::intern("deckOverride")};
  return k;
}

const Path& outputsCommandsPath() {
  static const Path p = paths::parse("outputs/commands");
  return p;
}

const Path& outputsSectionPath() {
  static const Path p{keys::outputs()};
  return p;
}

bool offOrWindowOnly(int kind) { return kind == 0 || kind == 1; }

bool outputIsLive(const StateTree& tree, int o) {
  const Property* live = tree.findProp(schema::outputKeyPath(o, keys::live()));
  if (!live) return o == 0;
  return live->fval >= 0.5f;
}

class Outputs : public Service {
 public:
  explicit Outputs(const ServiceWiring& wiring)
      : Service(wiring),
        commands(outputsCommandsPath(), &Outputs::describe),
        mainRequest(wiring.mainRequest),
        sinkAvailable(wiring.sinkAvailable ? wiring.sinkAvailable : &offOrWindowOnly) {
    serve(commands);
    if (bus)
      bus->subscribe<ShowSwitched>([this](const ShowSwitched&) {
        if (!tree) return;
        for (int o = 0; o < kOutputSlots; ++o) setDeckOverride(*tree, o, -1);
      });
  }

  static void describe(CommandSet<Outputs, ServiceCtx>& set) {
    const TextArg added = set.addTextArg("addedOutput");
    const IntArg remove = set.addIntArg("removeOutput", 0, 7, 0);
    const IntArg overrideOutput = set.addIntArg("overrideOutput", 0, 7, 0);
    const IntArg overrideDeck = set.addIntArg("overrideDeck", -1, 7, -1);
    set.addWithArgs("outputAdd", {}, [added](Outputs&, ServiceCtx& ctx, const FireArgs&) {
      added.set(*ctx.tree, std::to_string(addOutput(*ctx.tree)));
    });
    set.addWithArgs("outputRemove", {remove.path}, [remove](Outputs&, ServiceCtx& ctx, const FireArgs& args) {
      removeLiveOutput(*ctx.tree, remove.fromFire(args));
    });
    set.add("outputDeckOverride", [overrideOutput, overrideDeck](Outputs&, ServiceCtx& ctx) {
      setDeckOverride(*ctx.tree, overrideOutput.get(*ctx.tree), overrideDeck.get(*ctx.tree));
    });
  }

  void boot(const ServiceBootCtx& ctx) override { tree = ctx.tree; }

  void onPhase(int phase, ServiceCtx& ctx) override {
    if (phase != phasePrePublish || !ctx.tree) return;
    // Every setting read below lives under "outputs": an unchanged version means unchanged records.
    const StateNode* section = ctx.tree->findNode(outputsSectionPath());
    const std::uint64_t version = section ? section->version : 0;
    if (seenTree == ctx.tree && seenVersion == version && version != 0) return;
    seenTree = ctx.tree;
    seenVersion = version;
    configs = schema::outputConfigs(*ctx.tree, sinkAvailable);
    // The cache compares in place; the list is only built when a slot moved.
    bool any = false;
    for (int o = 0; o < kOutputSlots && !any; ++o) {
      const auto& e = lastApplied.entries[static_cast<std::size_t>(o)];
      any = !e.valid || !(e.config == configs[static_cast<std::size_t>(o)]);
    }
    if (!any) return;
    for (const schema::OutputChange& c : schema::outputChanges(configs, lastApplied))
      if (mainRequest) mainRequest(c.slot, c.config);
  }

  CommandSet<Outputs, ServiceCtx> commands;
  std::function<void(int, const schema::OutputConfig&)> mainRequest;
  schema::OutputKindSupported sinkAvailable;
  schema::OutputConfigCache lastApplied;
  std::array<schema::OutputConfig, kOutputSlots> configs;
  StateTree* tree = nullptr;
  const StateTree* seenTree = nullptr;
  std::uint64_t seenVersion = 0;
};

}  // namespace

int liveOutputCount(const StateTree& tree) {
  int n = 0;
  for (int o = 0; o < kOutputSlots; ++o) n += outputIsLive(tree, o) ? 1 : 0;
  return n;
}

int addOutput(StateTree& tree) {
  for (int o = 0; o < kOutputSlots; ++o) {
    if (outputIsLive(tree, o)) continue;
    PropRef::at(tree, schema::outputKeyPath(o, keys::live()), PropType::Bool);
    tree.setFloat(schema::outputKeyPath(o, keys::live()), 1.f);
    std::cout << "Output " << o + 1 << " added" << std::endl;
    return o;
  }
  std::cerr << "Output add refused: all " << kOutputSlots << " outputs are live" << std::endl;
  return -1;
}

bool removeLiveOutput(StateTree& tree, int o) {
  if (o >= 0 && o < kOutputSlots && outputIsLive(tree, o)) {
    if (liveOutputCount(tree) > 1) {
      PropRef::at(tree, schema::outputKeyPath(o, keys::live()), PropType::Bool);
      tree.setFloat(schema::outputKeyPath(o, keys::live()), 0.f);
      tree.setFloat(schema::outputKeyPath(o, keys::kind()), 0.f);
      std::cout << "Output " << o + 1 << " removed" << std::endl;
      return true;
    }
    std::cerr << "Output remove refused: output " << o + 1 << " is the last output" << std::endl;
    return false;
  }
  std::cerr << "Output remove ignored: output " << o + 1 << " is not live" << std::endl;
  return false;
}

bool setDeckOverride(StateTree& tree, int o, int deck) {
  if (o < 0 || o >= kOutputSlots) return false;
  const Path& at = schema::outputKeyPath(o, deckOverrideKey());
  const Property* p = tree.findProp(at);
  if (!p) return false;
  deck = std::clamp(deck, -1, 7);
  if (std::isfinite(p->fval) && deck == static_cast<int>(std::lround(p->fval))) return false;
  tree.setFloat(at, static_cast<float>(deck));
  if (deck < 0)
    std::cout << "Output " << o + 1 << " deck override cleared" << std::endl;
  else
    std::cout << "Output " << o + 1 << " deck override: deck " << deck + 1 << std::endl;
  return true;
}

void declareOutputsService(StateTree& tree) {
  schema::declareOutputs(tree);
  for (int o = 0; o < kOutputSlots; ++o) {
    PropRef r = PropRef::readout(tree, schema::outputKeyPath(o, deckOverrideKey()), PropType::Int, -1.f, 7.f);
    r->fval = -1.f;
  }
  CommandSet<Outputs, ServiceCtx> declared(outputsCommandsPath(), &Outputs::describe);
  declared.declare(tree);
}

void makeOutputsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring) {
  out = std::make_unique<Outputs>(wiring);
}

}  // namespace ovrak
