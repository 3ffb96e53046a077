// The Router's sources as the interface offers them.
#include "ovrak/ui/RouteSources.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <cmath>
#include <filesystem>

#include "ovrak/DeckSchema.h"
#include "ovrak/EditLabels.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/OutputsPanel.h"
#include "ovrak/ui/PanelFrame.h"
#include "ovrak/ui/Probe.h"

namespace ovrak::ui {
namespace {

using engine::RouteSource;

constexpr const char* kRsDot = " \xC2\xB7 ";

float rsReadout(const StateTree& tree, const Path& p) {
  const Property* prop = tree.findProp(p);
  return prop && std::isfinite(prop->fval) ? prop->fval : 0.f;
}

bool rsDeckOffered(const StateTree& tree, int deck) { return schema::isDeckLive(tree, deck) && schema::deckHasLayers(tree, deck); }

bool rsSameSource(const RouteSource& a, const RouteSource& b) {
  return a.kind != 0 && a.kind == b.kind && a.deck == b.deck && a.layer == b.layer && a.output == b.output;
}

bool rsIsNone(std::string_view text) { return text.empty() || text == "none"; }

int rsStateOf(const Property* p) {
  if (!p || !std::isfinite(p->fval)) return 4;
  const int v = schema::roundedValue(p->fval);
  return v < 0 || v > 4 ? 4 : v;
}

void rsAppendSourceLabel(std::string& out, const StateTree& tree, const RouteSource& s) {
  char digits[16];
  switch (s.kind) {
    case 1:
      appendDeckMenuLabel(out, tree, s.deck);
      out.append(kRsDot).append("Program");
      return;
    case 2:
      appendDeckMenuLabel(out, tree, s.deck);
      out.append(kRsDot).append("Preview");
      return;
    case 3:
      appendDeckMenuLabel(out, tree, s.deck);
      out.append(kRsDot).append("Layer ").append(digits, std::to_chars(digits, digits + sizeof digits, s.layer + 1).ptr);
      return;
    case 4:
      appendOutputLabel(out, tree, s.output);
      return;
    default:
      out.append("None");
  }
}

std::string rsItemText(const RouteSourceEntry& e, bool none) {
  std::string text = none ? e.label : std::string(e.rendering ? "\xE2\x97\x8F " : "\xE2\x97\x8B ") + e.label;
  text += "###route:";
  for (char c : e.id) text.push_back(c == '/' ? '.' : c);
  return text;
}

}  // namespace

std::string routeSourceText(const RouteSource& s) {
  switch (s.kind) {
    case 1:
      return "deck:" + std::to_string(s.deck);
    case 2:
      return "preview:" + std::to_string(s.deck);
    case 3:
      return "layer:" + std::to_string(s.deck) + "/" + std::to_string(s.layer);
    case 4:
      return "output:" + std::to_string(s.output);
    default:
      return "none";
  }
}

bool routeSourceExists(const StateTree& tree, const RouteSource& s) {
  switch (s.kind) {
    case 1:
      return rsDeckOffered(tree, s.deck);
    case 2:
      return rsDeckOffered(tree, s.deck) && schema::hasPreviewSide(tree, s.deck);
    case 3:
      return s.layer >= 0 && s.layer < 16 && rsDeckOffered(tree, s.deck) &&
             schema::mainLayerOccupancy(tree, s.deck)[std::size_t(s.layer)];
    case 4:
      return outputLive(tree, s.output);
    default:
      return false;
  }
}

std::string deckSourceLabel(const StateTree& tree, int deck) { return deckMenuLabel(tree, deck); }

std::string routeSourceLabel(const StateTree& tree, std::string_view text) {
  std::string label;
  appendRouteSourceLabel(label, tree, text);
  return label;
}

void appendRouteSourceLabel(std::string& out, const StateTree& tree, std::string_view text) {
  if (rsIsNone(text)) {
    out.append("None");
    return;
  }
  const RouteSource s = engine::parseRouteSource(text);
  if (s.kind == 0) out.append("\"").append(text).append("\"");
  else rsAppendSourceLabel(out, tree, s);
}

std::string targetContentName(const StateTree& tree, const ViewTable* views, int deck, int slot) {
  const int target = 2 * (deck * 16 + slot);
  if (deck < 0 || deck >= 8 || slot < 0 || slot >= 16) return "Empty";
  if (views) {
    const SlotMirror& m = slotMirrorOf(*views, target);
    if (!m.name.empty()) return generatorDisplayName(m.generatorId, m.name);
  }
  const Property* plugin = tree.findProp(schema::generatorPluginPath(target));
  if (plugin && !plugin->sval.empty()) {
    if (isRouterId(plugin->sval)) return generatorDisplayName(plugin->sval, "Ovrak Router");
    return std::filesystem::path(plugin->sval).stem().string();
  }
  static const Seg deckKey(keys::intern("deck"));
  const Property* routed = tree.findProp(schema::generatorKeyPath(target, deckKey));
  if (routed && std::isfinite(routed->fval) && routed->fval >= 0.f)
    return "Deck " + std::to_string(schema::roundedValue(routed->fval) + 1) + " input";
  return "Empty";
}

int targetRouteState(const StateTree& tree, int target) {
  if (target < 0 || target > 511) return 4;
  return rsStateOf(tree.findProp(schema::routeStatePath(target)));
}

int effectRouteState(const StateTree& tree, int effectSlot) {
  if (effectSlot < 0 || effectSlot > 6271) return 4;
  // Built on first use per slot: only Routers in effect racks ask.
  static std::vector<Path> table(6272);
  Path& p = table[std::size_t(effectSlot)];
  if (p.empty()) {
    static const Seg route(keys::intern("route")), state(keys::intern("state"));
    p = schema::effectSlotKeyPath(effectSlot / 8, effectSlot % 8, route);
    p.push_back(state);
  }
  return rsStateOf(tree.findProp(p));
}

const char* routeStateText(int state) {
  if (state == 1) return "Router: no source";
  if (state == 2 || state == 3) return "Router: source not rendering";
  return nullptr;
}

std::vector<RouteSourceEntry> routeSourceEntries(const StateTree& tree, const ViewTable* views,
                                                 std::string_view current, bool routeGood) {
  const RouteSource cur = rsIsNone(current) ? RouteSource{} : engine::parseRouteSource(current);
  bool found = rsIsNone(current);
  std::vector<RouteSourceEntry> out;
  out.push_back({"none", "None", false, true, false});
  auto offer = [&](const RouteSource& s, std::string label, bool rendering, bool separator) {
    const bool isCurrent = rsSameSource(s, cur);
    found = found || isCurrent;
    out.push_back({routeSourceText(s), std::move(label), rendering || (isCurrent && routeGood), true, separator});
  };
  for (int d = 0; d < 8; ++d) {
    if (!rsDeckOffered(tree, d)) continue;
    using Stat = schema::DeckDebugStat;
    const std::array<Path, 7>& stats = schema::deckDebugStatPaths(d);
    const auto stat = [&](Stat k) { return rsReadout(tree, stats[std::size_t(k)]); };
    const std::string deckLabel = deckSourceLabel(tree, d);
    offer({1, d, 0, 0}, deckLabel + kRsDot + "Program", stat(Stat::passes) > 0.f, true);
    if (schema::hasPreviewSide(tree, d))
      offer({2, d, 0, 0}, deckLabel + kRsDot + "Preview", stat(Stat::previewMs) > 0.f, false);
    const std::array<bool, 16> occupied = schema::mainLayerOccupancy(tree, d);
    const auto live = std::uint32_t(std::max(0, schema::roundedValue(stat(Stat::contentLive))));
    for (int s = 0; s < 16; ++s) {
      if (!occupied[std::size_t(s)]) continue;
      offer({3, d, s, 0},
            deckLabel + kRsDot + "Layer " + std::to_string(s + 1) + kRsDot + targetContentName(tree, views, d, s),
            (live >> s) & 1u, false);
    }
  }
  bool firstOutput = true;
  for (int o = 0; o < 8; ++o) {
    if (!outputLive(tree, o)) continue;
    offer({4, 0, 0, o}, outputLabel(tree, o), true, firstOutput);
    firstOutput = false;
  }
  if (!found)
    out.push_back({std::string(current), routeSourceLabel(tree, current) + " (not available)", false, false, true});
  return out;
}

std::optional<std::string> routeSourceList(const StateTree& tree, const ViewTable* views, std::string_view current,
                                           bool routeGood) {
  const std::vector<RouteSourceEntry> entries = routeSourceEntries(tree, views, current, routeGood);
  const RouteSource cur = rsIsNone(current) ? RouteSource{} : engine::parseRouteSource(current);
  std::optional<std::string> picked;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RouteSourceEntry& e = entries[i];
    const bool none = i == 0;
    if (e.separatorBefore) ImGui::Separator();
    const bool selected = !e.enabled || (none ? rsIsNone(current) : rsSameSource(engine::parseRouteSource(e.id), cur));
    const std::string text = rsItemText(e, none);
    if (ImGui::Selectable(text.c_str(), selected, e.enabled ? 0 : ImGuiSelectableFlags_Disabled) && e.enabled &&
        !selected)
      picked = e.id;
    if (probing()) probe("route/" + e.id);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      if (!e.enabled)
        ImGui::SetTooltip("Kept as stored: the Router shows nothing until this exists again");
      else if (!none)
        ImGui::SetTooltip("%s", e.rendering ? "Rendered last frame"
                                            : "Not rendering now \xE2\x80\x94 picking it makes it render");
    }
  }
  return picked;
}

std::optional<std::string> routeSourceCombo(const char* label, const StateTree& tree, const ViewTable* views,
                                            std::string_view current, bool routeGood) {
  std::string preview = routeSourceLabel(tree, current);
  if (!rsIsNone(current)) {
    const RouteSource s = engine::parseRouteSource(current);
    if (s.kind == 0 || !routeSourceExists(tree, s)) preview += " (not available)";
  }
  std::optional<std::string> picked;
  const bool open = fittedCombo(label, preview.c_str());
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s\nWhat this Router shows, one frame late \xE2\x80\x94 another deck's program\nor preview, a "
                      "layer, or an output",
                      preview.c_str());
  if (open) {
    picked = routeSourceList(tree, views, current, routeGood);
    ImGui::EndCombo();
  }
  return picked;
}

bool routerSourceMenu(UiTree& tree, int target, const ViewTable* views) {
  if (target < 0 || target > 511) return false;
  const StateTree& st = tree.tree();
  const Property* plugin = st.findProp(schema::generatorPluginPath(target));
  if (!plugin || plugin->sval != "ovrak:router") return false;
  static const Seg sourceKey(keys::intern("Source"));
  const Path source = paths::withSeg(schema::generatorParamsPath(target), sourceKey);
  const Property* prop = st.findProp(source);
  const bool open = ImGui::BeginMenu("Router source", prop != nullptr);
  if (probing()) probe("slot/routerSource");
  if (open) {
    const std::string current = prop ? prop->sval : std::string();
    if (std::optional<std::string> picked = routeSourceList(st, views, current, targetRouteState(st, target) == 0))
      tree.setText(source, *picked);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  return true;
}

}  // namespace ovrak::ui
