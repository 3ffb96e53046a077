#include "ovrak/MacroMirror.h"

#include <algorithm>
#include <cmath>

#include "ovrak/Binds.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Selection.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::macro {
namespace {

constexpr int kMacros = 8;

bool carriesBind(const Property& p) {
  return std::any_of(p.binds.begin(), p.binds.end(), [](PathId id) { return bool(id); });
}

KeyId paramKey() {
  static const KeyId k = keys::intern("param");
  return k;
}

// macros/<i> of a source, or null.
const StateNode* macroNode(const StateNode& source, int macro) {
  const StateNode* macros = source.child(keys::macros().key);
  return macros ? macros->child(keys::index(macro)) : nullptr;
}

}  // namespace

const Property* targetParam(const StateNode& source, int macro) {
  if (macro < 0 || macro >= kMacros) return nullptr;
  const StateNode* m = macroNode(source, macro);
  const Property* name = m ? m->prop(paramKey()) : nullptr;
  if (!name || name->sval.empty()) return nullptr;
  // A name nothing interned names no parameter; looking never interns.
  const std::optional<KeyId> key = keys::find(name->sval);
  if (!key) return nullptr;
  const StateNode* params = source.child(keys::params().key);
  const Property* p = params ? params->prop(*key) : nullptr;
  if (!p || !p->bindable || p->type == PropType::Trigger) return nullptr;
  return p;
}

float normalise(const Property& target, float v) {
  const float lo = target.minValue, hi = target.maxValue;
  float m = 0.f;
  if (target.type == PropType::Bool) {
    m = v >= 0.5f ? 1.f : 0.f;
  } else if (target.type == PropType::Option) {
    const int n = target.optionNames ? int(target.optionNames->size()) : 0;
    if (n > 1) m = (float(std::clamp(int(std::lround(v)), 0, n - 1)) + 0.5f) / float(n);
  } else if (target.type == PropType::Float && target.scale == 1 && lo > 0.f && hi > lo) {
    const float ratio = v / lo;
    m = ratio <= 0.f ? 0.f : std::clamp(std::log(ratio) / std::log(hi / lo), 0.f, 1.f);
  } else if (hi != lo) {
    m = std::clamp((v - lo) / (hi - lo), 0.f, 1.f);
  }
  return std::clamp(m, 0.f, 1.f);
}

namespace {

// mirrorSource; `wrote` is set when a value was stored in place.
bool mirrorMacros(const StateNode& source, const StateTree& tree, const BindResolver* resolver,
                  const std::function<void(int, float)>* setter, bool& wrote) {
  if (!source.child(keys::macros().key)) return false;
  bool boundSeen = false;
  for (int i = 0; i < kMacros; ++i) {
    const StateNode* m = macroNode(source, i);
    const Property* value = m ? m->prop(keys::value().key) : nullptr;
    const Property* target = value ? targetParam(source, i) : nullptr;
    if (!target) continue;
    const bool bound = carriesBind(*target);
    float v = target->fval;
    if (bound) {
      boundSeen = true;
      if (resolver) v = resolver->resolve(tree, *target).value;
    }
    const float mv = normalise(*target, v);
    // `!=` is true for a NaN on either side: a NaN always counts as a change.
    if (!(mv != value->fval)) continue;
    if (!bound && setter) {
      (*setter)(i, mv);
    } else {
      // Driven values move every frame: stored in place, no version step.
      const_cast<Property*>(value)->fval = mv;
      wrote = true;
    }
  }
  return boundSeen;
}

// After writes in place: the next sync into this tree must look at the
// macros again, so the stamps along them are cleared.
void unstampMacros(StateTree& tree, PathView sourcePath) {
  StateNode* source = tree.invalidateSync(sourcePath);
  StateNode* macros = source ? source->child(keys::macros().key) : nullptr;
  if (!macros) return;
  macros->syncStamp = kSyncAgain;
  for (auto& [key, m] : macros->children) m.syncStamp = kSyncAgain;
}

}  // namespace

bool mirrorSource(const StateNode& source, const StateTree& tree, const BindResolver* resolver,
                  const std::function<void(int, float)>* setter) {
  bool wrote = false;
  return mirrorMacros(source, tree, resolver, setter, wrote);
}

bool mirrorTree(StateTree& tree, const BindResolver* resolver, bool recordChanges) {
  bool result = false;
  for (int deck = 0; deck < 8; ++deck) {
    if (!schema::isDeckLive(tree, deck)) continue;
    const StateNode* layers = tree.findNode(schema::deckLayersPath(deck));
    if (!layers) continue;
    for (int layer = 0; layer < 16; ++layer) {
      const StateNode* l = layers->child(keys::index(layer));
      if (!l) continue;
      const int slot = deck * 16 + layer;
      for (int part = 0; part < 2; ++part) {
        const StateNode* source = l->child(part == 0 ? keys::content().key : keys::mask().key);
        if (!source) continue;
        const int g = 2 * slot + part;
        bool wrote = false;
        if (!recordChanges) {
          result |= mirrorMacros(*source, tree, resolver, nullptr, wrote);
          if (wrote) unstampMacros(tree, schema::generatorSlotPath(g));
          continue;
        }
        const std::function<void(int, float)> set = [&tree, g](int i, float mv) {
          Path p = schema::generatorSlotPath(g);
          p.push_back(keys::macros());
          p.push_back(Seg(keys::index(i)));
          p.push_back(keys::value());
          tree.setFloat(p, mv);
        };
        result |= mirrorMacros(*source, tree, resolver, &set, wrote);
        if (wrote) unstampMacros(tree, schema::generatorSlotPath(g));
      }
    }
  }
  // The pad follows the selected generator source's stored macro values.
  const Selection sel = readSelection(tree);
  const StateNode* source = sel.kind == 0 ? tree.findNode(schema::generatorSlotPath(sel.index)) : nullptr;
  if (source) {
    static const Path pad = paths::parse("macros/sel");
    StateNode* padNode = tree.findNode(pad);
    for (int i = 0; padNode && i < kMacros; ++i) {
      StateNode* slot = padNode->child(keys::index(i));
      Property* padValue = slot ? slot->prop(keys::value().key) : nullptr;
      const StateNode* m = macroNode(*source, i);
      const Property* value = m ? m->prop(keys::value().key) : nullptr;
      if (!padValue || !value || !targetParam(*source, i) || !(padValue->fval != value->fval)) continue;
      padValue->fval = value->fval;
      tree.invalidateSync(pad);
      slot->syncStamp = kSyncAgain;
    }
  }
  return result;
}

}  // namespace ovrak::macro
