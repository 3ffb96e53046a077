// The deck windows at 1920 × 1080 under Xvfb: eight decks of 16 layers with
// masks, FX racks and 4-effect stacks, four cards each, except one Grid deck
// of 16 rows × 32 filled columns; all eight windows docked, cells live: every
// content slot loaded (the "deck" view) with four live macros out of eight.
// Compares the frame with the real deck bodies against the same frame whose
// bodies are a bare ImGui loop drawing the same widgets (cells, faders, knobs,
// combos, rack bars, palette strips, stack rows and card tiles; for the Grid deck its rows,
// column headers and cells), in the same run. The bare loop lays its rows
// out as the real ones do (cell width from the same split, palette strip
// included) so the mouse that Xvfb leaves at the screen's centre hovers a
// control and draws a tooltip in both; its effect stacks carry the real
// rows' 3 px gap buttons, collapse button and 10 px add row; its labels are
// fitted by ImGui's own RenderTextEllipsis; its buttons show tooltips on hover
// as the real ones do. Counters: build_ms (the
// shell's frame build), build_cpu_ms (its thread's CPU time), draw_ms (back
// end draw with glFinish), bodies_ms and bodies_cpu_ms (the deck bodies
// alone), vertices, draw_calls, allocs/iter and frame_allocs (inside the frames
// alone), requests (the pictures the last frame asked for). The bodies'
// figures to compare are bodies_cpu_med_ms and bodies_med_ms, the medians over
// the frames (the means beside them move with every frame the load slowed).
// Run with LP_NUM_THREADS=4 under xvfb-run -a -s "-screen 0 1920x1080x24";
// skips without a display.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/FrameSurfaces.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/MacroPaths.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace {

// The deck drawn as a Grid: 16 rows (its layers) × 32 columns (its cards).
constexpr int kDeckBenchGrid = 0;
constexpr int kDeckBenchColumns = 32;

struct DeckBenchWindow {
  GLFWwindow* window = nullptr;
  std::unique_ptr<ovrak::ui::ImguiRuntime> imgui;
  bool ok = false;

  DeckBenchWindow() {
    if (!std::getenv("DISPLAY") || !glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window = glfwCreateWindow(1920, 1080, "ui_deck_bench", nullptr, nullptr);
    if (!window) return;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    glewExperimental = GL_TRUE;
    glewInit();
    imgui = std::make_unique<ovrak::ui::ImguiRuntime>();
    imgui->create();
    imgui->initBackends(window);
    ok = true;
  }
  ~DeckBenchWindow() {
    imgui.reset();
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
  }
};

DeckBenchWindow& deckBenchWindow() {
  static DeckBenchWindow w;
  return w;
}

// Every layer and master strip shows this palette (its name is longer than a small string).
constexpr const char* kDeckBenchPalette = "#000000 #5a0a00 #c42a00 #ff7a00 #ffd23f | Ember at dusk";

void deckBenchTree(ovrak::StateTree& tree) {
  using namespace ovrak;
  schema::declareCompositor(tree);
  schema::declareUiLayout(tree);
  for (int d = 0; d < 8; ++d) {
    schema::declareDeck(tree, d, 16);
    tree.setFloat(schema::deckKeyPath(d, Seg(keys::intern("live"))), 1.f);
    for (int l = 0; l < 16; ++l) {
      const int slot = d * 16 + l;
      tree.setText(schema::generatorPluginPath(2 * slot), "OVPL");
      // Four of the eight macros name a bindable parameter.
      tree.ensureProp(schema::generatorParamPath(2 * slot, "speed"), PropType::Float);
      for (int m = 0; m < 4; ++m) {
        tree.ensureProp(ui::macroKeyPath(2 * slot, m, Seg(keys::intern("param"))), PropType::Text).sval = "speed";
        tree.ensureProp(ui::macroValuePath(2 * slot, m), PropType::Float).fval = 0.2f * float(m + 1);
      }
      const int target = 3 * slot;
      tree.ensureProp(schema::effectCountPath(target), PropType::Int).fval = 4.f;
      for (int p = 0; p < 4; ++p)
        tree.ensureProp(schema::effectSlotKeyPath(target, p, Seg(keys::intern("plugin"))), PropType::Text).sval =
            "fx:blur";
      tree.ensureProp(schema::slotEffectKeyPath(slot, 0, Seg(keys::intern("effect"))), PropType::Int).fval = 1.f;
      tree.setText(schema::slotKeyPath(slot, Seg(keys::intern("palette"))), kDeckBenchPalette);
    }
    tree.setText(schema::masterKeyPath(d, 0, Seg(keys::intern("palette"))), kDeckBenchPalette);
    // Four cards per deck; the Grid deck's 32 columns fill every row.
    const bool grid = d == kDeckBenchGrid;
    for (int c = 0; c < (grid ? kDeckBenchColumns : 4); ++c) {
      const std::string card = "compositor/decks/" + std::to_string(d) + "/cards/list/" + std::to_string(c) + "/";
      tree.ensureProp(paths::parse(card + "id"), PropType::Int).fval = float(c + 1);
      tree.ensureProp(paths::parse(card + "name"), PropType::Text).sval = "Card look " + std::to_string(c + 1);
      if (!grid) continue;
      std::string cells;
      for (int r = 0; r < 16; ++r)
        cells += std::to_string(r) + " 1 0 Cell " + std::to_string(c + 1) + "." + std::to_string(r + 1) + "\n";
      tree.ensureProp(paths::parse(card + "cells"), PropType::Text).sval = cells;
    }
    if (grid) {
      tree.setFloat(paths::parse("compositor/decks/" + std::to_string(d) + "/mode"), 2.f);
      // Each row plays a column of its own.
      for (int r = 0; r < 16; ++r)
        tree.ensureProp(schema::slotColumnPath(d * 16 + r), PropType::Int).fval = float(r % 4 + 1);
    }
    tree.ensureProp(paths::parse("compositor/decks/" + std::to_string(d) + "/cards/onAirId"), PropType::Int).fval = 1.f;
  }
}

// What the engine loaded: every content slot plays the plasma.
const ovrak::ViewTable& deckBenchViews() {
  static const ovrak::ViewTable views = [] {
    auto mirror = std::make_shared<ovrak::SlotMirror>();
    mirror->active = true;
    mirror->generatorId = "OVPL";
    mirror->name = "Ovrak Plasma";
    auto deck = std::make_shared<ovrak::SlotMirrorsView>();
    for (int g = 0; g < 256; g += 2) deck->slots[std::size_t(g)] = mirror;
    ovrak::ViewTable v;
    v.put<ovrak::SlotMirrorsView>("deck", deck);
    return v;
  }();
  return views;
}

// A slot cell's eight macro bars: `live` filled to their values, the rest outlined.
void deckBenchBareMacroBars(ImVec2 min, ImVec2 max, int live) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float bw = (max.x - min.x - 20.f) / 8.f;
  if (bw <= 0.f) return;
  const float bh = std::max(0.44f * (max.y - min.y), 12.f), bottom = max.y - 3.f, top = bottom - bh;
  for (int i = 0; i < 8; ++i) {
    const float x = min.x + 3.f + float(i) * (bw + 2.f);
    if (i < live) {
      dl->AddRectFilled(ImVec2(x, top), ImVec2(x + bw, bottom), 0x78000000u);
      dl->AddRectFilled(ImVec2(x, bottom - 0.2f * float(i + 1) * bh), ImVec2(x + bw, bottom), 0xEBFFBE78u);
    } else {
      dl->AddRect(ImVec2(x, bottom - 2.f), ImVec2(x + bw, bottom), 0x5AAAA1A1u);
    }
  }
}

// A card strip as the plainest loop draws it: tiles, "+", the Take panel.
void deckBenchBareStrip() {
  static float fade = 1.f;
  ImGui::BeginChild("##cardstrip", ImVec2(130.f, 0.f), false, ImGuiWindowFlags_NoScrollbar);
  ImGui::BeginChild("##cardtiles", ImVec2(0.f, ImGui::GetContentRegionAvail().y - 130.f));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int c = 0; c < 4; ++c) {
    ImGui::PushID(c);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##card", ImVec2(100.f, 100.f));
    dl->AddRectFilled(p, ImVec2(p.x + 100.f, p.y + 100.f), 0xFF171414u, 3.f);
    dl->AddText(ImGui::GetFont(), 38.f, ImVec2(p.x + 40.f, p.y + 25.f), 0xFF7A7171u, "1");
    dl->AddRectFilled(ImVec2(p.x, p.y + 83.f), ImVec2(p.x + 100.f, p.y + 100.f), 0x96000000u, 3.f);
    dl->AddText(ImVec2(p.x + 3.f, p.y + 84.f), 0xFFAAA1A1u, "Card look 1");
    dl->AddRect(p, ImVec2(p.x + 100.f, p.y + 100.f), 0xFF2A2626u, 3.f);
    ImGui::PopID();
  }
  ImGui::Button("+##cardadd", ImVec2(100.f, 100.f));
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::Button("Take##take", ImVec2(70.f, 0.f));
  ImGui::SameLine();
  ImGui::SmallButton("?");
  ImGui::Button("Card 1###cardpad", ImVec2(45.f, 0.f));
  ImGui::SameLine();
  ImGui::Button("Sel 1###selpad", ImVec2(45.f, 0.f));
  ImGui::SetNextItemWidth(96.f);
  if (ImGui::BeginCombo("##cardtransition", "Crossfade")) ImGui::EndCombo();
  ImGui::SetNextItemWidth(96.f);
  ImGui::SliderFloat("##cardfadesec", &fade, 0.f, 10.f, "%.2f s");
  ImGui::EndChild();
}

// A surface cell as the plainest loop draws it: button, fill, border, state
// dot, label tag fitted by ImGui's own ellipsis, a tooltip on hover.
void deckBenchBareCell(const char* id, const char* label, float w, float h) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton(id, ImVec2(w, h));
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), 0xFF171414u);
  dl->AddRect(p, ImVec2(p.x + w, p.y + h), 0xFF403A3Au);
  dl->AddCircle(ImVec2(p.x + w - 9.f, p.y + 9.f), 5.f, 0xFFAAA1A1u);
  const ImVec2 ts = ImGui::CalcTextSize(label);
  const float tw = std::min(ts.x, w - 28.f);
  dl->AddRectFilled(p, ImVec2(p.x + tw + 10.f, p.y + ts.y + 6.f), 0xA0000000u);
  ImGui::RenderTextEllipsis(dl, ImVec2(p.x + 5.f, p.y + 3.f), ImVec2(p.x + 5.f + tw, p.y + 3.f + ts.y), p.x + 5.f + tw,
                            p.x + 5.f + tw, label, nullptr, &ts);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Ready");
}

// A palette strip as the plainest loop draws it: five bands and a border.
// A row header's blend combo and its hue and saturation knobs, on the line drawn so far.
void deckBenchBareBlendAndKnobs(float blendWidth) {
  ImGui::SameLine();
  ImGui::SetNextItemWidth(blendWidth);
  if (ImGui::BeginCombo("##blend", "Over")) ImGui::EndCombo();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int k = 0; k < 2; ++k) {
    ImGui::SameLine();
    ImGui::PushID(k);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##knob", ImVec2(19.f, 19.f));
    dl->AddCircleFilled(ImVec2(p.x + 9.5f, p.y + 9.5f), 9.f, 0xFF171414u);
    dl->PathArcTo(ImVec2(p.x + 9.5f, p.y + 9.5f), 7.f, 2.3f, 7.f, 32);
    dl->PathStroke(0x467A7171u, 0, 2.f);
    ImGui::PopID();
  }
}

void deckBenchBarePalette(float w, float h) {
  static constexpr ImU32 kBands[5] = {0xFF000000u, 0xFF000A5Au, 0xFF002AC4u, 0xFF007AFFu, 0xFF3FD2FFu};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##palette", ImVec2(w, h));
  for (int i = 0; i < 5; ++i)
    dl->AddRectFilled(ImVec2(p.x, p.y + h * float(i) / 5.f), ImVec2(p.x + w, p.y + h * float(i + 1) / 5.f), kBands[i]);
  dl->AddRect(p, ImVec2(p.x + w, p.y + h), 0xFF2A2626u);
}

// A four-slot rack as the plainest loop draws it: a bar per slot.
void deckBenchBareRack(float w, float h) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 rp = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  for (int i = 0; i < 4; ++i) {
    ImGui::PushID(100 + i);
    ImGui::SetCursorScreenPos(ImVec2(rp.x, rp.y + float(i) * h / 4.f));
    ImGui::InvisibleButton("##slot", ImVec2(w, h / 4.f - 2.f));
    dl->AddRectFilled(ImVec2(rp.x, rp.y + float(i) * h / 4.f), ImVec2(rp.x + 0.6f * w, rp.y + float(i + 1) * h / 4.f - 2.f),
                      0xC8FFBE78u);
    ImGui::PopID();
  }
  ImGui::EndGroup();
}

// An effect stack at (x, y) laid out as the real rows are: per effect a 3 px
// gap button, the bypass dot and the name (fitted by ImGui's own ellipsis),
// the first row's collapse button; then a 10 px add row. Its height.
float deckBenchBareStack(float x, float y, float w, int effects) {
  static constexpr const char* kName = "fx:blur (loading\xE2\x80\xA6)";
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::PushID(int(x));
  float cy = y;
  for (int p = 0; p < effects; ++p) {
    ImGui::PushID(p);
    ImGui::SetCursorScreenPos(ImVec2(x, cy));
    ImGui::InvisibleButton("##gap", ImVec2(w, 3.f));
    cy += 3.f;
    dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + w, cy + 16.f), 0xFF171414u);
    ImGui::SetCursorScreenPos(ImVec2(x, cy));
    ImGui::InvisibleButton("##bypass", ImVec2(14.f, 16.f));
    dl->AddCircleFilled(ImVec2(x + 7.f, cy + 8.f), 3.5f, 0x6EAAA1A1u);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Bypass: %s \xE2\x80\x94 click to %s%s", "off", "bypass it", "");
    const float c = p == 0 ? 14.f : 0.f;
    ImGui::SetCursorScreenPos(ImVec2(x + 15.f, cy));
    ImGui::InvisibleButton("##name", ImVec2(std::max(1.f, w - c - 15.f), 16.f));
    ImGui::RenderTextEllipsis(dl, ImVec2(x + 15.f, cy), ImVec2(x + w - c, cy + 16.f), x + w - c, x + w - c, kName,
                              nullptr, nullptr);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Effect %d \xE2\x80\x94 %s\nClick to select; drag a Library effect here to replace it", p + 1,
                        kName);
    if (p == 0) {
      ImGui::SetCursorScreenPos(ImVec2(x + w - c, cy));
      ImGui::InvisibleButton("##collapse", ImVec2(c, 16.f));
      const ImVec2 m(x + w - c / 2.f, cy + 8.f);
      dl->AddTriangleFilled(ImVec2(m.x - 3.5f, m.y - 2.f), ImVec2(m.x + 3.5f, m.y - 2.f), ImVec2(m.x, m.y + 2.f),
                            0xFF7A7171u);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Collapse this stack to one line");
    }
    cy += 16.f;
    ImGui::PopID();
  }
  cy += 3.f;
  ImGui::SetCursorScreenPos(ImVec2(x, cy));
  ImGui::InvisibleButton("##add", ImVec2(w, 10.f));
  dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + w, cy + 10.f), 0x96171414u);
  const float fs = 0.8f * ImGui::GetFontSize();
  dl->AddText(ImGui::GetFont(), fs, ImVec2(x + w / 2.f - 3.f, cy), 0xFF7A7171u, "+");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Add an empty effect slot (%d of %d) \xE2\x80\x94 or drag a Library effect here", effects, 8);
  cy += 10.f;
  ImGui::PopID();
  return cy - y;
}

// The Grid deck's body by the plainest means: the rows area on the right
// (master with its Take panel, each row's title, Clear, Auto, Onto below,
// blend, colour knobs, content cell and its fader, layer cell, FX rack, fader
// and the effect stacks under the cells), the visible
// columns of the table on the left (header and 16 cells each: picture and
// name buttons, fill, name, band, border), the "+" column and the splitter.
void deckBenchBareGrid() {
  static float values[20] = {};
  const ImGuiStyle& style = ImGui::GetStyle();
  const float sp = style.ItemSpacing.x;
  const float W = std::max(0.f, ImGui::GetContentRegionAvail().x - style.ScrollbarSize);
  const float c = std::clamp(0.085f * W, 72.f, 120.f), pitch = c + sp;
  const float rowsW = std::max({W - (float(kDeckBenchColumns + 1) * pitch + 14.f), 0.6f * W, std::min(W, 400.f)});
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float X = std::max(start.x + W - rowsW, start.x + 54.f);
  // The rows carry FX racks (0.45 of the content cell) and palette strips.
  const float cw = std::clamp((rowsW - 36.f - 10.f * ImGui::GetFontSize() - 5.f * sp) / 2.25f, 48.f, 320.f),
              ch = cw * 9.f / 16.f;
  const float lw = 0.8f * cw, lh = lw * 9.f / 16.f;
  std::array<float, 16> tops{};
  ImGui::SetCursorScreenPos(ImVec2(X, start.y));
  ImGui::BeginGroup();
  const float rowsTop = ImGui::GetCursorScreenPos().y;
  ImGui::SmallButton("Options");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Deck options");
  ImGui::SameLine();
  ImGui::TextUnformatted("1920 × 1080");
  ImGui::SameLine();
  ImGui::TextUnformatted("2 passes");
  // The master strip: MASTER and its knobs, the Take panel under them, then the output cell.
  ImGui::BeginGroup();
  ImGui::TextUnformatted("MASTER");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(40.f);
  ImGui::SliderFloat("##masterhue", &values[17], 0.f, 360.f, "H");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(40.f);
  ImGui::SliderFloat("##mastersat", &values[18], 0.f, 2.f, "S");
  ImGui::Button("Take##take", ImVec2(std::max(96.f, cw) - ImGui::GetFrameHeight() - sp, 0.f));
  ImGui::SameLine();
  ImGui::SmallButton("?");
  ImGui::Button("Card 1###cardpad", ImVec2(45.f, 0.f));
  ImGui::SameLine();
  ImGui::Button("Sel 1###selpad", ImVec2(45.f, 0.f));
  ImGui::SetNextItemWidth(96.f);
  if (ImGui::BeginCombo("##cardtransition", "Crossfade")) ImGui::EndCombo();
  ImGui::SetNextItemWidth(96.f);
  ImGui::SliderFloat("##cardfadesec", &values[16], 0.f, 10.f, "%.2f s");
  ImGui::Button("Auto##pilot", ImVec2(96.f, 0.f));
  ImGui::EndGroup();
  ImGui::SameLine();
  deckBenchBareCell("##out", "Deck out", lw, lh);
  ImGui::SameLine();
  deckBenchBarePalette(10.f * ImGui::GetFontSize(), lh);
  ImGui::Separator();
  for (int r = 0; r < 16; ++r) {
    ImGui::PushID(r);
    ImGui::AlignTextToFramePadding();
    ImGui::Text("Layer %d", 16 - r);
    ImGui::SameLine();
    ImGui::SmallButton("Clear##rowclear");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Clear the row");
    ImGui::SameLine();
    ImGui::SmallButton("Auto##rowauto");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Row autopilot: off");
    // Onto below (every row but the bottom), the blend combo and the two colour knobs.
    if (r < 15) {
      ImGui::SameLine();
      ImGui::SmallButton("Onto");
    }
    const float rightPart = 18.f + 0.45f * cw + sp + lw + sp + 10.f * ImGui::GetFontSize() + sp;
    deckBenchBareBlendAndKnobs(std::max(72.f, rightPart - 2.f * (ImGui::GetFrameHeight() + sp)));
    tops[std::size_t(r)] = ImGui::GetCursorScreenPos().y;
    deckBenchBareCell("##content", "Deck 1 L1 Content: \xE2\x97\x86 Plasma", cw, ch);
    deckBenchBareMacroBars(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 4);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at(ImGui::GetItemRectMin().x + 3.f, ImGui::GetItemRectMin().y + ImGui::GetFontSize() + 9.f);
    dl->AddRectFilled(at, ImVec2(at.x + 50.f, at.y + 18.f), 0xA0000000u, 3.f);
    dl->AddText(ImVec2(at.x + 4.f, at.y + 2.f), 0xFFFFFFFFu, "On air");
    const ImVec2 contentAt = ImGui::GetItemRectMin();
    ImGui::SameLine();
    ImGui::VSliderFloat("##op", ImVec2(18.f, ch), &values[19], 0.f, 1.f, "");
    ImGui::SameLine();
    const ImVec2 layerAt = ImGui::GetCursorScreenPos();
    deckBenchBareCell("##layer", "Layer 1", lw, lh);
    ImGui::SameLine();
    deckBenchBareRack(0.45f * cw, lh);
    ImGui::SameLine();
    deckBenchBarePalette(10.f * ImGui::GetFontSize(), lh);
    ImGui::SameLine();
    ImGui::VSliderFloat("##layerop", ImVec2(18.f, lh), &values[r], 0.f, 1.f, "");
    // The content's four effects and the whole layer's empty stack under their cells.
    const float stackY = ImGui::GetCursorScreenPos().y;
    const float tall = std::max(deckBenchBareStack(contentAt.x, stackY, cw, 4), deckBenchBareStack(layerAt.x, stackY, lw, 0));
    ImGui::SetCursorScreenPos(ImVec2(contentAt.x, stackY + tall));
    ImGui::Dummy(ImVec2(0.f, 0.f));
    ImGui::PopID();
  }
  const float rowsBottom = ImGui::GetCursorScreenPos().y;
  ImGui::EndGroup();

  const float ph = c * 9.f / 16.f, bh = ImGui::GetFontSize() + 10.f, h = ph + bh;
  const float childW = std::max(X - 14.f - start.x, 40.f);
  ImGui::SetCursorScreenPos(ImVec2(start.x, rowsTop));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.f, 0.f));
  if (ImGui::BeginChild("##gridcols", ImVec2(childW, rowsBottom - rowsTop + style.ScrollbarSize), false,
                        ImGuiWindowFlags_AlwaysHorizontalScrollbar)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const int last = std::min(int(std::floor((ImGui::GetScrollX() + childW) / pitch)), kDeckBenchColumns);
    for (int j = 0; j < std::min(last + 1, kDeckBenchColumns); ++j) {
      ImGui::PushID(j);
      const float x = o.x + float(j) * pitch;
      ImGui::SetCursorScreenPos(ImVec2(x, o.y));
      ImGui::InvisibleButton("##hpic", ImVec2(c, ph));
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Column %d", j + 1);
      ImGui::SetCursorScreenPos(ImVec2(x, o.y + ph));
      ImGui::InvisibleButton("##hband", ImVec2(c, bh));
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Click to preview this column.");
      dl->AddRectFilled(ImVec2(x, o.y), ImVec2(x + c, o.y + h), 0xFF171414u, 3.f);
      dl->AddRectFilled(ImVec2(x, o.y + ph), ImVec2(x + c, o.y + h), 0x96000000u, 3.f, ImDrawFlags_RoundCornersBottom);
      dl->AddText(ImVec2(x + 3.f, o.y + ph + 5.f), 0xFFAAA1A1u, "Card look 1");
      dl->AddRect(ImVec2(x, o.y), ImVec2(x + c, o.y + h), 0xFF2A2626u, 3.f);
      for (int r = 0; r < 16; ++r) {
        ImGui::PushID(r);
        const float cy = tops[std::size_t(r)] + std::max((ch - h) * 0.5f, 0.f);
        ImGui::SetCursorScreenPos(ImVec2(x, cy));
        ImGui::InvisibleButton("##pic", ImVec2(c, ph));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Cell 1.1");
        ImGui::SetCursorScreenPos(ImVec2(x, cy + ph));
        ImGui::InvisibleButton("##band", ImVec2(c, bh));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Cell 1.1");
        dl->AddRectFilled(ImVec2(x, cy), ImVec2(x + c, cy + h), 0xFF171414u, 3.f);
        dl->PushClipRect(ImVec2(x, cy), ImVec2(x + c, cy + ph), true);
        dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x + 4.f, cy + 10.f), 0xFF7A7171u, "Cell 1.1",
                    nullptr, c - 8.f);
        dl->PopClipRect();
        dl->AddRectFilled(ImVec2(x, cy + ph), ImVec2(x + c, cy + h), 0x96000000u, 3.f, ImDrawFlags_RoundCornersBottom);
        dl->AddText(ImVec2(x + 3.f, cy + ph + 5.f), 0xFFAAA1A1u, "Cell 1.1");
        dl->AddRect(ImVec2(x, cy), ImVec2(x + c, cy + h), 0xFF2A2626u, 3.f);
        if (r % 4 == j) {
          dl->AddRect(ImVec2(x, cy), ImVec2(x + c, cy + h), 0xFF2D2DEBu, 3.f, 0, 2.f);
          dl->AddCircleFilled(ImVec2(x + 8.f, cy + 8.f), 3.5f, 0xFF2D2DEBu);
        }
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    if (last >= kDeckBenchColumns) {
      ImGui::SetCursorScreenPos(ImVec2(o.x + float(kDeckBenchColumns) * pitch, o.y));
      ImGui::Button("+##gridadd", ImVec2(c, h));
    }
    ImGui::SetCursorScreenPos(o);
    ImGui::Dummy(ImVec2(float(kDeckBenchColumns + 1) * pitch - sp, rowsBottom - rowsTop));
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  const float sx = X - 11.f;
  ImGui::SetCursorScreenPos(ImVec2(sx, rowsTop));
  ImGui::InvisibleButton("##gridsplit", ImVec2(8.f, rowsBottom - rowsTop));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(sx + 4.f, rowsTop + 2.f), ImVec2(sx + 4.f, rowsBottom - 2.f),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::SetCursorScreenPos(ImVec2(start.x, rowsBottom + style.ScrollbarSize + sp));
  ImGui::Dummy(ImVec2(0.f, 0.f));
}

// The same widgets as a deck body, drawn by the plainest means.
void deckBenchBareBody(ovrak::ui::PanelCtx& ctx) {
  static const std::string gridId = "deck" + std::to_string(kDeckBenchGrid);
  if (ctx.def.def.id == gridId) {
    deckBenchBareGrid();
    return;
  }
  static float values[64] = {};
  deckBenchBareStrip();
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float w = ImGui::GetContentRegionAvail().x;
  const float cw = std::max(32.f, (w - 200.f) * 0.85f / 3.25f), ch = cw * 9.f / 16.f;
  for (int r = 0; r < 17; ++r) {
    ImGui::PushID(r);
    ImGui::Text("Layer %d", r + 1);
    ImGui::SameLine();
    ImGui::ArrowButton("##up", ImGuiDir_Up);
    ImGui::SameLine();
    ImGui::ArrowButton("##down", ImGuiDir_Down);
    ImGui::SameLine();
    ImGui::SmallButton("Onto below");
    deckBenchBareBlendAndKnobs(120.f);
    for (int c = 0; c < 3; ++c) {
      if (c) ImGui::SameLine();
      ImGui::PushID(c);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::InvisibleButton("##cell", ImVec2(cw, ch));
      dl->AddRectFilled(p, ImVec2(p.x + cw, p.y + ch), 0xFF171414u);
      dl->AddRect(p, ImVec2(p.x + cw, p.y + ch), 0xFF403A3Au);
      dl->AddCircle(ImVec2(p.x + cw - 9.f, p.y + 9.f), 5.f, 0xFFAAA1A1u);
      dl->AddRectFilled(p, ImVec2(p.x + 90.f, p.y + 19.f), 0xA0000000u);
      dl->AddText(ImVec2(p.x + 5.f, p.y + 3.f), 0xFFFFFFFFu, "Deck 1 L1 Content: \xE2\x97\x86 Plasma");
      if (c < 2) deckBenchBareMacroBars(p, ImVec2(p.x + cw, p.y + ch), c == 0 ? 4 : 0);
      ImGui::SameLine();
      ImGui::VSliderFloat("##op", ImVec2(18.f, ch), &values[(r * 3 + c) % 64], 0.f, 1.f, "");
      ImGui::PopID();
    }
    ImGui::SameLine();
    const ImVec2 rp = ImGui::GetCursorScreenPos();
    for (int i = 0; i < 4; ++i) {
      ImGui::PushID(100 + i);
      ImGui::SetCursorScreenPos(ImVec2(rp.x, rp.y + float(i) * 9.f));
      ImGui::InvisibleButton("##slot", ImVec2(0.45f * cw, 7.f));
      dl->AddRectFilled(ImVec2(rp.x, rp.y + float(i) * 9.f), ImVec2(rp.x + 0.3f * cw, rp.y + float(i) * 9.f + 5.f),
                        0xC8FFBE78u);
      ImGui::PopID();
    }
    const ImVec2 sp = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(rp.x + 0.45f * cw + 4.f, rp.y));
    deckBenchBarePalette(10.f * ImGui::GetFontSize(), ch);
    ImGui::SetCursorScreenPos(sp);
    for (int p = 0; p < 5; ++p) {
      ImGui::PushID(200 + p);
      ImGui::SetCursorScreenPos(ImVec2(sp.x, sp.y + float(p) * 19.f));
      ImGui::InvisibleButton("##bypass", ImVec2(14.f, 16.f));
      ImGui::SameLine(0.f, 0.f);
      ImGui::InvisibleButton("##name", ImVec2(cw - 14.f, 16.f));
      dl->AddRectFilled(ImVec2(sp.x, sp.y + float(p) * 19.f), ImVec2(sp.x + cw, sp.y + float(p) * 19.f + 16.f),
                        0xFF171414u);
      dl->AddCircleFilled(ImVec2(sp.x + 7.f, sp.y + float(p) * 19.f + 8.f), 3.5f, 0xFF5ADC3Cu);
      dl->AddText(ImVec2(sp.x + 15.f, sp.y + float(p) * 19.f), 0xFFF5F4F4u, "fx:blur");
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  ImGui::EndGroup();
}

// The calling thread's CPU time: the build's cost without the time the
// thread waits for a core on a loaded machine.
double deckBenchThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void deckBenchFrame(benchmark::State& state, bool real) {
  DeckBenchWindow& w = deckBenchWindow();
  if (!w.ok) {
    state.SkipWithError("no X display or GL context: run under xvfb-run -a");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ovrak-deck-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ovrak::StateTree tree;
  deckBenchTree(tree);
  ovrak::UiOutbox outbox;
  ovrak::WorkspaceStore store;
  store.load(folder.string(), real ? "decks" : "bare");
  for (int d = 1; d < 8; ++d) store.markWindowOpen("deck" + std::to_string(d));
  ovrak::ui::UiShell shell;
  // Every deck body, real or bare, is timed on its own: the bodies' build
  // without the shell's frame around them.
  double bodiesMs = 0.0, bodiesCpuMs = 0.0;
  // And per frame, for the medians: a frame the machine's load slowed does not move them.
  std::vector<double> frameBodiesMs, frameBodiesCpuMs;
  {
    std::vector<ovrak::ui::PanelDef> defs(shell.registry.entries().begin(), shell.registry.entries().end());
    shell.registry.clear();
    for (ovrak::ui::PanelDef& d : defs) {
      if (d.def.id.starts_with("deck")) {
        std::function<void(ovrak::ui::PanelCtx&)> inner =
            real ? std::move(d.body) : std::function<void(ovrak::ui::PanelCtx&)>(&deckBenchBareBody);
        d.body = [inner = std::move(inner), &bodiesMs, &bodiesCpuMs](ovrak::ui::PanelCtx& ctx) {
          const auto t0 = std::chrono::steady_clock::now();
          const double c0 = deckBenchThreadMs();
          inner(ctx);
          bodiesCpuMs += deckBenchThreadMs() - c0;
          bodiesMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        };
      }
      shell.registry.add(std::move(d));
    }
  }
  ImGui::GetIO().DeltaTime = 1.f / 60.f;
  std::vector<ovrak::UiOutbox::Entry> taken;
  // The cells ask for their pictures as in the program; no engine publishes any.
  std::array<std::uint32_t, ovrak::kSurfaceSlots> textures{};
  ovrak::FrameRequestTable requests;
  const ovrak::ui::FrameSurfaceTable surfaces{textures.data(), &requests};
  std::vector<ovrak::FrameRequest> published;
  published.reserve(ovrak::kSurfaceSlots);
  const auto frame = [&](double& buildMs, double& drawMs, double& buildCpuMs) {
    using Clock = std::chrono::steady_clock;
    glfwPollEvents();
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w.window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0.08f, 0.08f, 0.09f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Clock::time_point t0 = Clock::now();
    const double c0 = deckBenchThreadMs();
    w.imgui->newFrame();
    ovrak::UiTree ui(tree, outbox);
    ovrak::ui::FrameInputs in;
    in.now = double(ImGui::GetTime());
    in.surfaces = &surfaces;
    in.views = &deckBenchViews();
    shell.render(ui, outbox, store, in);
    ovrak::publishFrameRequests(requests, in.now, published);
    w.imgui->render();
    const Clock::time_point t1 = Clock::now();
    buildCpuMs += deckBenchThreadMs() - c0;
    w.imgui->drawData();
    glFinish();
    const Clock::time_point t2 = Clock::now();
    glfwSwapBuffers(w.window);
    outbox.takeAll(taken);
    buildMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  };
  double warmBuild = 0.0, warmDraw = 0.0, warmCpu = 0.0;
  for (int i = 0; i < 30; ++i) frame(warmBuild, warmDraw, warmCpu);
  bodiesMs = bodiesCpuMs = 0.0;
  double buildMs = 0.0, drawMs = 0.0, buildCpuMs = 0.0;
  std::size_t frameAllocs = 0;
  frameBodiesMs.reserve(std::size_t(state.max_iterations));
  frameBodiesCpuMs.reserve(std::size_t(state.max_iterations));
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) {
      const std::size_t a0 = ovrak::bench::gAllocs.load();
      const double b0 = bodiesMs, c0 = bodiesCpuMs;
      frame(buildMs, drawMs, buildCpuMs);
      frameAllocs += ovrak::bench::gAllocs.load() - a0;
      frameBodiesMs.push_back(bodiesMs - b0);
      frameBodiesCpuMs.push_back(bodiesCpuMs - c0);
    }
  }
  const auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double n = double(state.iterations());
  state.counters["frame_allocs"] = double(frameAllocs) / n;
  state.counters["bodies_ms"] = bodiesMs / n;
  state.counters["bodies_cpu_ms"] = bodiesCpuMs / n;
  state.counters["bodies_med_ms"] = median(frameBodiesMs);
  state.counters["bodies_cpu_med_ms"] = median(frameBodiesCpuMs);
  state.counters["build_ms"] = buildMs / n;
  state.counters["build_cpu_ms"] = buildCpuMs / n;
  state.counters["draw_ms"] = drawMs / n;
  const ImDrawData* drawData = ImGui::GetDrawData();
  state.counters["vertices"] = double(drawData ? drawData->TotalVtxCount : 0);
  int drawCalls = 0;
  for (int i = 0; drawData && i < drawData->CmdListsCount; ++i) drawCalls += drawData->CmdLists[i]->CmdBuffer.Size;
  state.counters["draw_calls"] = double(drawCalls);
  state.counters["requests"] = double(published.size());
  std::filesystem::remove_all(folder);
}

void BM_DeckWindows(benchmark::State& state) { deckBenchFrame(state, true); }
void BM_BareLoopSameWidgets(benchmark::State& state) { deckBenchFrame(state, false); }
BENCHMARK(BM_DeckWindows)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_BareLoopSameWidgets)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
