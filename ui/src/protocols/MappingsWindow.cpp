#include "ovrak/ui/MappingsWindow.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::protocols::ui {
namespace {

constexpr std::uint32_t kMwText = 0xFFF5F4F4u;
constexpr std::uint32_t kMwDim = 0xFFAAA1A1u;
constexpr std::uint32_t kMwDimmer = 0xFF7A7171u;
constexpr std::uint32_t kMwOnColor = 0xFF050505u;

float mwPx(float unscaled) { return unscaled * ovrak::ui::scale(); }

void mwProbe(std::string_view name) {
  if (ovrak::ui::probing()) ovrak::ui::probe(name);
}

KeyId mwKey(std::string_view name) { return keys::intern(name); }

const Property* mwProp(const StateNode& node, std::string_view key) {
  const auto k = keys::find(key);
  return k ? node.prop(*k) : nullptr;
}


// protocols/<kind>/<child> without building a path.
const StateNode* mwKindChild(const StateTree& tree, KeyId kind, std::string_view child) {
  static const KeyId protocols = mwKey("protocols");
  const StateNode* p = tree.root.child(protocols);
  const StateNode* k = p ? p->child(kind) : nullptr;
  return k ? k->child(mwKey(child)) : nullptr;
}

const Property* mwKindProp(const StateTree& tree, KeyId kind, std::string_view key) {
  static const KeyId protocols = mwKey("protocols");
  const StateNode* p = tree.root.child(protocols);
  const StateNode* k = p ? p->child(kind) : nullptr;
  return k ? k->prop(mwKey(key)) : nullptr;
}

void mwFireMapId(ProtocolUiCtx& ctx, const char* command, const std::string& mapId) {
  static const KeyId mapIdKey = mwKey("mapId");
  ctx.commands.fire(mwKey(command), {ovrak::ui::CommandArg(mapIdKey, mapId)});
}

// A button in the protocol's colour with dark text while `on`.
bool mwColouredButton(const char* label, bool on, std::uint32_t color, bool small) {
  if (on) {
    ImGui::PushStyleColor(ImGuiCol_Button, color);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, color);
    ImGui::PushStyleColor(ImGuiCol_Text, kMwOnColor);
  }
  const bool clicked = small ? ImGui::SmallButton(label) : ImGui::Button(label);
  if (on) ImGui::PopStyleColor(4);
  return clicked;
}

void mwOutSlider(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, const char* label,
                 std::string_view key) {
  float v = floatOf(map, key, 0.f);
  fillLabelWidth(label);
  if (ImGui::SliderFloat(label, &v, 0.f, 1.f, "%.2f"))
    ctx.tree->setFloat(schema::protocolMapKeyPath(ctx.kind, mapId, key), std::clamp(v, 0.f, 1.f));
  mwProbe(label);
}

}  // namespace

void claimMap(ProtocolUiCtx& ctx, const std::string& mapId) { mwFireMapId(ctx, "mapClaim", mapId); }

bool resolveMapTarget(const UiTree& tree, const ProtocolUi& u, const std::string& mapId, Path& out) {
  const ovrak::ui::ProtocolBadge e = u.entry();
  const StateNode* maps = mwKindChild(tree.tree(), mwKey(e.name), "maps");
  const auto idKey = keys::find(mapId);
  const StateNode* map = maps && idKey ? maps->child(*idKey) : nullptr;
  if (map) {
    const Property* target = mwProp(*map, "target");
    if (target && !target->sval.empty()) {
      std::optional<Path> p = paths::find(target->sval);
      if (!p) return false;
      out = std::move(*p);
      return true;
    }
  }
  return ProtocolBase::findBoundTarget(tree.tree(), schema::protocolMapsPath(e.name), e.bindClass, mapId, out);
}

std::string describeTarget(const UiTree& tree, const ProtocolUi& u, const std::string& mapId,
                           const std::function<std::string(const Path&)>& describe) {
  Path p;
  if (resolveMapTarget(tree, u, mapId, p)) {
    if (describe) return describe(p);
    const std::size_t from = p.size() > 3 ? p.size() - 3 : 0;
    return paths::toText(PathView(p).subspan(from));
  }
  const StateNode* maps = mwKindChild(tree.tree(), mwKey(u.entry().name), "maps");
  const auto idKey = keys::find(mapId);
  const StateNode* map = maps && idKey ? maps->child(*idKey) : nullptr;
  if (!map) return {};
  if (const std::string& target = textOf(*map, "target"); !target.empty()) return target;
  const std::string& missing = textOf(*map, "missing");
  if (missing.empty()) return {};
  return missing.substr(0, missing.find('\n')) + "  (missing)";
}

bool hasPadState(const UiTree& tree, const StateNode& map) {
  const std::string& target = textOf(map, "target");
  if (target.empty()) return false;
  std::optional<Path> p = paths::find(target);
  if (!p || p->empty()) return false;
  const Property* trigger = tree.tree().findProp(*p);
  if (!trigger || trigger->type != PropType::Trigger) return false;
  p->back() = Seg(mwKey("state"));
  const Property* state = tree.tree().findProp(*p);
  return state && state->type == PropType::Int;
}

std::string endpointLabel(const UiTree& tree, const ProtocolUi& u, const StateNode& map) {
  const std::string noun = u.endpointNoun();
  const KeyId kind = mwKey(u.entry().name);
  if (u.numberedEndpoints()) {
    const int n = intOf(map, "endpoint", 0);
    if (n == 0) return "Any " + noun;
    std::string out = noun + " " + std::to_string(n);
    if (const StateNode* endpoints = mwKindChild(tree.tree(), kind, "endpoints"))
      for (const auto& [slug, endpoint] : endpoints->children)
        if (intOf(endpoint, "ordinal", 0) == n) {
          if (const std::string& name = textOf(endpoint, "name"); !name.empty()) out += " \xC2\xB7 " + name;
          break;
        }
    return out;
  }
  const std::string& slug = textOf(map, "endpoint");
  if (slug.empty()) return "(none)";
  const StateNode* endpoints = mwKindChild(tree.tree(), kind, "endpoints");
  const auto slugKey = keys::find(slug);
  const StateNode* endpoint = endpoints && slugKey ? endpoints->child(*slugKey) : nullptr;
  if (endpoint)
    if (const std::string& name = textOf(*endpoint, "name"); !name.empty()) return name;
  return slug;
}

std::string endpointLabelFor(const UiTree& tree, const ProtocolUi& u, int number) {
  StateNode scratch;
  scratch.ensureProp(mwKey("endpoint"), PropType::Float).fval = float(number);
  return endpointLabel(tree, u, scratch);
}

ProtocolUi* MappingsWindows::findUi(std::string_view kind) const {
  for (ProtocolUi* u : uis)
    if (u->entry().name == kind) return u;
  return nullptr;
}

ProtocolUiCtx& MappingsWindows::tabCtx(UiTree& tree, ProtocolUi& u, const std::vector<ProtocolUiModel>* models) {
  const ovrak::ui::ProtocolBadge e = u.entry();
  auto it = ctxs_.find(e.name);
  if (it == ctxs_.end() || it->second.tree != &tree) {
    if (it != ctxs_.end()) ctxs_.erase(it);
    it = ctxs_.emplace(e.name, makeProtocolUiCtx(tree, u, models)).first;
  }
  it->second.model = &modelFor(models, e.name);
  return it->second;
}

MappingsWindows::RowTexts& MappingsWindows::rowTexts(const UiTree& tree, ProtocolUi& u, const std::string& mapId,
                                                     const StateNode& map) {
  const ovrak::ui::ProtocolBadge e = u.entry();
  RowTexts& r = rows_[{mwKey(e.name), mwKey(mapId)}];
  if (r.version != tree.tree().version) {
    r.version = tree.tree().version;
    ovrak::ui::bindSourceNameInto(PathId::of(schema::protocolMapKeyPath(e.name, mapId, "out")), r.badge);
    u.describeInputInto(tree, map, r.input);
    r.target = describeTarget(tree, u, mapId, describePath);
  }
  return r;
}

MappingsWindows::EditorTexts& MappingsWindows::editorTexts(const UiTree& tree, ovrak::ui::ControlCtx* c,
                                                           ProtocolUi& u, const std::string& mapId,
                                                           const StateNode& map) {
  EditorTexts& t = editor_;
  const ovrak::ui::ProtocolBadge e = u.entry();
  if (t.version == tree.tree().version && t.kind == e.name && t.mapId == mapId) return t;
  t.version = tree.tree().version;
  t.kind = e.name;
  t.mapId = mapId;
  t.endpoint = endpointLabel(tree, u, map);
  t.target = describeTarget(tree, u, mapId, describePath);
  t.padState = hasPadState(tree, map);
  t.path.clear();
  t.found = resolveMapTarget(tree, u, mapId, t.path);
  t.aims.clear();
  t.aimTexts.clear();
  if (t.found && c) {
    t.aims = c->controlAddresses(t.path, true);
    for (const ovrak::ui::ControlAddress& a : t.aims)
      t.aimTexts.push_back(paths::toText(a.path));
  }
  return t;
}

void MappingsWindows::openMapping(ovrak::ui::PanelShell& shell, const std::string& kind, const std::string& mapId) {
  selectedMap[kind] = mapId;
  currentTab = kind;
  selectTab = true;
  shell.summon("protocolMaps");
}

bool MappingsWindows::hoveredMapTarget(const UiTree& tree, Path& outPath, int& outProtocol) const {
  if (hoveredFrame_ < ImGui::GetFrameCount() - 1 || hoveredMapId_.empty()) return false;
  const ProtocolUi* u = findUi(hoveredKind_);
  if (!u || !resolveMapTarget(tree, *u, hoveredMapId_, outPath)) return false;
  outProtocol = ovrak::ui::protocolNumber(hoveredKind_);
  return true;
}

void MappingsWindows::mappingsTick(ovrak::ui::PanelCtx&, bool active) {
  if (!active || !placement->moveToCorner) return;
  ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
  ImGui::SetNextWindowFocus();
  ovrak::ui::placeMapsWindow(*placement);
}

bool MappingsWindows::windowControls(std::uint32_t color, float reserve) {
  if (isDocked && isDocked()) return false;
  const ImGuiStyle& st = ImGui::GetStyle();
  const char* pinLabel = placement->pinned ? "Pinned" : "Pin";
  const float need = 2.f * st.FramePadding.x + ImGui::CalcTextSize("Move").x + st.ItemSpacing.x +
                     ImGui::CalcTextSize(pinLabel).x + 2.f * st.FramePadding.x +
                     (reserve > 0.f ? st.ItemSpacing.x + reserve : 0.f);
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - need));
  if (ImGui::SmallButton("Move")) {
    placement->corner = (placement->corner + 1) % 4;
    placement->moveToCorner = true;
  }
  mwProbe("Move");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Move the window to the next corner of the screen.");
  ImGui::SameLine();
  if (mwColouredButton(placement->pinned ? "Pinned###pin" : "Pin###pin", placement->pinned, color, true))
    placement->pinned = !placement->pinned;
  mwProbe("Pin");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep this window open when map mode ends.");
  if (reserve > 0.f) ImGui::SameLine();
  return true;
}

bool MappingsWindows::mapRow(ovrak::ui::PanelCtx&, UiTree& tree, ProtocolUi& u, const std::string& mapId,
                             const StateNode& map) {
  ImGui::PushID(mapId.c_str());
  const ovrak::ui::ProtocolBadge e = u.entry();
  const std::string& name = textOf(map, "name");
  const std::string& label = name.empty() ? mapId : name;
  const auto sel = selectedMap.find(e.name);
  const bool selected = sel != selectedMap.end() && sel->second == mapId;
  const bool clicked = ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowItemOverlap,
                                         ImVec2(0.f, ImGui::GetTextLineHeightWithSpacing()));
  if (clicked) selectedMap[e.name] = mapId;
  if (listing_ && ImGui::IsItemHovered()) {
    hoveredKind_.assign(e.name);
    hoveredMapId_.assign(mapId);
    hoveredFrame_ = ImGui::GetFrameCount();
  }
  if (ovrak::ui::probing()) ovrak::ui::probe("row/" + mapId);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float w = max.x - min.x, y = min.y + mwPx(2.f);
  const RowTexts& r = rowTexts(tree, u, mapId, map);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(ImVec2(min.x + mwPx(6.f), y), e.color, r.badge.c_str());
  const float nameX = min.x + mwPx(6.f) + ImGui::CalcTextSize(r.badge.c_str()).x + mwPx(6.f);
  ovrak::ui::drawFittedText(dl, ImVec2(nameX, y), min.x + 0.42f * w - mwPx(4.f), kMwText, label);
  ovrak::ui::drawFittedText(dl, ImVec2(min.x + 0.42f * w, y), min.x + 0.72f * w - mwPx(4.f), kMwDim, r.input);
  key_.assign("\xE2\x86\x92 ").append(r.target.empty() ? std::string_view("\xE2\x80\x94") : r.target);
  ovrak::ui::drawFittedText(dl, ImVec2(min.x + 0.72f * w, y), max.x - mwPx(2.f), r.target.empty() ? kMwDimmer : kMwDim,
                            key_);
  const float v = std::clamp(floatOf(map, "out", 0.f), 0.f, 1.f);
  if (v > 0.f)
    dl->AddRectFilled(ImVec2(min.x, max.y - std::max(1.f, std::floor(mwPx(2.f)))), ImVec2(min.x + v * w, max.y),
                      (e.color & 0x00FFFFFFu) | 0xC8000000u);
  ImGui::PopID();
  return clicked;
}

void MappingsWindows::mapEditor(ovrak::ui::PanelCtx& panel, ProtocolUiCtx& ctx, ProtocolUi& u,
                                const std::string& mapId, const StateNode& map) {
  const ovrak::ui::ProtocolBadge e = u.entry();
  UiTree& tree = *ctx.tree;
  ovrak::ui::ControlCtx* c = panel.controls;
  const EditorTexts& t = editorTexts(tree, c, u, mapId, map);

  // Name.
  key_.assign(e.name).append("/").append(mapId);
  ImGui::SetNextItemWidth(-1.f);
  if (ovrak::ui::inputString(nameEdit, "##mapname", key_, textOf(map, "name"), 0))
    tree.setText(schema::protocolMapKeyPath(e.name, mapId, "name"), nameEdit.buf);
  mwProbe("##mapname");
  ImGui::Separator();

  // Endpoint.
  fillLabelWidth(u.endpointNoun());
  ovrak::ui::fitTextInto(t.endpoint, ImGui::CalcItemWidth() - ImGui::GetFrameHeight(), fit_);
  if (ImGui::BeginCombo(u.endpointNoun(), fit_.c_str())) {
    if (u.numberedEndpoints()) {
      const int current = intOf(map, "endpoint", 0);
      for (int n = 0; n <= 8; ++n) {
        const std::string label = endpointLabelFor(tree, u, n);
        if (ImGui::Selectable(label.c_str(), n == current)) {
          tree.setFloat(schema::protocolMapKeyPath(e.name, mapId, "endpoint"), float(n));
          claimMap(ctx, mapId);
        }
        mwProbe(label);
      }
    } else {
      const StateNode* endpoints = mwKindChild(tree.tree(), ctx.kindKey, "endpoints");
      if (!endpoints || endpoints->children.empty()) ImGui::TextDisabled("none configured");
      if (endpoints)
        for (const auto& [slugKey, endpoint] : endpoints->children) {
          const std::string& slug = keys::nameOf(slugKey);
          const std::string& name = textOf(endpoint, "name");
          ImGui::PushID(slug.c_str());
          if (ImGui::Selectable(name.empty() ? slug.c_str() : name.c_str(), slug == textOf(map, "endpoint"))) {
            tree.setText(schema::protocolMapKeyPath(e.name, mapId, "endpoint"), slug);
            claimMap(ctx, mapId);
          }
          ImGui::PopID();
          mwProbe(name.empty() ? slug : name);
        }
    }
    ImGui::EndCombo();
  } else {
    mwProbe("##endpoint");
  }
  if (u.drawMapFields(ctx, mapId, map)) claimMap(ctx, mapId);

  if (ImGui::Button(u.learnLabel())) mwFireMapId(ctx, "learnMap", mapId);
  mwProbe(u.learnLabel());
  ImGui::SameLine();
  ImGui::TextDisabled("(move a control to capture)");
  ImGui::Separator();

  // Mode and ranges.
  const std::vector<std::string>& names = u.modeNames();
  const int mode = names.empty() ? 0 : std::clamp(intOf(map, "mode", 0), 0, int(names.size()) - 1);
  if (ImGui::BeginCombo("Mode", names.empty() ? "" : names[std::size_t(mode)].c_str())) {
    for (int i = 0; i < int(names.size()); ++i) {
      if (ImGui::Selectable(names[std::size_t(i)].c_str(), i == mode))
        tree.setFloat(schema::protocolMapKeyPath(e.name, mapId, "mode"), float(i));
      mwProbe(names[std::size_t(i)]);
    }
    ImGui::EndCombo();
  } else {
    mwProbe("Mode");
  }
  u.drawInputRange(ctx, mapId, map, mode);
  mwOutSlider(ctx, mapId, map, "Out min", "outMin");
  mwOutSlider(ctx, mapId, map, "Out max", "outMax");
  bool invert = floatOf(map, "invert", 0.f) >= 0.5f;
  if (ImGui::Checkbox("Invert", &invert))
    tree.setFloat(schema::protocolMapKeyPath(e.name, mapId, "invert"), invert ? 1.f : 0.f);
  mwProbe("Invert");
  u.drawModeFields(ctx, mapId, map, mode);

  ImGui::TextUnformatted("out");
  ImGui::SameLine();
  ImGui::ProgressBar(floatOf(map, "out", 0.f), ImVec2(-1.f, 0.f));

  // Feedback and lights.
  if (u.hasFeedback() && !textOf(map, "target").empty() && u.modeIsContinuous(mode)) {
    static const char* const kFeedback[] = {"Animate", "Freeze"};
    const int fb = std::clamp(intOf(map, "feedbackMode", 0), 0, 1);
    if (ImGui::BeginCombo("Feedback", kFeedback[fb])) {
      for (int i = 0; i < 2; ++i) {
        if (ImGui::Selectable(kFeedback[i], i == fb))
          tree.setFloat(schema::protocolMapKeyPath(e.name, mapId, "feedbackMode"), float(i));
        mwProbe(kFeedback[i]);
      }
      ImGui::EndCombo();
    } else {
      mwProbe("Feedback");
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Where a surface's fader goes when the value moves under it.\nAnimate: it follows driven motion too, "
          "rate-limited.\nFreeze: it stays put while the value is driven and lands on release.\nBoth reposition "
          "on a selection or generator change.");
  }
  if (u.hasFeedback() && t.padState) {
    fillLabelWidth("Lights");
    if (ovrak::ui::inputString(lightsEdit, "Lights", key_, textOf(map, "lights"), 2))
      tree.setText(schema::protocolMapKeyPath(e.name, mapId, "lights"), lightsEdit.buf);
    mwProbe("Lights");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "What the button shows for each state of the pad, in order:\nnone  empty  stored  cannot load  previewed  "
          "coming  playing\ne.g. \"0 0 5 7 13 21 29\"; \"21/2\" sends 21 on MIDI channel 2.\nEmpty: 127 for "
          "previewed, coming and playing, 0 otherwise.");
  }

  // Target.
  ImGui::Separator();
  ImGui::Text("Target: %s", t.target.empty() ? "not assigned" : t.target.c_str());
  const int n = ovrak::ui::protocolNumber(e.name);
  ovrak::ui::MapAim* r = c ? c->frame.aim : nullptr;
  const bool pending = r && r->protocol == n && r->mapId == mapId;
  if (mwColouredButton(pending ? "Click a control\xE2\x80\xA6  (cancel)###assign" : "Assign target###assign",
                       pending, e.color, false) &&
      r) {
    r->protocol = n;
    if (pending)
      r->mapId.clear();
    else
      r->mapId = mapId;
  }
  mwProbe("Assign target");
  ImGui::SameLine();
  ImGui::BeginDisabled(!t.found);
  if (ImGui::Button("Locate control") && revealPath) revealPath(t.path);
  ImGui::EndDisabled();
  mwProbe("Locate control");

  // Aim at: the target's other addresses.
  if (!t.found || !c || t.aims.size() < 2) return;
  ImGui::TextDisabled("Aim at");
  const float x0 = ImGui::GetCursorScreenPos().x, width = ImGui::GetContentRegionAvail().x;
  const float pad = 2.f * ImGui::GetStyle().FramePadding.x;
  bool first = true;
  for (std::size_t i = 0; i < t.aims.size(); ++i) {
    const ovrak::ui::ControlAddress& a = t.aims[i];
    if (a.path == t.path) continue;
    const std::string& label = a.label.empty() ? t.aimTexts[i] : a.label;
    char id[160];
    std::snprintf(id, sizeof id, "%s##aim%zu", label.c_str(), i);
    if (!first) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + ImGui::CalcTextSize(label.c_str()).x + pad > x0 + width) ImGui::NewLine();
    }
    first = false;
    if (ImGui::SmallButton(id)) {
      static const KeyId assign = mwKey("assign"), protocol = mwKey("assignProtocol"), id_ = mwKey("assignId"),
                         path = mwKey("assignPath");
      ovrak::ui::CommandRef(tree, schema::protocolSetCommandsPath())
          .fire(assign, {ovrak::ui::CommandArg(protocol, e.name), ovrak::ui::CommandArg(id_, mapId),
                         ovrak::ui::CommandArg(path, t.aimTexts[i])});
    }
    mwProbe(label);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Move this mapping onto %s.", t.aimTexts[i].c_str());
  }
}

void MappingsWindows::mappingsBody(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models) {
  ovrak::ui::ControlCtx* c = panel.controls;
  // A mapping the shell asked to show (a control's menu, a find answer).
  if (placement->filterProtocol > 0 && !placement->filterMapId.empty()) {
    if (const ovrak::ui::ProtocolBadge* b = ovrak::ui::registeredProtocol(placement->filterProtocol)) {
      selectedMap[b->name] = placement->filterMapId;
      currentTab = b->name;
      selectTab = true;
    }
    placement->filterProtocol = 0;
    placement->filterMapId.clear();
  }

  learnShown = false;
  if (c && c->frame.lastLearnClick) {
    const ovrak::ui::LearnClick& pick = *c->frame.lastLearnClick;
    if (pick.count != pickSeen) {
      pickSeen = pick.count;
      editorForced = false;
    }
    const bool armed = c->frame.learnTarget && c->frame.learnTarget->has_value();
    const bool active = pick.control.has_value() && c->frame.mapMode && *c->frame.mapMode;
    if (armed && active && !editorForced) {
      learnShown = true;
      learnView(panel, models, *c);
      return;
    }
  }

  if (!ImGui::BeginTabBar("##protocols")) return;
  // Drawing a tab moves currentTab, so the asked-for one is taken first.
  const std::string wanted = selectTab ? currentTab : std::string();
  selectTab = false;
  for (ProtocolUi* u : uis) {
    const ovrak::ui::ProtocolBadge e = u->entry();
    const ImGuiTabItemFlags flags = !wanted.empty() && e.name == wanted ? ImGuiTabItemFlags_SetSelected : 0;
    const bool open = ImGui::BeginTabItem(u->title(), nullptr, flags);
    mwProbe(u->title());
    if (!open) continue;
    drawTab(panel, models, *u);
    ImGui::EndTabItem();
  }
  ImGui::EndTabBar();
}

void MappingsWindows::drawTab(ovrak::ui::PanelCtx& panel, const std::vector<ProtocolUiModel>* models,
                              ProtocolUi& u) {
  const ovrak::ui::ProtocolBadge e = u.entry();
  UiTree& tree = *panel.ui.ui;
  currentTab = e.name;
  ProtocolUiCtx& ctx = tabCtx(tree, u, models);
  auto selIt = selectedMap.find(e.name);
  if (selIt == selectedMap.end()) selIt = selectedMap.emplace(e.name, std::string()).first;
  std::string& sel = selIt->second;

  // Off banner.
  if (const Property* enabled = mwKindProp(tree.tree(), ctx.kindKey, "enabled"); enabled && enabled->fval < 0.5f) {
    ImGui::TextColored(ImColor(kMwDim), "%s is off \xE2\x80\x94 nothing is listening", u.title());
    char label[64];
    std::snprintf(label, sizeof label, "Enable %s", u.title());
    if (ImGui::Button(label)) tree.setFloat(schema::protocolKeyPath(e.name, "enabled"), 1.f);
    mwProbe("Enable");
    ImGui::SameLine();
    if (ImGui::SmallButton("Protocol Setup")) panel.shell.summon("protocolSetup");
    mwProbe("Protocol Setup");
    ImGui::Separator();
  }

  // Set bar.
  const ProtocolUiModel& model = *ctx.model;
  ovrak::ui::SetBarAction action = ovrak::ui::SetManager::drawBar(
      setBar, model.sets, model.activeSetSlug, model.activeSetName,
      barSpec(e.name, filePicker ? filePicker : panel.picker), nullptr);
  if (action.kind == ovrak::ui::SetBarAction::Switch || action.kind == ovrak::ui::SetBarAction::Create) sel.clear();
  // The bar acts on the active set and names no slug of its own.
  if ((action.kind == ovrak::ui::SetBarAction::Rename || action.kind == ovrak::ui::SetBarAction::Delete ||
       action.kind == ovrak::ui::SetBarAction::Export) &&
      action.slug.empty())
    action.slug = model.activeSetSlug;
  if (action.kind != ovrak::ui::SetBarAction::None) applySetAction(panel, e.name, action);
  ImGui::Separator();

  // Buttons.
  if (ImGui::Button("Add")) {
    static const KeyId mapAdd = mwKey("mapAdd"), learnMap = mwKey("learnMap");
    ctx.commands.fire(mapAdd);
    ctx.commands.fire(learnMap);
    sel.clear();
  }
  mwProbe("Add");
  ImGui::SameLine();
  ImGui::BeginDisabled(sel.empty());
  if (ImGui::Button("Remove") && !sel.empty()) {
    mwFireMapId(ctx, "mapRemove", sel);
    sel.clear();
  }
  ImGui::EndDisabled();
  mwProbe("Remove");
  ImGui::SameLine();
  static const Path armedPath = paths::parse("protocols/find/armed");
  const Property* armed = tree.tree().findProp(armedPath);
  const bool listening = armed && armed->fval >= 0.5f;
  if (mwColouredButton(listening ? "Listening\xE2\x80\xA6###find" : "Find by input###find", listening, e.color,
                       false)) {
    static const Path findPath = schema::protocolSetCommandPath("findByInput");
    tree.fire(findPath);
  }
  mwProbe("Find by input");
  ImGui::SameLine();
  if (ImGui::Button("Reveal Files")) ctx.commands.fire(mwKey("reveal"));
  mwProbe("Reveal Files");
  windowControls(e.color, 0.f);
  ImGui::Separator();

  // Map list and editor.
  const StateNode* maps = mwKindChild(tree.tree(), ctx.kindKey, "maps");
  ImGui::BeginChild("maplist", ImVec2(ImGui::GetContentRegionAvail().x * 0.42f, 0.f), true);
  if (!maps || maps->children.empty())
    ImGui::TextWrapped("No mappings yet. Toggle MAP and click a control, or press Add.");
  listing_ = true;
  if (maps)
    for (const auto& [key, map] : maps->children) mapRow(panel, tree, u, keys::nameOf(key), map);
  listing_ = false;
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("mapdetail", ImVec2(0.f, 0.f), true);
  const auto selKey = sel.empty() ? std::nullopt : keys::find(sel);
  const StateNode* selected = maps && selKey ? maps->child(*selKey) : nullptr;
  if (selected)
    mapEditor(panel, ctx, u, sel, *selected);
  else
    ImGui::TextDisabled("Select a mapping to edit what it listens to and how it responds.");
  ImGui::EndChild();
}

}  // namespace ovrak::protocols::ui
