#include "ovrak/services/SlotParams.h"

#include <iostream>
#include <string>
#include <utility>

#include "ovrak/Events.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/ParamDescriptions.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::deck {

namespace {

bool slotParamsHasBind(const Property& p) {
  for (PathId b : p.binds)
    if (b) return true;
  return false;
}

// What a rebuild carries over for one key.
struct SlotParamsKept {
  KeyId key = 0;
  bool text = false;
  std::string sval;
  float fval = 0.f;
  bool bound = false;
  std::array<PathId, kBindSlots> binds{};
  float bindMin = 0.f, bindMax = 1.f, bindThreshold = 0.5f;
};

const Property* slotParamsProp(const StateNode* n, Seg key) { return n ? n->prop(key.key) : nullptr; }

bool slotParamsValidId(int g) { return g >= 0 && g < 512; }

void slotParamsEmpty(StateTree& tree, PathView slot) {
  StateNode* node = tree.findNode(slot);
  if (!node) return;
  StateNode* params = node->child(keys::params().key);
  if (!params) return;
  if (!params->props.empty() || !params->children.empty()) ++structureCount();
  params->props.clear();
  params->children.clear();
  if (Property* f = node->prop(keys::paramsFor().key)) f->sval.clear();
  Path p(slot.begin(), slot.end());
  p.push_back(keys::params());
  tree.touch(p);
}

}  // namespace

void copyActivated(SlotMirror& m, const ActivatedGenerator& f) {
  m.active = f.valid;
  m.generatorId = f.generatorId;
  m.name = f.name;
  m.identifier = f.identifier;
  m.pluginType = f.pluginType;
  m.minInputs = f.minInputs;
  m.maxInputs = f.maxInputs;
  m.parameters = f.parameters;
  m.error = f.error;
}

unsigned liveSlotLayers(const StateTree& tree, int bank, int deck) {
  const auto occ = schema::layerOccupancy(tree, deck, bank);
  unsigned bits = 0;
  for (int l = 0; l < 16; ++l)
    if (occ[static_cast<std::size_t>(l)]) bits |= 1u << l;
  return bits;
}

std::vector<int> generatorSlotIds(const StateTree& tree) {
  std::vector<int> out;
  forEachGeneratorSlot(tree, [&](int g) { out.push_back(g); });
  return out;
}

void rebuildParams(StateTree& tree, PathView slot, const std::vector<ParameterInfo>& infos, bool keep) {
  StateNode& node = tree.ensureNode(slot);
  StateNode& params = node.ensureChild(keys::params().key);

  std::vector<SlotParamsKept> kept;
  if (keep) {
    kept.reserve(params.props.size());
    for (const auto& [key, p] : params.props) {
      SlotParamsKept k;
      k.key = key;
      k.text = p.type == PropType::Text;
      if (k.text) k.sval = p.sval;
      k.fval = p.fval;
      k.bound = slotParamsHasBind(p);
      if (k.bound) {
        k.binds = p.binds;
        k.bindMin = p.bindMin;
        k.bindMax = p.bindMax;
        k.bindThreshold = p.bindThreshold;
      }
      kept.push_back(std::move(k));
    }
  }

  ++structureCount();
  params.props.clear();
  params.children.clear();
  params.props.reserve(infos.size());
  for (const ParameterInfo& info : infos) {
    const KeyId key = info.key ? info.key : keys::intern(info.name);
    Property p = engine::paramSpecOf(info);
    for (const SlotParamsKept& k : kept) {
      if (k.key != key) continue;
      // Put back as it was, not clamped to the new range.
      if (p.type == PropType::Text)
        p.sval = k.sval;
      else
        p.fval = k.fval;
      if (k.bound) {
        p.binds = k.binds;
        p.bindMin = k.bindMin;
        p.bindMax = k.bindMax;
        p.bindThreshold = k.bindThreshold;
      }
      break;
    }
    if (Property* same = params.prop(key))
      *same = std::move(p);  // a host listing a key twice keeps one property
    else
      params.props.emplace_back(key, std::move(p));
  }

  if (Property* f = node.prop(keys::paramsFor().key)) {
    const Property* plugin = node.prop(keys::plugin().key);
    f->sval = plugin ? plugin->sval : std::string();
  }
  Path p(slot.begin(), slot.end());
  p.push_back(keys::params());
  tree.touch(p);
}

void rebuildParams(StateTree& tree, int g, const std::vector<ParameterInfo>& infos, bool keep) {
  if (!slotParamsValidId(g)) return;
  rebuildParams(tree, schema::generatorSlotPath(g), infos, keep);
}

void clearParams(StateTree& tree, int g) {
  if (!slotParamsValidId(g)) return;
  slotParamsEmpty(tree, schema::generatorSlotPath(g));
}

bool paramsBelongToPlugin(const StateTree& tree, PathView slot) {
  const StateNode* node = tree.findNode(slot);
  if (!node) return false;
  const Property* f = slotParamsProp(node, keys::paramsFor());
  const Property* plugin = slotParamsProp(node, keys::plugin());
  const StateNode* params = node->child(keys::params().key);
  return f && plugin && !plugin->sval.empty() && f->sval == plugin->sval && params && !params->props.empty();
}

bool paramsBelongToPlugin(const StateTree& tree, int g) {
  return slotParamsValidId(g) && paramsBelongToPlugin(tree, schema::generatorSlotPath(g));
}

bool pluginDiffers(const StateTree& tree, PathView slot, std::string_view generatorId) {
  if (generatorId.empty()) return false;
  const Property* plugin = slotParamsProp(tree.findNode(slot), keys::plugin());
  return !plugin || plugin->sval != generatorId;
}

int slotOfParamPath(PathView path) {
  int g = 0;
  std::size_t next = 0;
  if (!schema::matchSlotPart(path, g, next)) return -1;
  if (next + 1 >= path.size() || !(path[next] == keys::params())) return -1;
  return g;
}

bool clearGeneratorSlot(StateTree& tree, int g) {
  if (!slotParamsValidId(g) || !slotParamsProp(tree.findNode(schema::generatorSlotPath(g)), keys::plugin())) {
    std::cerr << "Slot clear ignored: source slot " << g << " does not exist" << std::endl;
    return false;
  }
  const Path& slot = schema::generatorSlotPath(g);
  Path p = slot;
  p.push_back(keys::plugin());
  tree.setText(p, "");
  if (g % 2 == 0) {
    p.back() = keys::deck();
    if (tree.findProp(p)) tree.setFloat(p, -1.f);
  }
  slotParamsEmpty(tree, slot);
  const int target = 3 * (g / 2) + g % 2;
  const Path& rack = schema::targetEffectsPath(target);
  if (tree.findNode(rack)) {
    schema::resetEffectRack(tree, rack);
    tree.touch(rack);
  }
  return true;
}

int reloadReach(const StateTree& tree, int g) {
  if (!slotParamsValidId(g)) return 0;
  const Property* plugin = slotParamsProp(tree.findNode(schema::generatorSlotPath(g)), keys::plugin());
  if (!plugin || plugin->sval.empty()) return 0;
  switch (sourceKindOf(plugin->sval)) {
    case SourceKind::Plugin:
    case SourceKind::Shader: return 2;
    case SourceKind::Component:
    case SourceKind::Clip: return 1;
    default: return 0;
  }
}

bool bumpGeneration(StateTree& tree, int g) {
  if (!slotParamsValidId(g)) return false;
  const Path& slot = schema::generatorSlotPath(g);
  const StateNode* node = tree.findNode(slot);
  const Property* plugin = slotParamsProp(node, keys::plugin());
  if (!plugin || plugin->sval.empty()) return false;
  if (const Property* gen = slotParamsProp(node, keys::generation())) {
    Path p = slot;
    p.push_back(keys::generation());
    tree.setFloat(p, gen->fval + 1.f);
  }
  return true;
}

int bumpAllGenerations(StateTree& tree) {
  int n = 0;
  forEachGeneratorSlot(tree, [&](int g) { n += bumpGeneration(tree, g) ? 1 : 0; });
  return n;
}

int bumpGenerationsOf(StateTree& tree, std::string_view generatorId) {
  if (generatorId.empty()) return 0;
  int n = 0;
  forEachGeneratorSlot(tree, [&](int g) {
    const Property* plugin = slotParamsProp(tree.findNode(schema::generatorSlotPath(g)), keys::plugin());
    if (plugin && plugin->sval == generatorId) n += bumpGeneration(tree, g) ? 1 : 0;
  });
  return n;
}

}  // namespace ovrak::deck
