#pragma once
// Map mode as the shell keeps it, wired into a control context over a test
// tree: three protocols, the learn and assign commands, and one slider "##s"
// over a/x at (20, 40), 200 pixels wide, with a position twin at twin/x.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ControlHarness.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak::ui {

inline Path mapP(std::string_view t) { return paths::parse(t); }

// One slider "##s" over a/x at (20, 40), 200 pixels wide; map mode state is the test's.
class MapModeTest : public ::testing::Test {
 protected:
  MapModeTest() {
    registerProtocol({"midi", "MIDI", "M", 2, 0xFFFF82B4u});
    registerProtocol({"osc", "OSC", "O", 3, 0xFFC878FFu});
    registerProtocol({"artnet", "DMX", "D", 4, 0xFF3CE6B4u});
    h.tree.ensureProp(mapP("a/x"), PropType::Float).fval = 0.25f;
    h.tree.ensureProp(mapP("twin/x"), PropType::Float);
    for (const char* t : {"protocols/commands/learnArm", "protocols/commands/assign"})
      h.tree.ensureProp(mapP(t), PropType::Trigger);
    for (const char* t : {"learnPath", "learnProtocols", "assignProtocol", "assignId", "assignPath"})
      h.tree.ensureProp(mapP(std::string("protocols/commands/") + t), PropType::Text);
    h.ctx.frame.resolver = &resolver;
    h.ctx.frame.mapMode = &mapMode;
    h.ctx.frame.mapPeek = &peek;
    h.ctx.frame.mapProtocol = &protocol;
    h.ctx.frame.aim = &aim;
    h.ctx.frame.lastLearnClick = &learn;
    h.ctx.frame.addresses = [](const Path& p, bool) {
      return std::vector<ControlAddress>{{p, "", false}, {mapP("twin/x"), "", true}};
    };
  }
  void click(float x = 120, float y = 48) {
    step(x, y, false);
    step(x, y, true);
    step(x, y, false);
  }
  void step(float x, float y, bool down) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[0] = down;
    h.frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      paramSlider(h.ctx, ui, mapP("a/x"), "##s", 0.f, 1.f, "%.3f", 0, 200.f);
    });
  }
  std::vector<UiEdit> edits() {
    std::vector<UiEdit> out;
    for (const UiOutbox::Entry& e : h.outbox.entries())
      if (const UiEdit* ed = std::get_if<UiEdit>(&e)) out.push_back(*ed);
    return out;
  }
  static std::string argText(const UiEdit& e, std::string_view key) {
    for (const UiArgEdit& a : e.args)
      if (keys::nameOf(a.path.back().key) == key) return a.text;
    return "<none>";
  }

  test::ControlHarness h;
  BindResolver resolver;
  bool mapMode = true, peek = false;
  int protocol = 1;
  MapAim aim;
  LearnClick learn;
};

}  // namespace ovrak::ui
