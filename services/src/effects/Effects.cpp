#include "ovrak/services/Effects.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include <nlohmann/json.hpp>

#include "ovrak/Clipboard.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/EventBus.h"
#include "ovrak/History.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/services/EffectEdits.h"
#include "ovrak/services/SlotParams.h"

namespace ovrak {

namespace {

struct EffectsKeys {
  Seg pluginId{keys::intern("pluginId")};
  Seg hostSlices{keys::intern("Host Slices")};
  Seg order{keys::intern("order")};
  Seg result{keys::intern("result")};
  Seg resultOk{keys::intern("resultOk")};
};

const EffectsKeys& effectsKeys() {
  static const EffectsKeys k;
  return k;
}

const Path& effectsResultPath() {
  static const Path p{keys::effects(), effectsKeys().result};
  return p;
}
const Path& effectsResultOkPath() {
  static const Path p{keys::effects(), effectsKeys().resultOk};
  return p;
}
const Path& effectsClipboardCountPath() {
  static const Path p{keys::effects(), keys::clipboard(), keys::count()};
  return p;
}
const Path& effectsCompositorPath() {
  static const Path p{keys::compositor()};
  return p;
}
const Path& effectsCommandsPath() {
  static const Path p{keys::effects(), keys::commands()};
  return p;
}

// The slot node of effect slot s, or null.
StateNode* effectsSlotNode(StateTree& tree, int s) {
  StateNode* slots = tree.findNode(schema::effectSlotsPath(s / 8));
  return slots ? slots->child(keys::index(s % 8)) : nullptr;
}
const StateNode* effectsSlotNode(const StateTree& tree, int s) {
  const StateNode* slots = tree.findNode(schema::effectSlotsPath(s / 8));
  return slots ? slots->child(keys::index(s % 8)) : nullptr;
}

int effectsRoundedCount(const Property* count) {
  if (!count || !std::isfinite(count->fval)) return 0;
  return static_cast<int>(std::lround(std::clamp(count->fval, -1e6f, 1e6f)));
}

// The slot a freshly declared rack place holds.
const StateNode& effectsFreshSlot() {
  static const StateTree fresh = [] {
    StateTree t;
    static const Path slot{Seg(keys::intern("slot"))};
    schema::declareSlot(t, slot);
    return t;
  }();
  static const Path slot{Seg(keys::intern("slot"))};
  return *fresh.findNode(slot);
}

int effectsRoleOf(const LibraryItem& item) { return item.kind == 1 ? 0 : (item.role <= 2 ? item.role : 0); }
const std::string& effectsIdentity(const LibraryItem& item) { return item.kind == 3 ? item.path : item.name; }

// Raises "generation" of the chosen slots (nearest integer + 1).
int effectsBump(StateTree& tree, const std::vector<int>& chosen) {
  for (int s : chosen) {
    Path p = schema::effectSlotKeyPath(s / 8, s % 8, keys::generation());
    if (const Property* g = tree.findProp(p)) {
      const float v = std::isfinite(g->fval) ? std::round(g->fval) : 0.f;
      tree.setFloat(p, v + 1.f);
    }
  }
  return static_cast<int>(chosen.size());
}

template <class Pick>
std::vector<int> effectsChoose(const StateTree& tree, Pick&& pick) {
  std::vector<int> chosen;
  for (int t : effects::listTargets(tree)) {
    const int n = effects::slotCount(tree, t);
    for (int i = 0; i < n; ++i)
      if (pick(effects::slotPlugin(tree, t * 8 + i))) chosen.push_back(t * 8 + i);
  }
  return chosen;
}

}  // namespace

namespace effects {

std::vector<int> listTargets(const StateTree& tree) {
  std::vector<int> out;
  for (int d = 0; d < 8; ++d)
    for (int bank = 0; bank < 2; ++bank) {
      if (!schema::hasSide(tree, d, bank)) continue;
      const auto occ = schema::layerOccupancy(tree, d, bank);
      for (int l = 0; l < 16; ++l) {
        if (!occ[static_cast<std::size_t>(l)]) continue;
        for (int part = 0; part < 3; ++part) {
          const int t = 3 * (bank * 128 + d * 16 + l) + part;
          if (tree.findNode(schema::targetEffectsPath(t))) out.push_back(t);
        }
      }
      const int master = 768 + bank * 8 + d;
      if (tree.findNode(schema::targetEffectsPath(master))) out.push_back(master);
    }
  return out;
}

std::string_view slotPlugin(const StateTree& tree, int s) {
  if (s < 0 || s >= kEffectSlots) return {};
  const StateNode* node = effectsSlotNode(tree, s);
  const Property* p = node ? node->prop(keys::plugin().key) : nullptr;
  return p ? std::string_view(p->sval) : std::string_view();
}

int slotCount(const StateTree& tree, int target) {
  if (target < 0 || target >= kEffectTargets) return 0;
  return std::clamp(effectsRoundedCount(tree.findProp(schema::effectCountPath(target))), 0, 8);
}

bool completeSlot(StateNode& slot) {
  const StateNode& fresh = effectsFreshSlot();
  bool added = false;
  for (const auto& [key, p] : fresh.props)
    if (!slot.prop(key)) {
      slot.props.emplace_back(key, p);
      added = true;
    }
  for (const auto& [key, c] : fresh.children)
    if (!slot.child(key)) {
      slot.addChild(key);
      added = true;
    }
  if (added) ++structureCount();
  return added;
}

bool resyncRacks(StateTree& tree) {
  bool any = false;
  const KeyId orderKey = effectsKeys().order.key;
  for (int t : listTargets(tree)) {
    const Path& rackPath = schema::targetEffectsPath(t);
    StateNode* rack = tree.findNode(rackPath);
    if (!rack) continue;
    const Property* count = rack->prop(keys::count().key);
    if (!count) {
      schema::resetEffectRack(tree, rackPath);
      tree.touch(rackPath);
      any = true;
      continue;
    }
    const int o = effectsRoundedCount(count);
    const int v = std::clamp(o, 0, 8);
    if (v != o || !std::isfinite(count->fval)) {
      tree.setFloat(schema::effectCountPath(t), static_cast<float>(v));
      any = true;
      rack = tree.findNode(rackPath);
    }
    bool changed = false;
    const std::size_t before = rack->children.size();
    std::erase_if(rack->children, [orderKey](const auto& c) { return c.first == orderKey; });
    changed |= rack->children.size() != before;
    StateNode& slots = rack->ensureChild(keys::slots().key);
    const std::size_t slotsBefore = slots.children.size();
    std::erase_if(slots.children, [v](const auto& c) {
      const int i = keys::indexOf(c.first);
      return i < 0 || i >= v;
    });
    changed |= slots.children.size() != slotsBefore;
    for (int i = 0; i < v; ++i) {
      if (StateNode* s = slots.child(keys::index(i))) {
        changed |= completeSlot(*s);
      } else {
        schema::declareEffectSlot(tree, t * 8 + i);
        changed = true;
      }
    }
    if (changed) {
      ++structureCount();
      tree.touch(rackPath);
      any = true;
    }
  }
  return any;
}

int feedHostSlices(StateTree& tree, std::string_view text) {
  std::vector<int> noted;
  const KeyId key = effectsKeys().hostSlices.key;
  for (int t : listTargets(tree)) {
    const int n = slotCount(tree, t);
    for (int i = 0; i < n; ++i) {
      const StateNode* slot = effectsSlotNode(tree, t * 8 + i);
      const StateNode* params = slot ? slot->child(keys::params().key) : nullptr;
      const Property* p = params ? params->prop(key) : nullptr;
      if (p && p->sval != text) noted.push_back(t * 8 + i);
    }
  }
  for (int s : noted) {
    Path p = schema::effectSlotKeyPath(s / 8, s % 8, keys::params());
    p.push_back(effectsKeys().hostSlices);
    tree.setText(p, text);
  }
  return static_cast<int>(noted.size());
}

int reloadAllEffects(StateTree& tree) {
  return effectsBump(tree, effectsChoose(tree, [](std::string_view id) { return !id.empty(); }));
}

int reloadEffectsUsing(StateTree& tree, std::string_view generatorId) {
  if (generatorId.empty()) return 0;
  return effectsBump(tree, effectsChoose(tree, [generatorId](std::string_view id) { return id == generatorId; }));
}

}  // namespace effects

Effects::Effects(const ServiceWiring& wiring)
    : Service(wiring),
      commands(effectsCommandsPath(), &Effects::describe),
      history(wiring.history),
      clipboard(wiring.clipboard) {
  subscribeAll();
  serve(commands);
}

void Effects::describe(CommandSet<Effects, ServiceCtx>& set) {
  const IntArg stack = set.addIntArg("effectStack", 0, 783, 0);
  const IntArg at = set.addIntArg("effectAt", 0, 8, 0);
  const IntArg from = set.addIntArg("effectFrom", 0, 7, 0);
  const IntArg count = set.addIntArg("effectCount", 1, 8, 1);
  const IntArg toStack = set.addIntArg("effectToStack", 0, 783, 0);
  const IntArg toPos = set.addIntArg("effectToPos", 0, 7, 0);
  const TextArg plugin = set.addTextArg("effectPlugin");
  const IntArg insert = set.addIntArg("effectInsert", 0, 1, 0);
  // The bodies check their own bounds: arguments are read unclamped.
  set.addWithArgs("effectSlotAdd", {stack.path, at.path, count.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    const int t = stack.fromFireRaw(a), p = at.fromFireRaw(a), n = count.fromFireRaw(a);
                    e.runEdit(ctx, effects::addRefusal(*ctx.tree, t, p, n), {t}, "Add effect slots",
                              [&] { return effects::addSlots(*ctx.tree, t, p, n); });
                  });
  set.addWithArgs("effectSlotRemove", {stack.path, from.path, count.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    const int t = stack.fromFireRaw(a), f = from.fromFireRaw(a), n = count.fromFireRaw(a);
                    e.runEdit(ctx, effects::checkRun(*ctx.tree, t, f, n), {t}, "Remove effect slots",
                              [&] { return effects::removeSlots(*ctx.tree, t, f, n); });
                  });
  set.addWithArgs("effectClear", {stack.path, from.path, count.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    const int t = stack.fromFireRaw(a), f = from.fromFireRaw(a), n = count.fromFireRaw(a);
                    e.runEdit(ctx, effects::checkRun(*ctx.tree, t, f, n), {t}, "Clear effects",
                              [&] { return effects::clearSlots(*ctx.tree, t, f, n); });
                  });
  set.addWithArgs("effectMove", {stack.path, from.path, count.path, toStack.path, toPos.path, insert.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    const int t = stack.fromFireRaw(a), f = from.fromFireRaw(a), n = count.fromFireRaw(a);
                    const int c = toStack.fromFireRaw(a), p = toPos.fromFireRaw(a);
                    const bool ins = insert.fromFireRaw(a) != 0;
                    e.runEdit(ctx, effects::moveRefusal(*ctx.tree, t, f, n, c, p, ins), {t, c}, "Move effects",
                              [&] { return effects::moveRun(*ctx.tree, t, f, n, c, p, ins); });
                  });
  set.addWithArgs("effectCopy", {stack.path, from.path, count.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    e.copyToClipboard(ctx, stack.fromFireRaw(a), from.fromFireRaw(a), count.fromFireRaw(a), false);
                  });
  set.addWithArgs("effectCut", {stack.path, from.path, count.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    e.copyToClipboard(ctx, stack.fromFireRaw(a), from.fromFireRaw(a), count.fromFireRaw(a), true);
                  });
  set.addWithArgs("effectPaste", {stack.path, at.path}, [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
    const int t = stack.fromFireRaw(a), p = at.fromFireRaw(a);
    const effects::SlotDocs docs = e.clipboardBlobs();
    const int n = static_cast<int>(std::min<std::size_t>(docs.size(), 1000));
    e.runEdit(ctx, effects::pasteRefusal(*ctx.tree, t, p, n), {t}, "Paste effects",
              [&] { return effects::pasteRun(*ctx.tree, t, p, docs); });
  });
  set.addWithArgs("effectPasteAll", {stack.path}, [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
    const int t = stack.fromFireRaw(a);
    const effects::SlotDocs docs = e.clipboardBlobs();
    const int n = static_cast<int>(std::min<std::size_t>(docs.size(), 1000));
    e.runEdit(ctx, effects::pasteAllRefusal(*ctx.tree, t, n), {t}, "Replace effects",
              [&] { return effects::pasteAll(*ctx.tree, t, docs); });
  });
  set.addWithArgs("effectDuplicate", {stack.path, from.path, count.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    const int t = stack.fromFireRaw(a), f = from.fromFireRaw(a), n = count.fromFireRaw(a);
                    e.runEdit(ctx, effects::duplicateRefusal(*ctx.tree, t, f, n), {t}, "Duplicate effects",
                              [&] { return effects::duplicateRun(*ctx.tree, t, f, n); });
                  });
  set.addWithArgs("effectLoad", {stack.path, at.path, plugin.path, insert.path},
                  [=](Effects& e, ServiceCtx& ctx, const FireArgs& a) {
                    const int t = stack.fromFireRaw(a), p = at.fromFireRaw(a);
                    const std::string id = plugin.fromFire(a);
                    const bool ins = insert.fromFireRaw(a) != 0;
                    std::string refusal = effects::pluginRefusal(id, e.roleOf(id));
                    if (refusal.empty()) refusal = effects::loadRefusal(*ctx.tree, t, p, id, ins);
                    e.runEdit(ctx, std::move(refusal), {t}, "Load effect",
                              [&] { return effects::loadEffect(*ctx.tree, t, p, id, ins); });
                  });
}

void Effects::runEdit(ServiceCtx& ctx, std::string refusal, std::vector<int> targets, std::string label,
                      const std::function<effects::EditOutcome()>& body) {
  if (!ctx.tree) return;
  if (!refusal.empty()) {
    writeResult(*ctx.tree, false, refusal);
    return;
  }
  if (history) {
    std::vector<Path> roots;
    for (int t : targets) {
      if (t < 0 || t >= effects::kEffectTargets) continue;
      const Path& p = schema::targetEffectsPath(t);
      if (std::find(roots.begin(), roots.end(), p) == roots.end()) roots.push_back(p);
    }
    history->recordPaths(*ctx.tree, std::move(roots), std::move(label));
  }
  applyOutcome(ctx, body());
}

std::string Effects::effectName(const StateTree& t, int s) const {
  const std::string_view id = effects::slotPlugin(t, s);
  if (id.empty()) return {};
  if (const SlotMirror* m = mirror(s); m && !m->name.empty()) return m->name;
  std::string_view shortName = id.substr(id.find_last_of("/\\") == std::string_view::npos ? 0 : id.find_last_of("/\\") + 1);
  if (const std::size_t dot = shortName.rfind('.'); dot != std::string_view::npos && dot > 0)
    shortName = shortName.substr(0, dot);
  return std::string(shortName);
}

std::vector<nlohmann::json> Effects::clipboardBlobs() const {
  if (!clipboard || clipboard->kind != Clipboard::effectSlots || !clipboard->payload.is_object()) return {};
  const auto it = clipboard->payload.find("blobs");
  if (it == clipboard->payload.end() || !it->is_array()) return {};
  return std::vector<nlohmann::json>(it->begin(), it->end());
}

void Effects::syncClipboardCount(StateTree& t) {
  if (!clipboard) return;
  clipboardSeen = clipboard->generation;
  float n = 0.f;
  if (clipboard->kind == Clipboard::effectSlots && clipboard->payload.is_object()) {
    const auto it = clipboard->payload.find("blobs");
    if (it != clipboard->payload.end() && it->is_array()) n = static_cast<float>(it->size());
  }
  const Property* p = t.findProp(effectsClipboardCountPath());
  if (p && p->fval != n) t.setFloat(effectsClipboardCountPath(), n);
}

void Effects::copyToClipboard(ServiceCtx& ctx, int t, int from, int n, bool cut) {
  if (!ctx.tree) return;
  StateTree& tr = *ctx.tree;
  effects::SlotDocs docs;
  effects::EditOutcome out = effects::copyRun(tr, t, from, n, docs);
  if (out.ok) {
    std::vector<std::string> names;
    for (int k = 0; k < n; ++k)
      if (std::string name = effectName(tr, t * 8 + from + k); !name.empty()) names.push_back(std::move(name));
    std::string label;
    if (names.size() >= 2)
      label = names.front() + " + " + std::to_string(names.size() - 1) + " more";
    else if (names.size() == 1)
      label = names.front();
    else
      label = docs.size() == 1 ? "empty effect slot" : std::to_string(docs.size()) + " empty effect slots";
    if (cut && history) history->recordPaths(tr, {schema::targetEffectsPath(t)}, "Cut effects");
    if (clipboard) {
      nlohmann::json payload = {{"blobs", docs}};
      clipboard->put(Clipboard::effectSlots, label, payload, static_cast<int>(docs.size()));
    }
    syncClipboardCount(tr);
    if (cut) {
      effects::clearSlots(tr, t, from, n);
      out.text = "cut" + out.text.substr(out.text.find(' '));
    }
  }
  applyOutcome(ctx, out);
}

Effects::~Effects() = default;

void Effects::boot(const ServiceBootCtx& ctx) {
  tree = ctx.tree;
  if (tree) effects::resyncRacks(*tree);
}

SlotMirror& Effects::mirrorAt(int s) {
  auto [it, made] = mirrors.try_emplace(s);
  if (made) it->second.version = versionAbovePublished(s, 0);
  return it->second;
}

std::uint64_t Effects::versionAbovePublished(int s, std::uint64_t v) const {
  const auto it = publishedVersion.find(s);
  return it == publishedVersion.end() ? v : std::max(v, it->second);
}

const SlotMirror* Effects::mirror(int s) const {
  const auto it = mirrors.find(s);
  return it == mirrors.end() ? nullptr : &it->second;
}

int Effects::roleOf(std::string_view id) const {
  const auto it = generatorRoles.find(std::string(id));
  return it == generatorRoles.end() ? -1 : it->second;
}

void Effects::swapMirrors(int a, int b) {
  if (a == b) return;
  auto ia = mirrors.find(a), ib = mirrors.find(b);
  if (ia == mirrors.end() && ib == mirrors.end()) return;
  if (ia != mirrors.end() && ib != mirrors.end()) {
    const std::uint64_t va = ia->second.version, vb = ib->second.version;
    std::swap(ia->second, ib->second);
    ia->second.version = va + 1;
    ib->second.version = vb + 1;
    return;
  }
  const int from = ia != mirrors.end() ? a : b, to = ia != mirrors.end() ? b : a;
  auto node = mirrors.extract(from);
  node.key() = to;
  node.mapped().version = versionAbovePublished(to, node.mapped().version) + 1;
  mirrors.insert(std::move(node));
}

void Effects::swapTargets(int a, int b) {
  if (a < 0 || b < 0 || a >= effects::kEffectTargets || b >= effects::kEffectTargets || a == b) return;
  for (int k = 0; k < 8; ++k) swapMirrors(a * 8 + k, b * 8 + k);
}

void Effects::writeResult(StateTree& tree, bool ok, std::string_view text) {
  tree.setFloat(effectsResultOkPath(), ok ? 1.f : 0.f);
  tree.setText(effectsResultPath(), text);
  if (text.empty()) return;
  (ok ? std::cout : std::cerr) << "Effects: " << text << std::endl;
}

void Effects::applyOutcome(ServiceCtx& ctx, const effects::EditOutcome& outcome) {
  if (ctx.tree) writeResult(*ctx.tree, outcome.ok, outcome.text);
  if (!outcome.ok) return;
  for (const effects::SlotMove& m : outcome.moves) {
    swapMirrors(m.from, m.to);
    if (bus) bus->emit(EffectsMoved{m.from, m.to});
  }
  for (int s : outcome.forgotten) mirrors.erase(s);
}

void Effects::subscribeAll() {
  if (!bus) return;
  auto inRange = [](int s) { return s >= 0 && s < effects::kEffectSlots; };

  bus->subscribe<GeneratorAppeared>([this](const GeneratorAppeared& e) {
    const std::string& id = effectsIdentity(e.item);
    if (!id.empty()) generatorRoles[id] = effectsRoleOf(e.item);
  });
  bus->subscribe<GeneratorChanged>([this](const GeneratorChanged& e) {
    const std::string& id = effectsIdentity(e.item);
    if (!id.empty()) generatorRoles[id] = effectsRoleOf(e.item);
    if (tree && !e.infoOnly) effects::reloadEffectsUsing(*tree, id);
  });
  bus->subscribe<GeneratorVanished>([this](const GeneratorVanished& e) {
    generatorRoles.erase(e.name);
    if (!e.path.empty()) generatorRoles.erase(e.path);
  });

  bus->subscribe<EffectActivated>([this, inRange](const EffectActivated& e) {
    if (!inRange(e.slot) || !tree) return;
    if (!effectsSlotNode(*tree, e.slot)) return;
    const Path slotPath = schema::effectSlotPath(e.slot / 8, e.slot % 8);
    if (deck::pluginDiffers(*tree, slotPath, e.generator.generatorId)) return;  // asked for another since
    SlotMirror& m = mirrorAt(e.slot);
    deck::copyActivated(m, e.generator);
    ++m.version;
    const bool reloaded = e.activation == 1;
    const bool kept = !reloaded && deck::paramsBelongToPlugin(*tree, slotPath);
    deck::rebuildParams(*tree, slotPath, m.parameters, reloaded || kept);
    Path idPath = slotPath;
    idPath.push_back(effectsKeys().pluginId);
    tree->setText(idPath, m.identifier);
    bus->emit(EffectParamsRebuilt{e.slot, kept, reloaded, m.name});
  });

  bus->subscribe<EffectDeactivated>([this, inRange](const EffectDeactivated& e) {
    mirrors.erase(e.slot);
    if (!tree || !inRange(e.slot)) return;
    Path idPath = schema::effectSlotKeyPath(e.slot / 8, e.slot % 8, effectsKeys().pluginId);
    const Property* id = tree->findProp(idPath);
    if (id && !id->sval.empty()) tree->setText(idPath, "");
  });

  bus->subscribe<EffectFailed>([this, inRange](const EffectFailed& e) {
    if (!inRange(e.slot)) return;
    SlotMirror& m = mirrorAt(e.slot);
    m.error = e.message;
    ++m.version;
    std::cerr << "Effect error on effect " << e.slot << ": " << e.message << std::endl;
  });

  // Adopted values of effect parameters: the tree is the Deck service's to write.
  auto effectParam = [this](PathView path) -> std::pair<SlotMirror*, ParameterInfo*> {
    const engine::CompositorSlot cs = engine::compositorSlotOf(path);
    if (!cs.ok || cs.target < 0 || cs.target >= effects::kEffectTargets || cs.effectIndex < 0 ||
        cs.effectIndex > 7 || cs.key != keys::params().key || path.size() != cs.consumed + 1)
      return {nullptr, nullptr};
    const auto it = mirrors.find(cs.target * 8 + cs.effectIndex);
    if (it == mirrors.end()) return {nullptr, nullptr};
    const KeyId key = path.back().key;
    for (ParameterInfo& p : it->second.parameters)
      if ((p.key ? p.key : keys::intern(p.name)) == key) return {&it->second, &p};
    return {nullptr, nullptr};
  };
  bus->subscribe<ValueAdopted>([effectParam](const ValueAdopted& e) {
    auto [m, p] = effectParam(e.path);
    if (!p) return;
    p->value = e.value;
    ++m->version;
  });
  bus->subscribe<TextAdopted>([effectParam](const TextAdopted& e) {
    auto [m, p] = effectParam(e.path);
    if (!p) return;
    p->text = e.text;
    ++m->version;
  });
  bus->subscribe<MetaAdopted>([effectParam](const MetaAdopted& e) {
    auto [m, p] = effectParam(e.path);
    if (!p) return;
    p->min = e.param.min;
    p->max = e.param.max;
    p->options = e.param.options;
    p->visible = e.param.visible;
    ++m->version;
  });

  bus->subscribe<SlotsSwapped>([this](const SlotsSwapped& e) {
    if (e.a < 0 || e.b < 0 || e.a > 255 || e.b > 255 || e.a == e.b) return;
    for (int p = 0; p < 3; ++p) swapTargets(3 * e.a + p, 3 * e.b + p);
  });
  bus->subscribe<RowSwapped>([this](const RowSwapped& e) {
    if (e.deck < 0 || e.deck > 7 || e.row < 0 || e.row > 15) return;
    swapTargets(3 * (e.deck * 16 + e.row), 3 * (128 + e.deck * 16 + e.row));
  });
  bus->subscribe<BanksSwapped>([this](const BanksSwapped& e) {
    if (e.deck < 0 || e.deck > 7) return;
    swapTargets(768 + e.deck, 776 + e.deck);
  });
  bus->subscribe<ShowSwitched>([this](const ShowSwitched&) {
    if (!tree) return;
    effects::reloadAllEffects(*tree);
    lastCompositorVersion = ~std::uint64_t(0);
  });
}

void Effects::onPhase(int phase, ServiceCtx& ctx) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  const StateNode* comp = t.findNode(effectsCompositorPath());
  const std::uint64_t v = comp ? comp->version : 0;
  if (phase == phaseStructure) {
    if (clipboard && clipboard->generation != clipboardSeen) syncClipboardCount(t);
    if (v != lastCompositorVersion) {
      effects::resyncRacks(t);
      const StateNode* after = t.findNode(effectsCompositorPath());
      lastCompositorVersion = after ? after->version : 0;
    }
    effects::keepSelection(t);
  } else if (phase == phasePrePublish) {
    feedWatch.run(t);
  }
}

void Effects::publishViews(ViewTable& views, const StateTree&) {
  bool moved = !lastView;
  for (auto it = published.begin(); it != published.end();) {
    if (mirrors.count(it->first)) {
      ++it;
      continue;
    }
    publishedVersion.erase(it->first);
    it = published.erase(it);
    moved = true;
  }
  for (const auto& [s, m] : mirrors) {
    auto pv = publishedVersion.find(s);
    if (pv != publishedVersion.end() && pv->second == m.version) continue;
    published[s] = std::make_shared<const SlotMirror>(m);
    publishedVersion[s] = m.version;
    ++copies_;
    moved = true;
  }
  if (moved) {
    auto view = std::make_shared<EffectMirrorsView>();
    view->mirrors = published;
    lastView = std::move(view);
  }
  views.put<EffectMirrorsView>(name.empty() ? std::string_view("effects") : std::string_view(name), lastView);
}

void declareEffectsService(StateTree& tree) {
  CommandSet<Effects, ServiceCtx> declared(effectsCommandsPath(), &Effects::describe);
  declared.declare(tree);
  schema::declareText(tree, effectsResultPath(), "", schema::kReadoutFlags);
  schema::declareValue(tree, effectsResultOkPath(), PropType::Bool, 0.f, schema::kReadoutFlags);
  schema::declareValue(tree, effectsClipboardCountPath(), PropType::Int, 0.f, 0.f, 1000000.f,
                       schema::kReadoutFlags);
}

void makeEffectsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring) {
  out = std::make_unique<Effects>(wiring);
}

}  // namespace ovrak
