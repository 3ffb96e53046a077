#pragma once
// Headless frames for the widget kit: an ImGui context with its atlas in
// memory, a 1920 × 1080 display, a fixed 1/60 s step, one window at the top
// left in which each frame's body draws its controls over a test tree.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/Probe.h"

namespace ovrak::test {

class ControlHarness {
 public:
  ControlHarness() {
    runtime.create();
    // Keyboard navigation wants every named key mapped; no test here presses them.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeyMap[k] = 300 + k;
    ui::setProbeSink(&probes);
  }
  ~ControlHarness() { ui::setProbeSink(nullptr); }
  // Holds a named key down for the next frame only.
  void pressKey(ImGuiKey key) { ImGui::GetIO().KeysDown[300 + key] = true; }
  void releaseKeys() {
    for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeysDown[300 + k] = false;
  }

  void frame(const std::function<void(UiTree&)>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.f, 1080.f);
    io.DeltaTime = 1.f / 60.f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("controls", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    UiTree ui(tree, outbox);
    // Logging also opens tree nodes, so only frames that ask for the text log.
    // The log goes to the clipboard: the library ends it, and hands it over,
    // at the end of the first top window (a tooltip, a menu) the body draws.
    if (captureText) {
      text.clear();
      io.ClipboardUserData = this;
      io.SetClipboardTextFn = [](void* self, const char* t) { static_cast<ControlHarness*>(self)->text += t; };
      ImGui::LogToClipboard();
    }
    body(ui);
    if (captureText) ImGui::LogFinish();
    ImGui::End();
    ImGui::Render();
  }
  void mouse(float x, float y, bool down) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[0] = down;
  }

  // One frame of `draw` with the pointer at (x, y) and `button` (0 left,
  // 1 right) down or up; the cursor starts at (20, 40).
  void step(float x, float y, bool down, int button = 0) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = button == 0 && down;
    io.MouseDown[1] = button == 1 && down;
    frame([&](UiTree& ui) {
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      draw(ui);
    });
  }
  void click(float x, float y, int button = 0) {
    step(x, y, true, button);
    step(x, y, false, button);
  }
  // A click `dx` pixels into the probe's rectangle, or at its centre.
  void clickProbe(const std::string& name, float dx = 0.f) {
    ASSERT_TRUE(probes.count(name)) << name;
    const ui::ProbeRect r = probes.at(name);
    click(dx > 0.f ? r.x + dx : r.cx(), r.cy());
  }
  std::vector<UiEdit> edits() const {
    std::vector<UiEdit> out;
    for (const UiOutbox::Entry& e : outbox.entries())
      if (const UiEdit* ed = std::get_if<UiEdit>(&e)) out.push_back(*ed);
    return out;
  }
  void clearOutbox() {
    std::vector<UiOutbox::Entry> drop;
    outbox.takeAll(drop);
  }

  // What `step` draws.
  std::function<void(UiTree&)> draw = [](UiTree&) {};

  // While set, `text` holds the text the last frame drew up to the end of
  // its first tooltip or menu (that one included).
  bool captureText = false;
  std::string text;
  ui::ImguiRuntime runtime;
  StateTree tree;
  UiOutbox outbox;
  ui::ControlCtx ctx;
  ui::ProbeSink probes;
};

}  // namespace ovrak::test
