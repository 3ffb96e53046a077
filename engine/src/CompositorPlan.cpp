#include "ovrak/engine/CompositorPlan.h"

#include <charconv>

namespace ovrak {

namespace {

// A whole decimal without sign in [0, max]; false otherwise.
bool parseIndex(std::string_view text, int max, int& out) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 0 || v > max) return false;
  out = v;
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix, std::string_view& rest) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  rest = text.substr(prefix.size());
  return true;
}

// "<d>/<l>" with d 0..7 and l 0..15.
bool parseDeckLayer(std::string_view rest, int& deck, int& layer) {
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  return parseIndex(rest.substr(0, slash), 7, deck) && parseIndex(rest.substr(slash + 1), 15, layer);
}

// A route number may carry a minus sign: "-0" is 0, any other negative is refused.
bool parseRouteIndex(std::string_view text, int max, int& out) {
  if (!text.empty() && text.front() == '-') {
    int v = 0;
    if (!parseIndex(text.substr(1), max, v) || v != 0) return false;
    out = 0;
    return true;
  }
  return parseIndex(text, max, out);
}

bool parseRouteDeckLayer(std::string_view rest, int& deck, int& layer) {
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  return parseRouteIndex(rest.substr(0, slash), 7, deck) && parseRouteIndex(rest.substr(slash + 1), 15, layer);
}

}  // namespace

namespace engine {

RouteSource parseRouteSource(std::string_view text) {
  RouteSource r;
  std::string_view rest;
  int a = 0;
  int b = 0;
  if (startsWith(text, "deck:", rest) && parseRouteIndex(rest, 7, a)) {
    r.kind = 1;
    r.deck = a;
  } else if (startsWith(text, "preview:", rest) && parseRouteIndex(rest, 7, a)) {
    r.kind = 2;
    r.deck = a;
  } else if (startsWith(text, "layer:", rest) && parseRouteDeckLayer(rest, a, b)) {
    r.kind = 3;
    r.deck = a;
    r.layer = b;
  } else if (startsWith(text, "output:", rest) && parseRouteIndex(rest, 7, a)) {
    r.kind = 4;
    r.output = a;
  }
  return r;
}

ProbeSource parseProbeSource(std::string_view text) {
  ProbeSource r;
  std::string_view rest;
  int a = 0;
  int b = 0;
  if (startsWith(text, "deck:", rest) && parseIndex(rest, 7, a)) {
    r.kind = 1;
    r.deck = a;
  } else if (startsWith(text, "layer:", rest) && parseDeckLayer(rest, a, b)) {
    r.kind = 2;
    r.deck = a;
    r.layer = b;
  } else if (startsWith(text, "output:", rest) && parseIndex(rest, 7, a)) {
    r.kind = 3;
    r.output = a;
  }
  return r;
}

CompositorPlan::CompositorPlan() {
  slotOpacity.fill(1.f);
  layerOpacity.fill(1.f);
  layerHue.fill(0.f);
  layerSaturation.fill(1.f);
  masterHue.fill(0.f);
  masterSaturation.fill(1.f);
  autoMaskThreshold.fill(0.1f);
  autoMaskSoftness.fill(0.05f);
  for (int d = 0; d < 8; ++d)
    for (int l = 0; l < 3; ++l) layerPresent[std::size_t(d * 16 + l)] = true;
  layerCount.fill(3);
  for (auto& c : fxCharacter) c.fill(0.5f);
  for (auto& c : masterFxCharacter) c.fill(0.5f);
  deckLive[0] = true;
  deckMasks.fill(true);
  outputLive[0] = true;
  outputRouting.fill(1);
  pickFrom.fill(-1);
  pickProgress.fill(1.f);
  layerContentDeck.fill(-1);
  previewCellRow.fill(-1);
  for (RouteFxEntry& e : routeFx) {
    e.target = -1;  // all bits set
    e.rackSlot = -1;
  }
}

void clearDeckFx(CompositorPlan& plan, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return;
  for (int bank = 0; bank < 2; ++bank) {
    for (int l = 0; l < 16; ++l) {
      const std::size_t id = std::size_t(bank * 128 + deck * 16 + l);
      plan.fxKind[id].fill(0);
      plan.fxAmount[id].fill(0.f);
    }
    plan.masterFxKind[std::size_t(bank * 8 + deck)].fill(0);
    plan.masterFxAmount[std::size_t(bank * 8 + deck)].fill(0.f);
  }
}

void clearLayerFx(CompositorPlan& plan, int layerSlot) {
  if (static_cast<unsigned>(layerSlot) > 255u) return;
  plan.effectMask[std::size_t(3 * layerSlot + 2)] = 0;
}

void applySoloProbe(CompositorPlan& plan, int deck, int layerSlot) {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(layerSlot) > 127u || layerSlot / 16 != deck) return;
  plan.soloDeck = deck;
  plan.soloLayer = layerSlot;
  const std::size_t l = std::size_t(layerSlot);
  plan.layerOpacity[l] = 1.f;
  plan.layerHue[l] = 0.f;
  plan.layerSaturation[l] = 1.f;
  plan.layerPalette[l] = PaletteDraw{};
  plan.blendMode[l] = 0;
  plan.ontoBelow[l] = false;
  plan.autoMask[l] = false;
  plan.fxKind[l].fill(0);
  plan.fxAmount[l].fill(0.f);
  plan.slotOpacity[2 * l] = 1.f;
  plan.slotOpacity[2 * l + 1] = 0.f;
  const std::size_t d = std::size_t(deck);
  plan.masterHue[d] = 0.f;
  plan.masterSaturation[d] = 1.f;
  plan.masterFxKind[d].fill(0);
  plan.masterFxAmount[d].fill(0.f);
  plan.masterPalette[d] = PaletteDraw{};
  plan.layerCount[d] = 1;
  plan.deckRouting[d] = false;
  for (int bank = 0; bank < 2; ++bank) {
    for (int n = 0; n < 16; ++n) {
      const int id = bank * 128 + deck * 16 + n;
      for (int k = 0; k < 3; ++k) plan.effectMask[std::size_t(3 * id + k)] = 0;
    }
    plan.effectMask[std::size_t(768 + bank * 8 + deck)] = 0;
  }
}

}  // namespace engine
}  // namespace ovrak
