#pragma once
// Headless interface frames: an ImGui context with its font atlas built in
// memory (no GL), a 1920 × 1080 display, a fixed time step, input written
// into ImGuiIO, and the shell rendered over a test tree. Checks read the
// outbox records and the probe rectangles.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/FrameSurfaces.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak::test {

// Whether a vertex of `color` lies in the rectangle, grown by `slack`, in the last frame's draw data.
inline bool drawnIn(const ui::ProbeRect& r, std::uint32_t color, float slack = 0.f) {
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int l = 0; dd && l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == color && v.pos.x >= r.x - slack && v.pos.x <= r.x + r.w + slack && v.pos.y >= r.y - slack &&
          v.pos.y <= r.y + r.h + slack)
        return true;
  return false;
}

// Whether the last frame's draw data draws `texture` with a vertex in the rectangle, grown by `slack`.
inline bool textureDrawnIn(const ui::ProbeRect& r, std::uint32_t texture, float slack = 1.f) {
  const ImDrawData* dd = ImGui::GetDrawData();
  const ImTextureID id = ImTextureID(std::uintptr_t(texture));
  for (int l = 0; dd && l < dd->CmdListsCount; ++l) {
    const ImDrawList* list = dd->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback || cmd.TextureId != id) continue;
      for (unsigned e = 0; e < cmd.ElemCount; ++e) {
        const ImDrawVert& v = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + e)])];
        if (v.pos.x >= r.x - slack && v.pos.x <= r.x + r.w + slack && v.pos.y >= r.y - slack &&
            v.pos.y <= r.y + r.h + slack)
          return true;
      }
    }
  }
  return false;
}

// The request the last frame published for a slot, null when none.
inline const FrameRequest* publishedFor(const std::vector<FrameRequest>& list, int slot) {
  for (const FrameRequest& r : list)
    if (r.slot == slot) return &r;
  return nullptr;
}

class ShellHarness {
 public:
  explicit ShellHarness(const std::string& configFolder, const std::string& workspace = "Play") {
    runtime.create();
    // Keys arrive as GLFW key codes, as the GLFW back end maps them.
    int* map = ImGui::GetIO().KeyMap;
    map[ImGuiKey_Tab] = GLFW_KEY_TAB;
    map[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    map[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    map[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    map[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    map[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    map[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    map[ImGuiKey_Home] = GLFW_KEY_HOME;
    map[ImGuiKey_End] = GLFW_KEY_END;
    map[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    map[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    map[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    map[ImGuiKey_Space] = GLFW_KEY_SPACE;
    map[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    map[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    map[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    map[ImGuiKey_A] = GLFW_KEY_A;
    map[ImGuiKey_C] = GLFW_KEY_C;
    map[ImGuiKey_V] = GLFW_KEY_V;
    map[ImGuiKey_X] = GLFW_KEY_X;
    map[ImGuiKey_Y] = GLFW_KEY_Y;
    map[ImGuiKey_Z] = GLFW_KEY_Z;
    ui::setProbeSink(&probes);
    store.load(configFolder, workspace);
  }
  ~ShellHarness() { ui::setProbeSink(nullptr); }

  // One frame; input set before it applies to it.
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(displayWidth, 1080.f);
    io.DeltaTime = 1.f / 60.f;
    ImGui::NewFrame();
    UiTree ui(tree, outbox);
    ui::FrameInputs in = inputs;
    in.now = now;
    if (!in.surfaces) in.surfaces = &surfaces;
    shell.render(ui, outbox, store, in);
    publishFrameRequests(requests, now, published);
    ImGui::Render();
    store.tick();
    now += 1.0 / 60.0;
  }
  // Deck 0 live with 3 layers, the interface's own props and an active deck 0..7.
  void declareDeckZero() {
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void moveTo(float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    frame();
  }
  // Press, move in steps and release, one frame each.
  void drag(float x0, float y0, float x1, float y1, int steps = 8) {
    moveTo(x0, y0);
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    for (int i = 1; i <= steps; ++i) moveTo(x0 + (x1 - x0) * float(i) / float(steps), y0 + (y1 - y0) * float(i) / float(steps));
    ImGui::GetIO().MouseDown[0] = false;
    frame();
    frame();
  }
  void click(float x, float y) { drag(x, y, x, y, 0); }
  // A probe's rectangle of the last frame; an empty one, and a failure, when none was drawn.
  ui::ProbeRect rect(const std::string& probeName) const {
    const auto it = probes.find(probeName);
    EXPECT_NE(it, probes.end()) << "no probe " << probeName;
    return it != probes.end() ? it->second : ui::ProbeRect{};
  }
  void click(const std::string& probeName) {
    const ui::ProbeRect r = rect(probeName);
    click(r.cx(), r.cy());
  }
  void rightClick(float x, float y) {
    moveTo(x, y);
    ImGui::GetIO().MouseDown[1] = true;
    frame();
    ImGui::GetIO().MouseDown[1] = false;
    frame();
    frame();
  }
  void rightClick(const std::string& probeName) {
    const ui::ProbeRect r = rect(probeName);
    rightClick(r.cx(), r.cy());
  }
  void type(const std::string& text) {
    for (char c : text) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
      frame();
    }
  }
  std::vector<UiOutbox::Entry> takeOutbox() {
    std::vector<UiOutbox::Entry> out;
    outbox.takeAll(out);
    return out;
  }

  ui::ImguiRuntime runtime;
  ui::ProbeSink probes;
  StateTree tree;
  UiOutbox outbox;
  WorkspaceStore store;
  ui::UiShell shell;
  ui::FrameInputs inputs;  // handed to every frame, with the time set
  // The engine's side: textures published per slot (none unless a test sets
  // one), the windows' requests, and what the last frame asked for.
  std::array<std::uint32_t, kSurfaceSlots> textures{};
  FrameRequestTable requests;
  ui::FrameSurfaceTable surfaces{textures.data(), &requests};
  std::vector<FrameRequest> published;
  double now = 1.0;
  float displayWidth = 1920.f;
};

}  // namespace ovrak::test
