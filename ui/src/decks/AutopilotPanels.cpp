// The autopilot's Auto button, settings panel, status block and card rules.
#include "ovrak/ui/AutopilotPanels.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/SmallWidgets.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr std::uint32_t kApAccent = packColor(120, 190, 255);
constexpr std::uint32_t kApAmber = packColor(242, 191, 51);
constexpr std::uint32_t kApHeldGrey = packColor(113, 113, 122);

float apTree(const StateTree& tree, const Path& p, float fallback) {
  const Property* prop = trailProp(tree, p);
  return prop && std::isfinite(prop->fval) ? prop->fval : fallback;
}

int apRounded(const StateTree& tree, const Path& p, int fallback) {
  const Property* prop = tree.findProp(p);
  return prop && std::isfinite(prop->fval) ? schema::roundedValue(prop->fval) : fallback;
}

std::vector<std::string> apNames(const schema::OptionNames& list) { return list ? *list : std::vector<std::string>{}; }

const char* const* apCStrings(const schema::OptionNames& list) {
  // The option lists live for the process; their c_str()s stay valid.
  static thread_local std::vector<const char*> out;
  out.clear();
  if (list)
    for (const std::string& n : *list) out.push_back(n.c_str());
  return out.data();
}

// The card whose id is `id`, or null.
const CardStripEntry* apCardById(const std::vector<CardStripEntry>& entries, int id) {
  for (const CardStripEntry& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

void apLabel(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(78.f * scale());
}

// The deck's "end": not among the schema's cached autopilot keys, so built once here.
const Path& apEndPath(int deck) {
  static const std::array<Path, 8> table = [] {
    std::array<Path, 8> t;
    for (int d = 0; d < 8; ++d) t[std::size_t(d)] = schema::deckPilotKeyPath(d, "end");
    return t;
  }();
  return table[std::size_t(std::clamp(deck, 0, 7))];
}

void apTooltip(const ControlCtx* cc, const char* text) {
  if (text && ImGui::IsItemHovered() && !(cc && overlayActive(*cc))) ImGui::SetTooltip("%s", text);
}

// The deck followed: a bindable choice among the other live decks. While
// bound the bind range strip stands in for the combo.
void apLeaderCombo(PanelCtx& ctx, const AutopilotTarget& target, float width) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  ControlCtx* cc = ctx.controls;
  const Path leaderPath = target.keyPath("followDeck");
  static const BindState kNoBind;
  const BindState& bs = cc ? bindStateFor(*cc, tree, leaderPath) : kNoBind;
  const Property* prop = st.findProp(leaderPath);
  const bool bound = prop && std::any_of(prop->binds.begin(), prop->binds.end(), [](PathId b) { return bool(b); });
  if (cc) allowOverlay(*cc);
  ImGui::SetNextItemWidth(width);
  if (bound && cc) {
    bindRangeStrip(*cc, tree, leaderPath, "##apleader", bs, ImVec2(width, 0.f), "%.0f", nullptr, false);
  } else {
    // The stored leader's title even when that deck is not live now.
    const int leader = apRounded(st, leaderPath, -1);
    const std::string preview = leader < 0 ? std::string("None") : deckMenuLabel(st, leader);
    beginDrivenStyle(bs);
    if (fittedCombo("##apleader", preview.c_str())) {
      for (int d = -1; d < 8; ++d) {
        if (d >= 0 && (d == target.deck || !schema::isDeckLive(st, d))) continue;
        ImGui::PushID(d);
        const std::string name = d < 0 ? std::string("None") : deckMenuLabel(st, d);
        if (ImGui::Selectable(name.c_str(), d == leader) && d != leader) tree.setFloat(leaderPath, float(d));
        if (d == leader) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    endDrivenStyle(bs);
  }
  if (probing()) probe("pilot/apleader");
  apTooltip(cc, "The deck this one follows: whenever it takes a card, so does this one.");
  if (cc) {
    mapOverlay(*cc, tree, leaderPath);
    if (beginItemMenu("##apleaderbind")) {
      controlMenu(*cc, tree, leaderPath, bs);
      ImGui::EndPopup();
    }
  }
}

}  // namespace

Path AutopilotTarget::keyPath(std::string_view key) const {
  if (!isRow()) return schema::deckPilotKeyPath(deck, key);
  if (key == "next") {
    static const Seg autopilot(keys::intern("autopilot"));
    return paths::withSeg(schema::cardsRowKeyPath(deck, rowSlot % 16, autopilot), Seg(keys::intern(key)));
  }
  return schema::rowPilotKeyPath(rowSlot, key);
}

const char* timingUnitName(int timing) {
  switch (timing) {
    case 0:
      return "bars";
    case 1:
      return "beats";
    case 2:
      return "s";
    default:
      return "";
  }
}

bool autopilotOwnsPreview(const StateTree& tree, int deck) {
  if (deck < 0 || deck > 7) return false;
  // Asked every frame by the Grid window: read through the cards node, building no path.
  static const KeyId owner = keys::intern("previewOwner");
  const StateNode* cards = tree.findNode(schema::deckCardsPath(deck));
  const Property* p = cards ? cards->prop(owner) : nullptr;
  return p && std::isfinite(p->fval) && schema::roundedValue(p->fval) == 1;
}

std::string cardPickLabel(int position, std::string_view name) {
  return std::to_string(position + 1) + " \xC2\xB7 " + std::string(name);
}

bool valueCombo(UiTree& tree, const Path& p, const char* id, const std::vector<std::string>& names,
                const std::vector<int>& values, float width, const char* tooltip, const char* fallbackPreview) {
  const Property* prop = tree.tree().findProp(p);
  const int current = prop && std::isfinite(prop->fval) ? schema::roundedValue(prop->fval)
                      : values.empty()                  ? 0
                                                        : values.front();
  const char* preview = fallbackPreview ? fallbackPreview : "";
  const std::size_t n = std::min(names.size(), values.size());
  for (std::size_t i = 0; i < n; ++i)
    if (values[i] == current) preview = names[i].c_str();
  bool wrote = false;
  ImGui::SetNextItemWidth(width);
  if (fittedCombo(id, preview)) {
    for (std::size_t i = 0; i < n; ++i) {
      ImGui::PushID(int(i));
      if (ImGui::Selectable(names[i].c_str(), values[i] == current) && values[i] != current)
        wrote = tree.setFloat(p, float(values[i]));
      if (values[i] == current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (probing()) probe(std::string("pilot/") + (id[0] == '#' && id[1] == '#' ? id + 2 : id));
  if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  return wrote;
}

bool flagCheckbox(UiTree& tree, const Path& p, const char* label, const char* tooltip) {
  const Property* prop = tree.tree().findProp(p);
  bool on = prop && prop->fval >= 0.5f;
  const bool changed = ImGui::Checkbox(label, &on);
  if (probing()) probe(std::string("pilot/") + label);
  if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  return changed && tree.setFloat(p, on ? 1.f : 0.f);
}

float DeckPanel::pilotValue(PanelCtx& ctx, const Path& p) {
  const UiTree& tree = *ctx.ui.ui;
  if (ctx.controls) {
    const BindState& bs = bindStateFor(*ctx.controls, *ctx.ui.ui, p);
    if (bs.driven && bs.hasValue) return bs.value;
  }
  return apTree(tree.tree(), p, 0.f);
}

bool DeckPanel::isAutopilotOn(PanelCtx& ctx, int deck) {
  if (deck < 0 || deck > 7) return false;
  return pilotValue(ctx, schema::deckPilotKeyPath(deck, "enabled")) >= 0.5f;
}

namespace {

// The status block's lines while the autopilot runs.
int apStatusLinesWhenOn(const StateTree& tree, int deck) {
  int lines = 4;
  if (std::clamp(apRounded(tree, schema::deckPilotKeyPath(deck, "timing"), 0), 0, 4) == 4) ++lines;
  if (apRounded(tree, apEndPath(deck), 0) == 1) ++lines;
  return lines;
}

}  // namespace

int DeckPanel::autopilotStatusLines(const StateTree& tree, int deck) {
  if (deck < 0 || deck > 7 || apTree(tree, schema::deckPilotKeyPath(deck, "enabled"), 0.f) < 0.5f) return 0;
  return apStatusLinesWhenOn(tree, deck);
}

int DeckPanel::autopilotStatusLines(PanelCtx& ctx, int deck) {
  // The same switch the status block draws by, so the reserved lines match it.
  return isAutopilotOn(ctx, deck) ? apStatusLinesWhenOn(ctx.ui.ui->tree(), deck) : 0;
}

bool DeckPanel::pilotPadButton(PanelCtx& ctx, const Path& p, const char* label, float width, bool highlighted,
                               const char* tooltip) {
  UiTree& tree = *ctx.ui.ui;
  ControlCtx* cc = ctx.controls;
  if (highlighted) ImGui::PushStyleColor(ImGuiCol_Button, kApAccent);
  if (cc) allowOverlay(*cc);
  const bool clicked = ImGui::Button(label, ImVec2(width, 0.f));
  if (highlighted) ImGui::PopStyleColor();
  if (probing()) probe(std::string("pilot/") + label);
  const bool fired = clicked && !ctx.probe && tree.tree().findProp(p) && tree.fire(p);
  apTooltip(cc, tooltip);
  if (cc) {
    mapOverlay(*cc, tree, p);
    cc->flash.draw(tree, p);
  }
  char popup[96];
  std::snprintf(popup, sizeof popup, "%smenu", label);
  if (cc && beginItemMenu(popup)) {
    if (ImGui::BeginMenu("Control")) {
      controlMenu(*cc, tree, p, bindStateFor(*cc, tree, p));
      ImGui::EndMenu();
    }
    ImGui::EndPopup();
  }
  return fired;
}

void DeckPanel::autopilotButton(PanelCtx& ctx, int deck, float width) {
  UiTree& tree = *ctx.ui.ui;
  if (deck < 0 || deck > 7) return;
  const Path& enabled = schema::deckPilotKeyPath(deck, "enabled");  // a cached key: the reference stays valid
  if (!tree.tree().findProp(enabled)) return;
  ControlCtx* cc = ctx.controls;
  ImGui::PushID("autopilot");
  const bool on = pilotValue(ctx, enabled) >= 0.5f;
  const ImGuiStyle& style = ImGui::GetStyle();
  static const BindState kNoBind;
  const BindState& bs = cc ? bindStateFor(*cc, tree, enabled) : kNoBind;
  const Property* prop = tree.tree().findProp(enabled);
  const bool bound = std::any_of(prop->binds.begin(), prop->binds.end(), [](PathId b) { return bool(b); });
  if (on && !bound) ImGui::PushStyleColor(ImGuiCol_Button, kApAccent);
  beginDrivenStyle(bs);
  if (cc) allowOverlay(*cc);
  const bool clicked = ImGui::Button(
      "Auto##autopilot", ImVec2(std::max(1.f, width - ImGui::GetFrameHeight() - style.ItemSpacing.x), 0.f));
  endDrivenStyle(bs);
  if (on && !bound) ImGui::PopStyleColor();
  if (probing()) probe("deck" + std::to_string(deck) + "/auto");
  if (clicked && !ctx.probe && !bs.driven) tree.setFloat(enabled, on ? 0.f : 1.f);
  apTooltip(cc, on ? "Autopilot: on \xE2\x80\x94 the deck plays through its cards by itself.\nClick to stop; the "
                     "preview it opened stays yours.\nMap mode: click, then move a control to learn it."
                   : "Autopilot: off \xE2\x80\x94 click and the deck plays through its cards by itself.\n\xE2\x9A\x99 "
                     "sets how. Map mode: click, then move a control to learn it.");
  if (cc) mapOverlay(*cc, tree, enabled);
  if (cc && beginItemMenu("##autobind")) {
    controlMenu(*cc, tree, enabled, bs);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("\xE2\x9A\x99##autopilotsettings", ImVec2(ImGui::GetFrameHeight(), 0.f)) && !ctx.probe)
    ImGui::OpenPopup("##autopilotpop");
  if (probing()) probe("deck" + std::to_string(deck) + "/autoSettings");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Autopilot settings: the order, the timing, the range, the end.");
  if (ImGui::BeginPopup("##autopilotpop")) {
    autopilotSettings(ctx, AutopilotTarget{deck, -1, {}});
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

void DeckPanel::autopilotSettings(PanelCtx& ctx, const AutopilotTarget& target) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  ControlCtx* cc = ctx.controls;
  const bool row = target.isRow();
  const char* unit = row ? "cell" : "card";
  const float s = scale();
  const float field = 170.f * s;
  const ImGuiStyle& style = ImGui::GetStyle();

  ImGui::TextUnformatted("Autopilot");
  const std::string title = deckMenuLabel(st, target.deck);
  if (row)
    ImGui::TextDisabled("%s \xC2\xB7 %s", title.c_str(), target.rowLabel.c_str());
  else
    ImGui::TextDisabled("%s", title.c_str());
  ImGui::Separator();

  // Order and timing: bindable combos.
  apLabel("Order");
  {
    const schema::OptionNames& order = schema::autopilotOrderOptions();
    paramCombo(ctx, target.keyPath("mode"), "##apmode", apCStrings(order), order ? int(order->size()) : 0, field);
    apTooltip(cc, row ? "Which cell of this row comes next: Forward, Backward, Ping-pong, Random,\nShuffle (each once "
                        "before any repeats) or Weighted (each column's weight)."
                      : "Which card comes next: Forward, Backward, Ping-pong, Random,\nShuffle (each once before any "
                        "repeats) or Weighted (each card's weight).");
  }
  const schema::OptionNames& timings = schema::autopilotTimingOptions();
  const int timing = std::clamp(int(schema::roundedValue(pilotValue(ctx, target.keyPath("timing")))), 0, 4);
  apLabel("Timing");
  // A row offers the first four timings only.
  paramCombo(ctx, target.keyPath("timing"), "##aptiming", apCStrings(timings),
             timings ? (row ? std::min(4, int(timings->size())) : int(timings->size())) : 0, field);
  apTooltip(cc, row ? "When the row steps to its next cell: after N bars or beats of the throttled\nbeat grid, after "
                      "N seconds, or on a Next trigger."
                    : "When the next Take happens: after N bars or beats of the throttled\nbeat grid, after N seconds, "
                      "on a Next trigger, or with another deck.");

  const bool timed = timing <= 2;
  if (timed && cc) {
    char format[32];
    std::snprintf(format, sizeof format, timing == 2 ? "%%.1f %s" : "%%.0f %s", timingUnitName(timing));
    apLabel("Dwell");
    const float top = timing == 0 ? 64.f : timing == 1 ? 256.f : 600.f;
    paramSlider(*cc, tree, target.keyPath("dwell"), "##apdwell", 0.f, top, format, ImGuiSliderFlags_Logarithmic,
                field);
    apTooltip(cc, row ? "How long a cell stays on air (its column's own Dwell overrides it)."
                      : "How long a card stays on air (a card's own Dwell overrides it).");
    apLabel("Jitter");
    paramSlider(*cc, tree, target.keyPath("jitter"), "##apjitter", 0.f, 100.f, "%.0f %%", 0, field);
    apTooltip(cc, "Vary each dwell at random around it, up to this much.\nBars and beats stay on the grid.");
  }
  if (timing == 0) {
    static const std::vector<std::string> phrases = [] {
      std::vector<std::string> n = apNames(schema::autopilotPhraseOptions());
      if (!n.empty()) n[0] = "Every bar";
      return n;
    }();
    apLabel("Phrase");
    valueCombo(tree, target.keyPath("phrase"), "##apphrase", phrases, {0, 1, 2, 3, 4}, field,
               "Hold each Take to a phrase boundary, so changes land on the downbeat\neven after a manual Take or a "
               "jittered dwell.",
               "");
  }
  if (timing == 3) {
    apLabel("Next on");
    const float half = field * 0.5f - style.ItemSpacing.x * 0.5f;
    pilotPadButton(ctx, target.keyPath("next"), "Next###apnext", half, false,
                   row ? "Step this row to its next cell now. Map mode: click, then press a button to learn it."
                       : "Take the next card now. Map mode: click, then press a button to learn it.");
    ImGui::SameLine();
    const Path gate = target.keyPath("nextGate");
    const float g = pilotValue(ctx, gate);
    static const BindState kNoBind;
    const BindState& bs = cc ? bindStateFor(*cc, tree, gate) : kNoBind;
    if (g >= 0.5f) ImGui::PushStyleColor(ImGuiCol_Button, kApAccent);
    beginDrivenStyle(bs);
    if (cc) allowOverlay(*cc);
    ImGui::Button("Gate###apgate", ImVec2(half, 0.f));
    endDrivenStyle(bs);
    if (g >= 0.5f) ImGui::PopStyleColor();
    if (ImGui::IsItemHovered() && !(cc && overlayActive(*cc)))
      ImGui::SetTooltip("The Next gate \xE2\x80\x94 drive it with a signal (a RhythmBox channel, an audio onset):\neach "
                        "rise over its threshold %s.\nRight-click to drive it; map mode: click to learn it.",
                        row ? "steps the row" : "takes the next card");
    if (cc) {
      mapOverlay(*cc, tree, gate);
      if (beginItemMenu("##apgatebind")) {
        controlMenu(*cc, tree, gate, bs);
        ImGui::EndPopup();
      }
    }
  }
  if (timing == 4) {
    if (row) {
      ImGui::TextDisabled("Follow deck is not offered for a row \xE2\x80\x94 pick another timing.");
    } else {
      apLabel("Leader");
      apLeaderCombo(ctx, target, field);
      apLabel("Pick");
      valueCombo(tree, target.keyPath("followPick"), "##appick", apNames(schema::autopilotPickOptions()), {0, 1},
                 field,
                 "Own order: this deck's order picks the card.\nSame position: the leader's new position, when that "
                 "card is eligible.",
                 "");
    }
  }

  // The range over the cards (a row's columns).
  ImGui::Separator();
  readCardStrip(st, target.deck, pilotCards_);
  std::vector<std::string> labels;
  std::vector<int> positions;
  for (std::size_t i = 0; i < pilotCards_.size(); ++i) {
    labels.push_back(cardPickLabel(int(i), pilotCards_[i].name));
    positions.push_back(int(i));
  }
  char tip[160];
  char fallback[32];
  apLabel("From");
  std::snprintf(fallback, sizeof fallback, "%d", apRounded(st, target.keyPath("rangeIn"), 0) + 1);
  std::snprintf(tip, sizeof tip, "The first %s the %s plays.", row ? "column" : "card", row ? "row" : "autopilot");
  valueCombo(tree, target.keyPath("rangeIn"), "##aprangein", labels, positions, field, tip, fallback);
  apLabel("To");
  std::vector<std::string> toNames = {row ? "The last column" : "The last card"};
  std::vector<int> toValues = {-1};
  toNames.insert(toNames.end(), labels.begin(), labels.end());
  toValues.insert(toValues.end(), positions.begin(), positions.end());
  std::snprintf(fallback, sizeof fallback, "%d", apRounded(st, target.keyPath("rangeOut"), -1) + 1);
  std::snprintf(tip, sizeof tip, "The last %s the %s plays.", row ? "column" : "card", row ? "row" : "autopilot");
  valueCombo(tree, target.keyPath("rangeOut"), "##aprangeout", toNames, toValues, field, tip, fallback);
  flagCheckbox(tree, target.keyPath("skipBlank"), row ? "Skip empty cells##apskipblank" : "Skip blank cards##apskipblank",
               row ? "Leave out the columns where this row's cell is empty." : "Leave out cards with nothing in them.");
  flagCheckbox(tree, target.keyPath("skipMissing"),
               row ? "Skip cells with missing content##apskipmissing" : "Skip cards with missing content##apskipmissing",
               row ? "Leave out cells naming a plugin, shader or clip this machine lacks."
                   : "Leave out cards naming a plugin, shader or clip this machine lacks.");

  ImGui::Separator();
  const std::string preRoll = std::string("Pre-roll the next ") + unit + "##appreroll";
  flagCheckbox(tree, target.keyPath("preRoll"), preRoll.c_str(),
               row ? "Load the row's next cell ahead of time, unseen, so the step lands on the\nboundary instead of "
                     "waiting for it to load. Off: blind steps, landing late."
                   : "Open the next card in the preview ahead of time, so the Take lands on the\nboundary instead of "
                     "waiting for it to load. Off: blind Takes, landing late.");
  const Path preRollPath = target.keyPath("preRoll");
  if (timed && st.findProp(preRollPath) && apTree(st, preRollPath, 0.f) >= 0.5f) {
    apLabel("Lead");
    const Path lead = target.keyPath("lead");
    float v = apTree(st, lead, 0.f);
    ImGui::SetNextItemWidth(field);
    if (ImGui::SliderFloat("##aplead", &v, 0.f, 64.f, timing == 2 ? "%.1f s" : "%.1f beats",
                           ImGuiSliderFlags_Logarithmic))
      tree.setFloat(lead, std::clamp(v, 0.f, 64.f));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("How far ahead of the boundary the next %s %s.", unit, row ? "loads" : "opens");
  }
  if (timing <= 1) {
    const Path fade = target.keyPath("fadeBeats");
    const float beats = apTree(st, fade, 0.f);
    bool inBeats = beats > 0.f;
    if (ImGui::Checkbox("Fade in beats##apfadebeats", &inBeats)) tree.setFloat(fade, inBeats ? 1.f : 0.f);
    if (probing()) probe("pilot/Fade in beats##apfadebeats");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", row ? "The row's steps fade this many beats, at the tempo of the moment.\nOff: the "
                                    "cell's, the row's or the deck's fade time."
                                  : "The autopilot's Takes fade this many beats, at the tempo of the moment.\nOff: the "
                                    "card's or the deck's fade time.");
    if (beats > 0.f) {
      apLabel("Fade");
      float v = beats;
      ImGui::SetNextItemWidth(field);
      if (ImGui::SliderFloat("##apfade", &v, 0.25f, 16.f, "%.2f beats", ImGuiSliderFlags_Logarithmic))
        tree.setFloat(fade, std::clamp(v, 0.25f, 64.f));
    }
  }

  ImGui::Separator();
  apLabel("End");
  const Path end = target.keyPath("end");
  valueCombo(tree, end, "##apend", apNames(schema::autopilotEndOptions()), {0, 1}, field,
             "Loop: keep going. Once: play one pass, go to the destination, then turn off.", "");
  if (st.findProp(end) && apRounded(st, end, 0) == 1) {
    const std::string stay = std::string("Stay on the last ") + unit;
    std::vector<std::string> names = {stay};
    std::vector<int> ids = {-1};
    for (std::size_t i = 0; i < pilotCards_.size(); ++i) {
      names.push_back(labels[i]);
      ids.push_back(pilotCards_[i].id);
    }
    apLabel("Then");
    valueCombo(tree, target.keyPath("endCard"), "##apendcard", names, ids, field,
               row ? "Where the pass ends: the last cell stays on air, or this column's cell is\ntriggered (an empty "
                     "one clears the row)."
                   : "Where the pass ends: the last card stays on air, or this card is taken\n(a blank card, an outro).",
               stay.c_str());
  }
  if (ImGui::TreeNode("Advanced##apadvanced")) {
    apLabel("Seed");
    const Path seed = target.keyPath("seed");
    int v = apRounded(st, seed, 0);
    ImGui::SetNextItemWidth(field - 16.f * s);
    if (ImGui::InputInt("##apseed", &v, 1, 100, ImGuiInputTextFlags_EnterReturnsTrue))
      tree.setFloat(seed, float(v < 1 ? 0 : v));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("The random orders' seed: 0 = a fresh sequence every run,\nanything else that same sequence "
                        "every time.");
    ImGui::TreePop();
  }
}

void DeckPanel::autopilotStatusBlock(PanelCtx& ctx, int deck, float w) {
  if (!isAutopilotOn(ctx, deck)) return;
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  // Cached key paths and kept strings: a running autopilot's frame allocates nothing.
  const auto key = [deck](std::string_view k) -> const Path& { return schema::deckPilotKeyPath(deck, k); };
  const int order = std::clamp(int(schema::roundedValue(pilotValue(ctx, key("mode")))), 0, 5);
  const int timing = std::clamp(int(schema::roundedValue(pilotValue(ctx, key("timing")))), 0, 4);
  const bool holding = apTree(st, key("holding"), 0.f) >= 0.5f;
  const Property* reasonProp = st.findProp(key("reason"));
  const std::string_view reason = reasonProp ? std::string_view(reasonProp->sval) : std::string_view();
  const bool held = holding && reason == "held";
  const int nextId = apRounded(st, key("nextId"), -1);
  const float remaining = apTree(st, key("remaining"), -1.f);
  const float progress = std::clamp(apTree(st, key("progress"), 0.f), 0.f, 1.f);
  const int pass = apRounded(st, key("pass"), 0);
  readCardStrip(st, deck, pilotCards_);

  ImGui::PushID("autopilotstatus");
  ImGui::BeginGroup();
  pilotHover_.clear();
  char text[512];
  const auto line = [&](std::uint32_t color, bool disabled) {
    fitTextInto(text, w, pilotFit_);
    ImGui::AlignTextToFramePadding();
    if (disabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    else if (color) ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(pilotFit_.data(), pilotFit_.data() + pilotFit_.size());
    if (disabled || color) ImGui::PopStyleColor();
    if (!pilotHover_.empty()) pilotHover_.push_back('\n');
    pilotHover_.append(text);
  };
  const schema::OptionNames& orders = schema::autopilotOrderOptions();
  if (holding) {
    std::snprintf(text, sizeof text, "Holding \xE2\x80\x94 %.*s", int(reason.empty() ? 3 : reason.size()),
                  reason.empty() ? "\xE2\x80\xA6" : reason.data());
    line(kApAmber, false);
  } else {
    std::snprintf(text, sizeof text, "Auto \xC2\xB7 %s",
                  orders && order < int(orders->size()) ? (*orders)[std::size_t(order)].c_str() : "");
    line(kApAccent, false);
  }
  const CardStripEntry* next = apCardById(pilotCards_, nextId);
  std::snprintf(text, sizeof text, "Next: %s", next && !next->name.empty() ? next->name.c_str() : "\xE2\x80\x94");
  line(0, false);
  char countdown[48] = "";
  if (timing == 3)
    std::snprintf(countdown, sizeof countdown, "on Next");
  else if (timing == 4)
    std::snprintf(countdown, sizeof countdown, "with the leader");
  else if (remaining >= 0.f)
    std::snprintf(countdown, sizeof countdown, timing == 2 ? "%.1f s" : "%.1f beats", double(remaining));
  fitTextInto(countdown, w, pilotFit_);
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, held ? kApHeldGrey : kApAccent);
  ImGui::ProgressBar(progress, ImVec2(w, ImGui::GetFrameHeight()), pilotFit_.c_str());
  ImGui::PopStyleColor();
  if (probing()) probe("deck" + std::to_string(deck) + "/pilotProgress");
  pilotHover_.append("\nIn: ").append(countdown[0] ? countdown : "\xE2\x80\x94");
  if (timing == 4) {
    const int leader = apRounded(st, key("followDeck"), -1);
    if (leader < 0)
      std::snprintf(text, sizeof text, "Following no deck");
    else
      std::snprintf(text, sizeof text, "Following %s", deckMenuLabel(st, leader).c_str());
    line(0, false);
  }
  if (apRounded(st, apEndPath(deck), 0) == 1) {
    const CardStripEntry* endCard = apCardById(pilotCards_, apRounded(st, key("endCard"), -1));
    std::snprintf(text, sizeof text, "Once \xC2\xB7 pass %d \xE2\x86\x92 %s", std::max(pass, 1),
                  endCard && !endCard->name.empty() ? endCard->name.c_str() : "stay");
    line(0, true);
  }
  ImGui::EndGroup();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", pilotHover_.c_str());
  const float half = (w - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
  pilotPadButton(ctx, key("skip"), "Skip###apskip", half, false,
                 "Skip: take the next card now.\nMap mode: click, then press a button to learn it.");
  ImGui::SameLine();
  if (held)
    pilotPadButton(ctx, key("hold"), "Held###aphold", half, true,
                   "Held: the countdown is paused \xE2\x80\x94 click to let it run again.");
  else
    pilotPadButton(ctx, key("hold"), "Hold###aphold", half, false,
                   "Hold: pause the countdown (click again to release).\nMap mode: click, then press a button to "
                   "learn it.");
  ImGui::PopID();
}

void DeckPanel::cardAutopilotMenu(PanelCtx& ctx, int deck, int position, const std::vector<CardStripEntry>& entries) {
  UiTree& tree = *ctx.ui.ui;
  const StateTree& st = tree.tree();
  if (position < 0 || std::size_t(position) >= entries.size()) return;
  if (!ImGui::BeginMenu("Autopilot")) return;
  static const Seg autoKey(keys::intern("auto"));
  const Path rules = paths::withSeg(paths::withSeg(schema::cardsListPath(deck), Seg(keys::index(position))), autoKey);
  const auto rule = [&](const char* key) { return paths::withSeg(rules, Seg(keys::intern(key))); };
  const Path exclude = rule("exclude");
  if (const Property* p = st.findProp(exclude)) {
    const bool on = p->fval >= 0.5f;
    if (ImGui::MenuItem("Exclude", nullptr, on)) tree.setFloat(exclude, on ? 0.f : 1.f);
    if (probing()) probe("card/pilotExclude");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Leave this card out of the autopilot.");
  }
  const Path dwell = rule("dwell");
  if (const Property* p = st.findProp(dwell); p && ImGui::BeginMenu("Dwell")) {
    const bool deckDwell = p->fval < 0.f;
    if (ImGui::MenuItem("Deck's dwell", nullptr, deckDwell) && !deckDwell) tree.setFloat(dwell, -1.f);
    const int timing = std::clamp(apRounded(st, schema::deckPilotKeyPath(deck, "timing"), 0), 0, 4);
    char format[48];
    std::snprintf(format, sizeof format, "dwell %%.1f %s", timing <= 2 ? timingUnitName(timing) : "(deck's unit)");
    float v = deckDwell ? apTree(st, schema::deckPilotKeyPath(deck, "dwell"), 4.f) : p->fval;
    ImGui::SetNextItemWidth(150.f * scale());
    if (ImGui::SliderFloat("##carddwell", &v, 0.f, 64.f, format, ImGuiSliderFlags_Logarithmic))
      tree.setFloat(dwell, std::clamp(v, 0.f, 9999.f));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("How long this card stays on air, in the deck's unit.");
    ImGui::EndMenu();
  }
  const Path weight = rule("weight");
  if (const Property* p = st.findProp(weight); p && ImGui::BeginMenu("Weight")) {
    float v = p->fval;
    ImGui::SetNextItemWidth(150.f * scale());
    if (ImGui::SliderFloat("##cardweight", &v, 0.f, 10.f, "weight %.1f")) tree.setFloat(weight, std::clamp(v, 0.f, 10.f));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("This card's chance in Weighted order (0 never, 1 the default, 10 the most).");
    ImGui::EndMenu();
  }
  const Path follow = rule("follow");
  if (const Property* p = st.findProp(follow)) {
    const bool open = ImGui::BeginMenu("Follow");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("The card the autopilot takes right after this one.");
    if (open) {
      const int current = schema::roundedValue(p->fval);
      if (ImGui::MenuItem("None", nullptr, current < 0) && current >= 0) tree.setFloat(follow, -1.f);
      ImGui::Separator();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (int(i) == position) continue;
        const std::string label = cardPickLabel(int(i), entries[i].name) + "##follow" + std::to_string(i);
        if (ImGui::MenuItem(label.c_str(), nullptr, entries[i].id == current) && entries[i].id != current)
          tree.setFloat(follow, float(entries[i].id));
      }
      ImGui::EndMenu();
    }
  }
  ImGui::EndMenu();
}

}  // namespace ovrak::ui
