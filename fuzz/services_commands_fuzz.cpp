// Deck, effect, output and selection commands with raw arguments on a full
// tree, one tick each, driven by the input bytes; a JSON text after a NUL
// byte goes on the shared clipboard under every kind before the pastes. After
// every tick a deck is live, open sides are packed with a pick on a layer,
// the selection names something that exists, and swap serials only grow.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrak/Clipboard.h"
#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Selection.h"
#include "ovrak/Services.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/services/Deck.h"
#include "ovrak/services/LayerEdits.h"
#include "ovrak/services/SelectionNav.h"
#include "ovrak/services/SlotClipboard.h"
#include "ovrak/services/SwapLog.h"

namespace {

struct FuzzCommand {
  const char* set;
  const char* name;
};

constexpr FuzzCommand kFuzzCommands[] = {
    {"compositor/commands", "layerAdd"},      {"compositor/commands", "layerRemove"},
    {"compositor/commands", "layerShift"},    {"compositor/commands", "contentSwap"},
    {"compositor/commands", "slotClear"},     {"compositor/commands", "slotReload"},
    {"compositor/commands", "slotCopy"},      {"compositor/commands", "slotPaste"},
    {"compositor/commands", "deckSolo"},      {"compositor/commands", "fxCopy"},
    {"compositor/commands", "fxPaste"},       {"compositor/commands", "fxClear"},
    {"effects/commands", "effectSlotAdd"},    {"effects/commands", "effectSlotRemove"},
    {"effects/commands", "effectClear"},      {"effects/commands", "effectMove"},
    {"effects/commands", "effectCopy"},       {"effects/commands", "effectCut"},
    {"effects/commands", "effectPaste"},      {"effects/commands", "effectPasteAll"},
    {"effects/commands", "effectDuplicate"},  {"effects/commands", "effectLoad"},
    {"outputs/commands", "outputAdd"},        {"outputs/commands", "outputRemove"},
    {"outputs/commands", "outputDeckOverride"}, {"ui/select/commands", "left"},
    {"ui/select/commands", "right"},          {"ui/select/commands", "up"},
    {"ui/select/commands", "down"},           {"ui/select/commands", "in"},
    {"ui/select/commands", "out"},
};

constexpr const char* kFuzzArgs[] = {
    "compositor/commands/layerDeck",   "compositor/commands/layerBank",    "compositor/commands/layerSlot",
    "compositor/commands/layerTo",     "compositor/commands/contentSwapA", "compositor/commands/contentSwapB",
    "compositor/commands/clearSlot",   "compositor/commands/reloadSlot",   "compositor/commands/clipSlot",
    "compositor/commands/soloDeck",    "compositor/commands/soloLayer",    "compositor/commands/fxDeck",
    "compositor/commands/fxBank",      "compositor/commands/fxLayer",      "compositor/commands/fxSlot",
    "effects/commands/effectStack",    "effects/commands/effectAt",        "effects/commands/effectFrom",
    "effects/commands/effectCount",    "effects/commands/effectToStack",   "effects/commands/effectToPos",
    "effects/commands/effectInsert",   "outputs/commands/removeOutput",    "outputs/commands/overrideOutput",
    "outputs/commands/overrideDeck",   "ui/selectionKind",                 "ui/selectionIndex",
    "compositor/decks/1/live",         "compositor/decks/0/preview/pick",  "compositor/activeDeck",
};

struct FuzzServices {
  ovrak::EventBus bus;
  ovrak::EditFilterList filters;
  std::array<ovrak::SlotMirror, 512> mirrors{};
  ovrak::History history;
  ovrak::Clipboard clipboard;
  ovrak::ServiceRegistry registry;
  ovrak::StateTree tree;
  ovrak::CommandRegistry commands;

  FuzzServices() {
    std::vector<ovrak::ServiceSpec> specs = ovrak::serviceCatalog();
    ovrak::installServiceFactories(specs);
    ovrak::ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    w.slotMirrors = &mirrors;
    w.history = &history;
    w.clipboard = &clipboard;
    registry.registerAll(std::vector<ovrak::ServiceSpec>(specs), w, nullptr);
    ovrak::schema::declareCompositor(tree);
    ovrak::schema::declareSwapOps(tree);
    ovrak::schema::declareOutputs(tree);
    ovrak::schema::declareUiLayout(tree);
    for (int d : {0, 2}) {
      tree.ensureProp(ovrak::paths::parse("compositor/decks/" + std::to_string(d) + "/live"), ovrak::PropType::Bool);
      tree.setFloat(ovrak::paths::parse("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
      ovrak::schema::declareDeck(tree, d, 4);
      ovrak::schema::declarePick(tree, d, 4);
    }
    for (int t : {0, 1, 2, 3 * 128, 768}) {
      tree.setFloat(ovrak::schema::effectCountPath(t), 3.f);
      for (int i = 0; i < 3; ++i) ovrak::schema::declareEffectSlot(tree, t * 8 + i);
    }
    ovrak::ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
  }

  void tick() {
    ovrak::ServiceCtx ctx{&tree, &bus, 0.0, 0.016f, &commands};
    for (int phase : {ovrak::phaseCommands, ovrak::phaseStructure, ovrak::phasePrePublish})
      registry.runPhase(phase, ctx);
    history.tick(tree, 0, 0.0);
  }
};

void fuzzCheck(bool ok) {
  if (!ok) __builtin_trap();
}

void fuzzInvariants(const ovrak::StateTree& tree, int& lastSerial) {
  using namespace ovrak;
  int live = 0, withLayers = 0;
  for (int d = 0; d < 8; ++d) {
    if (!schema::isDeckLive(tree, d)) continue;
    ++live;
    withLayers += schema::deckHasLayers(tree, d) ? 1 : 0;
    for (int side = 0; side < 2; ++side) {
      if (!schema::hasSide(tree, d, side)) continue;
      const schema::LayerOrder order = schema::layerOrder(tree, d, side);
      fuzzCheck(order.count > 0 && order.packed);
      const Property* pick = tree.findProp(deck::keyPath(deck::sidePath(d, side), keys::pick()));
      if (!pick) continue;
      const int p = schema::roundedValue(pick->fval);
      fuzzCheck(p >= 0 && p < 16 && order.occupied[static_cast<std::size_t>(p)]);
    }
  }
  fuzzCheck(live >= 1);
  if (withLayers > 0) {
    const Selection s = readSelection(tree);
    if (s.kind != 4) fuzzCheck(deck::resolveSelection(tree, s.kind, s.index).exists);
  }
  const int serial = deck::SwapLog::read(tree).head;
  fuzzCheck(serial >= lastSerial);
  lastSerial = serial;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrak;
  static std::ostringstream quiet;
  static bool muted = [] {
    std::cout.rdbuf(quiet.rdbuf());
    std::cerr.rdbuf(quiet.rdbuf());
    return true;
  }();
  (void)muted;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view steps = bytes.substr(0, nul);
  const nlohmann::json payload = nul == std::string_view::npos
                                     ? nlohmann::json()
                                     : nlohmann::json::parse(bytes.substr(nul + 1), nullptr, false);

  FuzzServices rig;
  rig.tick();
  int lastSerial = 0;
  fuzzInvariants(rig.tree, lastSerial);
  constexpr std::size_t nCommands = sizeof(kFuzzCommands) / sizeof(kFuzzCommands[0]);
  constexpr std::size_t nArgs = sizeof(kFuzzArgs) / sizeof(kFuzzArgs[0]);
  int kind = 1;
  for (std::size_t i = 0; i + 2 < steps.size() && i < 600; i += 3) {
    const auto a = static_cast<std::uint8_t>(steps[i]);
    const auto b = static_cast<std::int8_t>(steps[i + 1]);
    const auto c = static_cast<std::uint8_t>(steps[i + 2]);
    if (a & 0x80) {
      // Argument and state writes: raw values, out of range included.
      const float v = (c & 1) ? static_cast<float>(b) : static_cast<float>(b) * 9.f;
      const Path p = paths::parse(kFuzzArgs[(a & 0x7f) % nArgs]);
      if (rig.tree.findProp(p)) rig.tree.setFloat(p, v);
      continue;
    }
    if (!payload.is_discarded() && !payload.is_null() && (c & 0x40)) {
      nlohmann::json copy = payload;
      std::string label = "fuzz";
      rig.clipboard.put(kind, label, copy, b);
      kind = kind % 7 + 1;
    }
    const FuzzCommand& cmd = kFuzzCommands[a % nCommands];
    rig.tree.fire(paths::parse(std::string(cmd.set) + "/" + cmd.name));
    rig.tick();
    fuzzInvariants(rig.tree, lastSerial);
    if (c & 0x20) {
      const bool undo = (c & 0x10) != 0;
      (void)(undo ? rig.history.undo(rig.tree) : rig.history.redo(rig.tree));
      rig.tick();
      fuzzInvariants(rig.tree, lastSerial);
    }
    quiet.str({});
  }
  // The payload readers on their own, under every kind.
  if (!payload.is_discarded()) {
    for (int k = 1; k <= 7; ++k) {
      Clipboard board;
      nlohmann::json copy = payload;
      std::string label = "fuzz";
      board.put(k, label, copy, 1);
      (void)deck::slotPaste(rig.tree, 0, board);
      (void)deck::slotPaste(rig.tree, 1, board);
      (void)deck::fxPaste(rig.tree, deck::fxRackRef(0, 0, 0), -1, board);
      (void)deck::fxPaste(rig.tree, deck::fxRackRef(0, 0, -1), 1, board);
      deck::mirrorClipboard(rig.tree, board);
    }
  }
  quiet.str({});
  return 0;
}
