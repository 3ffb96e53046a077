// The layer slot synchronisation: every value the compositor reads, copied
// from the working tree (binds already baked) into the flat compositor plan.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Selection.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/mapping/SliceGeometry.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::engine {

namespace {

Seg layersKey(const char* text) { return Seg(keys::intern(text)); }

const Property* propOf(const StateNode* n, Seg key) { return n ? n->prop(key.key) : nullptr; }
const StateNode* childOf(const StateNode* n, Seg key) { return n ? n->child(key.key) : nullptr; }

// The property's value, or `keep` when it is missing.
float layerValueOr(const StateNode* n, Seg key, float keep) {
  const Property* p = propOf(n, key);
  return p ? p->fval : keep;
}

// Present and not 0; a NaN counts as not 0.
bool switchedOn(const StateNode* n, Seg key) {
  const Property* p = propOf(n, key);
  return p && p->fval != 0.f;
}

int roundedOr(const StateNode* n, Seg key, int missing) {
  const Property* p = propOf(n, key);
  return p ? schema::roundedValue(p->fval) : missing;
}

struct FxKeys {
  Seg effect = keys::effect();
  Seg amount = keys::amount();
  Seg character = keys::character();
};

// Built-in effect entries 0..3 under a node's "fx" child.
void readFxEntries(const StateNode* owner, std::array<std::int32_t, 4>& kind, std::array<float, 4>& amount,
                   std::array<float, 4>& character) {
  static const FxKeys k;
  const StateNode* fx = childOf(owner, keys::fx());
  for (int i = 0; i < 4; ++i) {
    const StateNode* e = childOf(fx, Seg(keys::index(i)));
    kind[std::size_t(i)] = std::clamp(roundedOr(e, k.effect, 0), 0, 11);
    const Property* a = propOf(e, k.amount);
    amount[std::size_t(i)] = a ? a->fval : 0.f;
    const Property* c = propOf(e, k.character);
    character[std::size_t(i)] = c ? c->fval : 0.5f;
  }
}

bool isRouterId(const std::string& id) { return id == "ovrak:router" || id == "ovrak:router-fx"; }

}  // namespace

RouteSource EngineBridge::routeInputOf(int slot) const {
  if (static_cast<unsigned>(slot) >= 512u || slot % 2 != 0) return {};
  const std::string& id = slotRecords[std::size_t(slot)].id;
  if (!isRouterId(id)) return {};
  const StateNode* gen = working_.findNode(schema::generatorSlotPath(slot));
  if (!gen) gen = previousWorking_.findNode(schema::generatorSlotPath(slot));
  const Property* paramsFor = propOf(gen, keys::paramsFor());
  if (!paramsFor || paramsFor->sval != id) return {};
  const Property* source = propOf(childOf(gen, keys::params()), keys::Source());
  if (!source) return {};
  return parseRouteSource(source->sval);
}

void EngineBridge::readSlotNode(int slot, const StateNode* gen) {
  const std::size_t s = std::size_t(slot);
  const int layer = slot / 2;
  const bool present = occupancy[std::size_t(layer / 128)][std::size_t((layer % 128) / 16)][std::size_t(layer % 16)];
  if (!present) {
    plan_.routeInput[s] = {};
    plan_.routerFx[s] = false;
    return;
  }
  plan_.slotOpacity[s] = layerValueOr(gen, keys::opacity(), plan_.slotOpacity[s]);
  RouteSource route;
  const std::string& id = slotRecords[s].id;
  if (slot % 2 == 0 && isRouterId(id)) {
    const Property* paramsFor = propOf(gen, keys::paramsFor());
    const Property* source = propOf(childOf(gen, keys::params()), keys::Source());
    if (paramsFor && paramsFor->sval == id && source) route = parseRouteSource(source->sval);
  }
  plan_.routeInput[s] = route;
  plan_.routerFx[s] = route.kind != 0 && id == "ovrak:router-fx";
}

void EngineBridge::readSlotInputs(int slot) {
  if (static_cast<unsigned>(slot) >= 512u) return;
  readSlotNode(slot, working_.findNode(schema::generatorSlotPath(slot)));
}

void EngineBridge::readLayerNode(int layerId, const StateNode* layer) {
  static const Seg kBlendMode = layersKey("blendMode");
  static const Seg kOntoBelow = layersKey("ontoBelow");
  static const Seg kAutoMask = layersKey("autoMask");
  static const Seg kAutoMaskThreshold = layersKey("autoMaskThreshold");
  static const Seg kAutoMaskSoftness = layersKey("autoMaskSoftness");
  const std::size_t L = std::size_t(layerId);
  const bool present = occupancy[L / 128][(L % 128) / 16][L % 16];
  plan_.layerPresent[L] = present;
  if (!present) {
    layerPaletteFades[L].reset();
    plan_.layerPalette[L] = PaletteDraw{};
    return;
  }
  plan_.layerOpacity[L] = layerValueOr(layer, keys::opacity(), plan_.layerOpacity[L]);
  plan_.layerHue[L] = layerValueOr(layer, keys::hue(), plan_.layerHue[L]);
  plan_.layerSaturation[L] = layerValueOr(layer, keys::saturation(), plan_.layerSaturation[L]);
  plan_.layerPalette[L] = resolvePalette(layer, int((L % 128) / 16), layerPaletteFades[L]);
  plan_.blendMode[L] = std::clamp(roundedOr(layer, kBlendMode, 0), 0, 21);
  plan_.ontoBelow[L] = switchedOn(layer, kOntoBelow);
  const StateNode* content = childOf(layer, keys::content());
  plan_.autoMask[L] = switchedOn(content, kAutoMask);
  plan_.autoMaskThreshold[L] = layerValueOr(content, kAutoMaskThreshold, plan_.autoMaskThreshold[L]);
  plan_.autoMaskSoftness[L] = layerValueOr(content, kAutoMaskSoftness, plan_.autoMaskSoftness[L]);
  const int cd = roundedOr(content, keys::deck(), -1);
  plan_.layerContentDeck[L] = cd >= 0 && cd <= 7 ? cd : -1;
  readFxEntries(layer, plan_.fxKind[L], plan_.fxAmount[L], plan_.fxCharacter[L]);
}

void EngineBridge::readLayerInputs(int layerId) {
  if (static_cast<unsigned>(layerId) >= 256u) return;
  readLayerNode(layerId, working_.findNode(schema::slotPath(layerId)));
}

void EngineBridge::readOutputs(const StateTree& working) {
  static const Seg kRouting = layersKey("routing");
  for (int o = 0; o < 8; ++o) {
    const std::size_t os = std::size_t(o);
    const StateNode* out = working.findNode(schema::outputPath(o));
    const Property* live = propOf(out, keys::live());
    plan_.outputLive[os] = live ? live->fval >= 0.5f : o == 0;
    plan_.outputSink[os] = plan_.outputLive[os] && roundedOr(out, keys::kind(), 0) != 0;
    plan_.outputRouting[os] = roundedOr(out, kRouting, 1);
    plan_.outputDeck[os] = schema::outputDeck(working, o);
    if (renderer) {
      if (schema::outputFollowsDeckSize(working, o)) {
        renderer->setOutputSize(o, 0, 0);
      } else {
        const schema::PixelSize size = schema::outputOwnSize(working, o);
        renderer->setOutputSize(o, size.width, size.height);
      }
    }
  }
}

void EngineBridge::syncLayers(StateTree& working) {
  // 1. A new card cut starts every palette afresh.
  const Property* cut = working.findProp(schema::cardCutPath());
  const std::int32_t cutValue = cut ? schema::roundedValue(cut->fval) : 0;
  if (paletteCutSeen_ && cutValue != paletteCutLast_) resetPalettes();
  palettesFading_ = false;
  paletteCutSeen_ = true;
  paletteCutLast_ = cutValue;

  // 2. On-air side: the generator slots, then the layers, each found from its deck's layers node.
  for (int d = 0; d < 8; ++d) {
    const StateNode* layers = working.findNode(schema::deckLayersPath(d));
    for (int l = 0; l < 16; ++l) {
      const int id = d * 16 + l;
      const StateNode* layer = childOf(layers, Seg(keys::index(l)));
      readSlotNode(2 * id, childOf(layer, keys::content()));
      readSlotNode(2 * id + 1, childOf(layer, keys::mask()));
      readLayerNode(id, layer);
    }
  }

  // 3. Preview sides that are live now or were in the last frame.
  for (int d = 0; d < 8; ++d) {
    const std::size_t ds = std::size_t(d);
    if (!hasPreview[ds] && !plan_.deckPreview[ds]) continue;
    const StateNode* layers = working.findNode(schema::layersPath(d, 1));
    for (int l = 0; l < 16; ++l) {
      const int id = 128 + d * 16 + l;
      const StateNode* layer = childOf(layers, Seg(keys::index(l)));
      readLayerNode(id, layer);
      for (int part = 0; part < 2; ++part) {
        const int slot = 2 * id + part;
        readSlotNode(slot, childOf(layer, part == 0 ? keys::content() : keys::mask()));
        plan_.slotMirrored[std::size_t(slot)] = hasPreview[ds] && shared[std::size_t(slot - 256)];
      }
    }
    plan_.deckPreview[ds] = hasPreview[ds];
  }

  // 4. On-air deck sides.
  for (int d = 0; d < 8; ++d) {
    const std::size_t ds = std::size_t(d);
    plan_.deckLive[ds] = deckLive[ds];
    if (deckLive[ds]) {
      plan_.deckMasks[ds] = schema::deckHasMasks(working, d);
      plan_.deckRouting[ds] = schema::deckMode(working, d) == 1;
      updatePickFade(d, schema::deckPick(working, d), schema::deckFadeSec(working, d));
      const StateNode* master = working.findNode(schema::deckMasterPath(d));
      readFxEntries(master, plan_.masterFxKind[ds], plan_.masterFxAmount[ds], plan_.masterFxCharacter[ds]);
      plan_.masterHue[ds] = layerValueOr(master, keys::hue(), plan_.masterHue[ds]);
      plan_.masterSaturation[ds] = layerValueOr(master, keys::saturation(), plan_.masterSaturation[ds]);
      plan_.masterPalette[ds] = resolvePalette(master, d, masterPaletteFades[ds]);
      plan_.layerCount[ds] = layerCounts[0][ds];
    } else {
      plan_.deckMasks[ds] = true;
      masterPaletteFades[ds].reset();
      plan_.masterPalette[ds] = PaletteDraw{};
      pickFades[ds] = Fade{};
      // At rest on side 0, as the frame's tick of an idle deck leaves it: a
      // reset that the tick changes again would keep the plan from being reused.
      cardFades[ds] = CardFade{};
      cardFades[ds].target = 0;
      plan_.pickTarget[ds] = 0;
      plan_.pickFrom[ds] = -1;
      plan_.pickProgress[ds] = 1.f;
      plan_.deckRouting[ds] = false;
    }
  }

  // 5. Card and row takes, the preview sides' picks and masters.
  syncTakes(working);

  // 6. Outputs.
  readOutputs(working);

  // 7. Selection.
  const Selection sel = readSelection(working);
  plan_.selection = {sel.kind, sel.index, sel.span};

  // 8. Watch flags.
  plan_.watched = readWatched(working);
  if (plan_.watched.activeDeck && activeDeck >= 0 && activeDeck <= 7) plan_.watched.decks |= 1u << activeDeck;

  // 9. The workbench.
  plan_.selectionIsWorkbench = sel.kind == 5;
  const Property* probe = working.findProp(schema::workbenchProbePath());
  plan_.workbenchProbe = probe && probe->fval != 0.f;
  const Property* input = working.findProp(schema::workbenchInputPath());
  plan_.workbenchInput = input ? parseProbeSource(input->sval) : ProbeSource{};

  // 10. Background.
  const Property* bg = working.findProp(schema::projectBackgroundPath());
  plan_.background = std::clamp(bg ? schema::roundedValue(bg->fval) : 0, 0, 3);

  // 11. Flow fades.
  tickFlowFades(working);

  // 12. Mapping blocks. The mapping feature's engine part refreshes the slice
  // geometry earlier in the tick; an engine run without it does so here,
  // before the feed that points into it.
  if (!slicePartHosted) mapping::refreshSliceGeometry(working, mapping::sliceGeometryCache(), std::cerr);
  for (int m = 0; m < 8; ++m)
    mapping::buildEngineFeed(working, m, plan_.mapping[std::size_t(m)], mappingFades_[std::size_t(m)]);

  // 13. Effect masks; "enabled" switches whole-layer racks only.
  plan_.effectMask.fill(0);
  plan_.routeFxCount = 0;
  collectEffectActivity(working);
  if (occupiedCount_ != 0) {
    for (int t = 2; t < 768; t += 3) {
      if (plan_.effectMask[std::size_t(t)] == 0) continue;
      const Property* enabled = working.findProp(schema::effectsEnabledPath(t));
      if (enabled && enabled->fval < 0.5f) clearLayerFx(plan_, t / 3);
    }
  }

  // 14. Decks whose built-in effects are switched off.
  for (int d = 0; d < 8; ++d) {
    if (!deckLive[std::size_t(d)]) continue;
    const Property* fx = working.findProp(schema::deckKeyPath(d, keys::fx()));
    if (fx && fx->fval == 0.f) clearDeckFx(plan_, d);
  }

  // 15. Solo.
  plan_.soloDeck = -1;
  plan_.soloLayer = -1;
  if (solo.active) applySoloProbe(plan_, solo.deck, solo.slot);
}

}  // namespace ovrak::engine
