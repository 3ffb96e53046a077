#include "ovrak/services/Deck.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "ovrak/Clipboard.h"
#include "ovrak/EventBus.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/services/FxClipboard.h"
#include "ovrak/services/LayerEdits.h"
#include "ovrak/services/ShowAdoption.h"
#include "ovrak/services/SlotClipboard.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/services/SlotParams.h"
#include "ovrak/services/SwapLog.h"
#include "ovrak/services/TreeSwaps.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {

namespace {

struct DeckSlotKeys {
  Seg plugin{keys::intern("plugin")};
  Seg pluginId{keys::intern("pluginId")};
  Seg params{keys::intern("params")};
  Seg ontoBelow{keys::intern("ontoBelow")};
  Seg deck{keys::intern("deck")};
};

const DeckSlotKeys& deckSlotKeys() {
  static const DeckSlotKeys k;
  return k;
}

// A text property of generator slot g, or null.
const Property* deckSlotProp(const StateTree& tree, int g, Seg key) {
  Path p = schema::generatorSlotPath(g);
  p.push_back(key);
  return tree.findProp(p);
}

std::string layerSlotText(int s) {
  std::string t = "deck " + std::to_string((s % 128) / 16 + 1);
  if (s >= 128) t += " preview";
  return t + " layer " + std::to_string(s % 16 + 1);
}

const char* ontoBelowReason(int code) {
  switch (code) {
    case 1: return "No such layer";
    case 2: return "The bottom layer has no layer below it";
    case 3: return "The layer below is already composited onto its own layer below";
    case 4: return "The layer above is already composited onto this one";
    default: return "";
  }
}

const Path& deckCommandsPath() {
  static const Path p{keys::compositor(), keys::commands()};
  return p;
}

const Path& deckSelectCommandsPath() {
  static const Path p = paths::parse("ui/select/commands");
  return p;
}

// A bank-relative generator slot: v below 256 counts within the bank.
int deckBankSlot(int v, int bank) { return v >= 256 ? v : bank * 256 + v; }

}  // namespace

void Deck::describe(CommandSet<Deck, ServiceCtx>& set) {
  const IntArg deck = set.addIntArg("layerDeck", 0, 7, 0);
  const IntArg bank = set.addIntArg("layerBank", 0, 1, 0);
  const IntArg slot = set.addIntArg("layerSlot", 0, 15, 0);
  const IntArg to = set.addIntArg("layerTo", 0, 15, 0);
  const IntArg swapA = set.addIntArg("contentSwapA", 0, 255, 0);
  const IntArg swapB = set.addIntArg("contentSwapB", 0, 255, 0);
  set.addWithArgs("layerAdd", {deck.path, bank.path}, [deck, bank](Deck&, ServiceCtx& ctx, const FireArgs& a) {
    deck::layerAdd(*ctx.tree, deck.fromFire(a), bank.fromFire(a));
  });
  set.addWithArgs("layerRemove", {deck.path, slot.path, bank.path},
                  [deck, slot, bank](Deck& d, ServiceCtx&, const FireArgs& a) {
                    d.layerRemoveCommand(deck.fromFire(a), slot.fromFire(a), bank.fromFire(a));
                  });
  set.addWithArgs("layerShift", {deck.path, slot.path, to.path, bank.path},
                  [deck, slot, to, bank](Deck& d, ServiceCtx&, const FireArgs& a) {
                    d.layerShiftCommand(deck.fromFire(a), slot.fromFire(a), to.fromFire(a), bank.fromFire(a));
                  });
  set.addWithArgs("contentSwap", {swapA.path, swapB.path}, [swapA, swapB](Deck& d, ServiceCtx&, const FireArgs& a) {
    d.contentSwapCommand(swapA.fromFire(a), swapB.fromFire(a));
  });
  const IntArg clear = set.addIntArg("clearSlot", 0, 511, 0);
  set.addWithArgs("slotClear", {clear.path, bank.path}, [clear, bank](Deck&, ServiceCtx& ctx, const FireArgs& a) {
    deck::clearGeneratorSlot(*ctx.tree, deckBankSlot(clear.fromFire(a), bank.fromFire(a)));
  });
  const IntArg reload = set.addIntArg("reloadSlot", 0, 511, 0);
  set.addWithArgs("slotReload", {reload.path, bank.path}, [reload, bank](Deck& d, ServiceCtx&, const FireArgs& a) {
    d.slotReloadCommand(deckBankSlot(reload.fromFire(a), bank.fromFire(a)));
  });
  const IntArg clip = set.addIntArg("clipSlot", 0, 511, 0);
  set.addWithArgs("slotCopy", {clip.path}, [clip](Deck& d, ServiceCtx& ctx, const FireArgs& a) {
    deck::slotCopy(*ctx.tree, clip.fromFire(a), *d.clipboard).print();
  });
  set.addWithArgs("slotPaste", {clip.path}, [clip](Deck& d, ServiceCtx& ctx, const FireArgs& a) {
    const int g = clip.fromFire(a);
    if (g % 2 == 1 && schema::deckMode(*ctx.tree, (g % 256) / 32) == 2) {
      std::cerr << "Deck: paste refused - " << engine::slotLabel(g)
                << " is a mask of a Grid deck, which has no masks" << std::endl;
      return;
    }
    d.recordUndo(*ctx.tree, schema::generatorSlotPath(g), "paste into " + engine::slotLabel(g));
    const deck::Outcome out = deck::slotPaste(*ctx.tree, g, *d.clipboard);
    out.print();
    if (out.ok) deck::wireSlot(*ctx.tree, g);
  });
  const IntArg soloDeck = set.addIntArg("soloDeck", -1, 7, -1);
  const IntArg soloLayer = set.addIntArg("soloLayer", 0, 15, 0);
  const TextArg soloPlugin = set.addTextArg("soloPlugin");
  const IntArg soloWidth = set.addIntArg("soloWidth", -1, 16384, -1);
  const IntArg soloHeight = set.addIntArg("soloHeight", -1, 16384, -1);
  set.add("deckSolo", [=](Deck&, ServiceCtx& ctx) {
    const StateTree& t = *ctx.tree;
    deck::deckSolo(*ctx.tree, soloDeck.get(t), soloLayer.get(t), soloPlugin.get(t), soloWidth.get(t),
                   soloHeight.get(t));
  });
  const IntArg fxDeck = set.addIntArg("fxDeck", 0, 7, 0);
  const IntArg fxBank = set.addIntArg("fxBank", 0, 1, 0);
  const IntArg fxLayer = set.addIntArg("fxLayer", -1, 255, -1);
  const IntArg fxSlot = set.addIntArg("fxSlot", -1, 3, -1);
  const std::vector<Path> fxArgs{fxDeck.path, fxBank.path, fxLayer.path, fxSlot.path};
  auto rackOf = [=](const FireArgs& a) { return deck::fxRackRef(fxDeck.fromFire(a), fxBank.fromFire(a), fxLayer.fromFire(a)); };
  set.addWithArgs("fxCopy", fxArgs, [=](Deck& d, ServiceCtx& ctx, const FireArgs& a) {
    if (!d.clipboard) return;
    deck::fxCopy(*ctx.tree, rackOf(a), fxSlot.fromFire(a), *d.clipboard).print();
  });
  set.addWithArgs("fxPaste", fxArgs, [=](Deck& d, ServiceCtx& ctx, const FireArgs& a) {
    const deck::FxRackRef rack = rackOf(a);
    d.recordUndo(*ctx.tree, deck::fxRackPath(rack), "paste FX");
    static const Clipboard none;
    deck::fxPaste(*ctx.tree, rack, fxSlot.fromFire(a), d.clipboard ? *d.clipboard : none).print();
  });
  set.addWithArgs("fxClear", fxArgs, [=](Deck& d, ServiceCtx& ctx, const FireArgs& a) {
    const deck::FxRackRef rack = rackOf(a);
    const int slot = fxSlot.fromFire(a);
    d.recordUndo(*ctx.tree, deck::fxRackPath(rack), slot < 0 ? "clear FX rack" : "clear FX");
    deck::fxClear(*ctx.tree, rack, slot).print();
  });
}

void Deck::describeSelect(CommandSet<Deck, ServiceCtx>& set) {
  static constexpr std::pair<const char*, deck::NavDir> moves[] = {
      {"left", deck::NavDir::left}, {"right", deck::NavDir::right}, {"up", deck::NavDir::up},
      {"down", deck::NavDir::down}, {"in", deck::NavDir::in},       {"out", deck::NavDir::out}};
  for (const auto& [name, dir] : moves) {
    const deck::NavDir d = dir;
    set.addWithArgs(name, {}, [d](Deck& owner, ServiceCtx&, const FireArgs&) { owner.navQueue.push_back(d); });
  }
}

void Deck::navigate(StateTree& t) {
  if (!t.findProp(schema::uiSelectionKindPath()) || !t.findProp(schema::uiSelectionIndexPath())) {
    navQueue.clear();
    return;
  }
  if (!navQueue.empty()) {
    const int active = deck::activeDeckValue(t, activeDeckBinds);
    deck::applyMoves(t, navQueue.data(), navQueue.size(), active, navMemory);
    navQueue.clear();
  }
  deck::rememberColumn(readSelection(t), navMemory);
}

void Deck::recordUndo(StateTree& t, PathView path, std::string label) {
  if (!history || !t.findNode(path)) return;
  history->recordPaths(t, {Path(path.begin(), path.end())}, std::move(label));
}

void declareDeckService(StateTree& tree) {
  CommandSet<Deck, ServiceCtx> declared(deckCommandsPath(), &Deck::describe);
  declared.declare(tree);
  CommandSet<Deck, ServiceCtx> select(deckSelectCommandsPath(), &Deck::describeSelect);
  select.declare(tree);
  deck::declareSoloReadouts(tree);
  deck::declareClipboardReadouts(tree);
}

void Deck::contentSwapCommand(int a, int b) {
  if (!tree) return;
  const char* reason = nullptr;
  const auto deckOf = [](int s) { return (s % 128) / 16; };
  if (schema::deckMode(*tree, deckOf(a)) == 2 || schema::deckMode(*tree, deckOf(b)) == 2)
    reason = " - a Grid deck's rows keep their settings; its cells do not swap";
  else if ((a < 128) != (b < 128) || (a >= 128 && deckOf(a) != deckOf(b)))
    reason = " crosses a bank \u2014 a card is copied, never swapped";
  if (reason) {
    std::cerr << "Content swap refused: layer " << a << " <-> layer " << b << reason << std::endl;
    return;
  }
  if (!deck::swapContent(*tree, a, b)) return;
  swapLayerMirrors(a, b);
  if (bus) bus->emit(SlotsSwapped{a, b});
  for (int g : {2 * a, 2 * a + 1, 2 * b, 2 * b + 1}) deck::wireSlot(*tree, g);
  const int op = deck::recordContentSwap(*tree, a, b);
  std::cout << "Content swap: layer " << a << " <-> layer " << b << " (op " << op << ")" << std::endl;
}

void Deck::slotReloadCommand(int g) {
  if (!tree) return;
  switch (deck::reloadReach(*tree, g)) {
    case 0:
      std::cerr << "Slot reload ignored: " << engine::slotLabel(g) << " plays nothing a reload can reach"
                << std::endl;
      return;
    case 1: deck::bumpGeneration(*tree, g); return;
    default: {
      Path plugin = schema::generatorSlotPath(g);
      plugin.push_back(deckSlotKeys().plugin);
      const std::string id = tree->findProp(plugin)->sval;
      static const Path filename = paths::parse("generators/commands/reloadFilename");
      static const Path trigger = paths::parse("generators/commands/reloadGenerator");
      tree->ensureProp(filename, PropType::Text);
      tree->setText(filename, id);
      tree->ensureProp(trigger, PropType::Trigger);
      tree->fire(trigger);
    }
  }
}

void Deck::moveSlotMirrors(int a, int b) {
  if (a == b || a < 0 || b < 0 || a > 255 || b > 255) return;
  const int d = a < b ? 1 : -1;
  for (int e = a; e != b; e += d) {
    swapMirrors(2 * e, 2 * (e + d));
    swapMirrors(2 * e + 1, 2 * (e + d) + 1);
    if (bus) bus->emit(SlotsSwapped{e, e + d});
  }
  if (tree)
    for (int e = std::min(a, b); e <= std::max(a, b); ++e) {
      deck::wireSlot(*tree, 2 * e);
      deck::wireSlot(*tree, 2 * e + 1);
    }
}

void Deck::layerRemoveCommand(int d, int slot, int bank) {
  if (!tree || d < 0 || d > 7) return;
  struct Before {
    int side, top, count;
  };
  std::vector<Before> before;
  for (int side : deck::sidesOf(*tree, d, bank)) {
    int top = -1;
    const auto occ = schema::layerOccupancy(*tree, d, side);
    for (int l = 0; l < 16; ++l)
      if (occ[static_cast<std::size_t>(l)]) top = l;
    before.push_back({side, top, schema::layerCount(*tree, d, side)});
  }
  if (!deck::layerRemove(*tree, d, slot, bank)) return;
  for (const Before& b : before) {
    const int base = b.side * 128 + d * 16;
    if (slot < b.top && schema::layerCount(*tree, d, b.side) < b.count) moveSlotMirrors(base + slot, base + b.top);
  }
}

void Deck::layerShiftCommand(int d, int from, int to, int bank) {
  if (!tree || d < 0 || d > 7 || from < 0 || from > 15 || to < 0 || to > 15) return;
  std::vector<int> both;
  for (int side : deck::sidesOf(*tree, d, bank)) {
    const auto occ = schema::layerOccupancy(*tree, d, side);
    if (occ[static_cast<std::size_t>(from)] && occ[static_cast<std::size_t>(to)]) both.push_back(side);
  }
  if (!deck::layerShift(*tree, d, from, to, bank)) return;
  for (int side : both) moveSlotMirrors(side * 128 + d * 16 + from, side * 128 + d * 16 + to);
}

Deck::Deck(const ServiceWiring& wiring)
    : Service(wiring),
      commands(deckCommandsPath(), &Deck::describe),
      selectCommands(deckSelectCommandsPath(), &Deck::describeSelect),
      history(wiring.history),
      clipboard(wiring.clipboard) {
  serve(commands);
  serve(selectCommands);
  if (!clipboard) {
    ownClipboard = std::make_unique<Clipboard>();
    clipboard = ownClipboard.get();
  }
  mirrors = wiring.slotMirrors;
  if (!mirrors) {
    ownMirrors = std::make_unique<MirrorTable>();
    mirrors = ownMirrors.get();
  }

  addEditFilter(
      [](PathView p) {
        int s = 0;
        std::size_t next = 0;
        return schema::parseSlotPath(p, s, next) && next + 1 == p.size() && p[next] == deckSlotKeys().ontoBelow;
      },
      [](StateTree& t, const UiEdit& e) {
        if (e.kind != UiEditKind::setFloat) return EditVerdict::accepted();
        int s = 0;
        std::size_t next = 0;
        schema::parseSlotPath(e.path, s, next);
        const bool turnOn = !(e.value == 0.f);
        const int reason = schema::ontoBelowRefusal(t, s, turnOn);
        if (reason == 0) return EditVerdict::accepted();
        std::cerr << "Onto below refused: " << layerSlotText(s) << " - " << ontoBelowReason(reason) << std::endl;
        return EditVerdict::refused();
      });
  addEditFilter(
      [](PathView p) {
        int s = 0;
        std::size_t next = 0;
        return schema::parseSlotPath(p, s, next) && next + 2 == p.size() && p[next] == keys::mask() &&
               (p[next + 1] == deckSlotKeys().plugin || p[next + 1] == deckSlotKeys().deck);
      },
      [](StateTree& t, const UiEdit& e) {
        int s = 0;
        std::size_t next = 0;
        schema::parseSlotPath(e.path, s, next);
        bool loading = false;
        if (e.kind == UiEditKind::setText) loading = !e.text.empty();
        if (e.kind == UiEditKind::setFloat) loading = e.path.back() == deckSlotKeys().deck && e.value >= 0.f;
        const int deck = (s % 128) / 16;
        if (!loading || schema::deckMode(t, deck) != 2) return EditVerdict::accepted();
        std::cerr << "Mask load refused: deck " << deck + 1 << " is a Grid deck - a Grid deck has no masks"
                  << std::endl;
        return EditVerdict::refused();
      });

  subscribeAll();
}

Deck::~Deck() = default;

void Deck::boot(const ServiceBootCtx& ctx) {
  tree = ctx.tree;
  if (tree) deck::snapshotResWire(*tree, resWire);
}

void Deck::adoptShow(const nlohmann::json& show, StateTree& t) { deck::adoptDecks(show, t); }

void Deck::onPhase(int phase, ServiceCtx& ctx) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  if (phase == phasePrePublish) {
    feedWatch.run(t);
    return;
  }
  if (phase != phaseStructure) return;
  // The repairs read the compositor and the selection: when neither moved and
  // no move is queued, there is nothing to mend.
  static const Path compositor{keys::compositor()};
  static const Path ui{keys::ui()};
  const StateNode* before = t.findNode(compositor);
  const StateNode* uiBefore = t.findNode(ui);
  const bool quiet = before && before->version == upkeepVersion && navQueue.empty() &&
                     (uiBefore ? uiBefore->version : 0) == selectionVersion;
  if (!quiet) {
    deck::syncDecksLive(t);
    deck::packLayers(t);
    deck::repairSelection(t);
    navigate(t);
    deck::followSelection(t, lastSelectionDeck);
    deck::syncPicks(t, upkeep);
    deck::settleContentInput(t, upkeep);
    deck::checkSoloTarget(t);
    const StateNode* after = t.findNode(compositor);
    upkeepVersion = after ? after->version : ~std::uint64_t(0);
    const StateNode* uiAfter = t.findNode(ui);
    selectionVersion = uiAfter ? uiAfter->version : 0;
  }
  deck::watchResWireSettings(t, resWire);
  if (clipboard->generation != clipboardMirrored) {
    clipboardMirrored = clipboard->generation;
    deck::mirrorClipboard(t, *clipboard);
  }
}

void Deck::swapMirrors(int g1, int g2) {
  if (g1 < 0 || g2 < 0 || g1 >= kGeneratorSlots || g2 >= kGeneratorSlots || g1 == g2) return;
  SlotMirror& a = writeMirror(g1);
  SlotMirror& b = writeMirror(g2);
  const std::uint64_t va = a.version, vb = b.version;
  std::swap(a, b);
  a.version = va + 1;
  b.version = vb + 1;
}

void Deck::swapLayerMirrors(int a, int b) {
  if (a < 0 || b < 0 || a > 255 || b > 255 || a == b) return;
  swapMirrors(2 * a, 2 * b);
  swapMirrors(2 * a + 1, 2 * b + 1);
}

void Deck::subscribeAll() {
  if (!bus) return;
  auto inRange = [](int g) { return g >= 0 && g < kGeneratorSlots; };

  bus->subscribe<SlotActivated>([this, inRange](const SlotActivated& e) {
    if (!inRange(e.slot) || !tree || e.solo) return;
    // Another generator was asked for since.
    if (deck::pluginDiffers(*tree, schema::generatorSlotPath(e.slot), e.generator.generatorId)) return;
    SlotMirror& m = writeMirror(e.slot);
    deck::copyActivated(m, e.generator);
    ++m.version;
    const bool reloaded = e.activation == 1;
    const bool kept = !reloaded && deck::paramsBelongToPlugin(*tree, e.slot);
    deck::rebuildParams(*tree, e.slot, m.parameters, reloaded || kept);
    Path idPath = schema::generatorSlotPath(e.slot);
    idPath.push_back(deckSlotKeys().pluginId);
    tree->setText(idPath, m.identifier);
    bus->emit(SlotParamsRebuilt{e.slot, kept, reloaded});
    deck::wireSlot(*tree, e.slot);
  });

  bus->subscribe<ParamsRecalled>([this, inRange](const ParamsRecalled& e) {
    if (tree && inRange(e.slot)) deck::wireSlot(*tree, e.slot);
  });

  bus->subscribe<SlotDeactivated>([this, inRange](const SlotDeactivated& e) {
    if (!inRange(e.slot) || e.solo) return;
    SlotMirror& m = writeMirror(e.slot);
    const std::uint64_t v = m.version;
    m = SlotMirror{};
    m.version = v + 1;
    if (!tree) return;
    const Property* id = deckSlotProp(*tree, e.slot, deckSlotKeys().pluginId);
    if (id && !id->sval.empty()) {
      Path idPath = schema::generatorSlotPath(e.slot);
      idPath.push_back(deckSlotKeys().pluginId);
      tree->setText(idPath, "");
    }
  });

  bus->subscribe<SlotFailed>([this, inRange](const SlotFailed& e) {
    if (!inRange(e.slot)) return;
    if (e.solo) {
      std::cerr << "Solo probe error on " << engine::slotLabel(e.slot) << ": " << e.message << std::endl;
      return;
    }
    SlotMirror& m = writeMirror(e.slot);
    m.error = e.message;
    ++m.version;
    std::cerr << "Generator error on " << engine::slotLabel(e.slot) << ": " << e.message << std::endl;
  });

  // Adopted values: the tree first, then the mirror's parameter of that key.
  auto mirrorParam = [this](PathView path) -> std::pair<SlotMirror*, ParameterInfo*> {
    const int g = deck::slotOfParamPath(path);
    if (g < 0) return {nullptr, nullptr};
    SlotMirror& m = writeMirror(g);
    const std::string& key = keys::nameOf(path.back().key);
    for (ParameterInfo& p : m.parameters)
      if (p.name == key) return {&m, &p};
    return {nullptr, nullptr};
  };
  auto underCompositor = [](const Path& p) { return !p.empty() && p[0] == keys::compositor(); };

  bus->subscribe<ValueAdopted>([this, mirrorParam, underCompositor](const ValueAdopted& e) {
    if (!underCompositor(e.path)) return;
    if (tree) tree->setFloat(e.path, e.value);
    auto [m, p] = mirrorParam(e.path);
    if (!p) return;
    p->value = e.value;
    ++m->version;
  });
  bus->subscribe<TextAdopted>([this, mirrorParam, underCompositor](const TextAdopted& e) {
    if (!underCompositor(e.path)) return;
    if (tree) tree->setText(e.path, e.text);
    auto [m, p] = mirrorParam(e.path);
    if (!p) return;
    p->text = e.text;
    ++m->version;
  });
  bus->subscribe<MetaAdopted>([this, mirrorParam, underCompositor](const MetaAdopted& e) {
    if (!underCompositor(e.path)) return;
    if (tree) {
      if (Property* prop = tree->findProp(e.path)) {
        prop->visible = e.param.visible;
        prop->minValue = e.param.min;
        prop->maxValue = e.param.max;
        prop->optionNames = e.param.options;
        tree->touch(PathView(e.path).first(e.path.size() - 1));
      }
    }
    auto [m, p] = mirrorParam(e.path);
    if (!p) return;
    p->min = e.param.min;
    p->max = e.param.max;
    p->options = e.param.options;
    p->visible = e.param.visible;
    ++m->version;
  });

  bus->subscribe<BanksSwapped>([this](const BanksSwapped& e) {
    if (e.deck < 0 || e.deck > 7) return;
    for (int l = 0; l < 16; ++l) {
      const int main = e.deck * 16 + l, preview = 128 + e.deck * 16 + l;
      swapMirrors(2 * main, 2 * preview);
      swapMirrors(2 * main + 1, 2 * preview + 1);
      bus->emit(SlotsSwapped{main, preview});
    }
    if (tree)
      for (int i = 0; i < 32; ++i) {
        deck::wireSlot(*tree, e.deck * 32 + i);
        deck::wireSlot(*tree, 256 + e.deck * 32 + i);
      }
  });

  bus->subscribe<RowSwapped>([this](const RowSwapped& e) {
    if (e.deck < 0 || e.deck > 7 || e.row < 0 || e.row > 15) return;
    const int c = e.deck * 32 + e.row * 2;
    swapMirrors(c, c + 256);
    if (tree) {
      deck::wireSlot(*tree, c);
      deck::wireSlot(*tree, c + 256);
    }
  });

  bus->subscribe<GeneratorChanged>([this](const GeneratorChanged& e) {
    if (!tree || e.infoOnly) return;
    deck::bumpGenerationsOf(*tree, e.item.kind == 3 ? e.item.path : e.item.name);
  });

  bus->subscribe<ShowSwitched>([this](const ShowSwitched&) {
    if (!tree) return;
    deck::deckSolo(*tree, -1, 0, {}, -1, -1);
    deck::bumpAllGenerations(*tree);
  });
}

void Deck::publishViews(ViewTable& views, const StateTree&) {
  const std::string_view viewName = name.empty() ? std::string_view("deck") : std::string_view(name);
  if (!mirrorsMoved && lastView) {
    views.put<SlotMirrorsView>(viewName, lastView);
    return;
  }
  mirrorsMoved = false;
  bool moved = !lastView;
  for (std::size_t g = 0; g < kGeneratorSlots; ++g) {
    const SlotMirror& m = (*mirrors)[g];
    if (!published[g] || publishedVersion[g] != m.version) {
      published[g] = std::make_shared<const SlotMirror>(m);
      publishedVersion[g] = m.version;
      ++copies_;
      moved = true;
    }
  }
  // An idle tick hands on the view it built before: readers see the same slots.
  if (moved) {
    auto view = std::make_shared<SlotMirrorsView>();
    view->slots = published;
    lastView = std::move(view);
  }
  views.put<SlotMirrorsView>(viewName, lastView);
}

void makeDeckService(std::unique_ptr<Service>& out, const ServiceWiring& wiring) {
  out = std::make_unique<Deck>(wiring);
}

}  // namespace ovrak
