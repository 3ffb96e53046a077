// One interface frame of the whole main window at 1920 × 1080 under Xvfb: the
// menu bar with its chips, eight docked windows with tabs, and 300 bindable
// sliders over tree values in their bodies, a tenth of them bound (the build
// of the frame with the bind refresh before it, then its draw with glFinish),
// against the same layout with plain ImGui sliders and with empty bodies in
// the same run. Counters:
// build_ms, build_cpu_ms (the build's thread CPU time), draw_ms, vertices,
// allocs/iter. Run with LP_NUM_THREADS=4 under
// xvfb-run -a -s "-screen 0 1920x1080x24"; skips without a display.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "AllocCounter.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/Binds.h"
#include "ovrak/ui/FrameBinds.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace {

constexpr int kUiBenchControls = 300;

struct UiBenchWindow {
  GLFWwindow* window = nullptr;
  std::unique_ptr<ovrak::ui::ImguiRuntime> imgui;
  bool ok = false;

  UiBenchWindow() {
    if (!std::getenv("DISPLAY") || !glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window = glfwCreateWindow(1920, 1080, "ui_frame_bench", nullptr, nullptr);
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
  ~UiBenchWindow() {
    imgui.reset();
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
  }
};

UiBenchWindow& uiBenchWindow() {
  static UiBenchWindow w;
  return w;
}

float g_uiBenchValues[kUiBenchControls];

// The plainest means: ImGui sliders over plain floats.
void uiBenchSliders(ovrak::ui::PanelCtx&) {
  // 300 controls over eight windows: each body draws its share.
  for (int i = 0; i < kUiBenchControls / 8 + 1; ++i) {
    ImGui::PushID(i);
    ImGui::SliderFloat("##v", &g_uiBenchValues[i], 0.f, 1.f, "%.3f");
    ImGui::PopID();
  }
}

const std::vector<ovrak::Path>& uiBenchPaths() {
  static const std::vector<ovrak::Path> paths = [] {
    std::vector<ovrak::Path> v;
    for (int i = 0; i < kUiBenchControls / 8 + 1; ++i) v.push_back(ovrak::paths::parse("bench/v/" + std::to_string(i)));
    return v;
  }();
  return paths;
}

// The same sliders as bindable controls over tree values (bind state, map
// overlay, range strip when bound); every tenth one is bound.
void uiBenchBindable(ovrak::ui::PanelCtx& ctx) {
  for (std::size_t i = 0; i < uiBenchPaths().size(); ++i) {
    ImGui::PushID(int(i));
    ovrak::ui::paramSlider(*ctx.controls, *ctx.ui.ui, uiBenchPaths()[i], "##v", 0.f, 1.f, "%.3f");
    ImGui::PopID();
  }
}

// The calling thread's CPU time: the build's cost without the time the
// thread waits for a core on a loaded machine.
double uiBenchThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

enum class UiBenchBodies { Bindable, Plain, Empty };

void uiBenchFrame(benchmark::State& state, UiBenchBodies bodies) {
  const bool controls = bodies != UiBenchBodies::Empty;
  UiBenchWindow& w = uiBenchWindow();
  if (!w.ok) {
    state.SkipWithError("no X display or GL context: run under xvfb-run -a");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ovrak-ui-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ovrak::StateTree tree;
  ovrak::schema::declareCompositor(tree);
  ovrak::schema::declareUiLayout(tree);
  for (int d = 0; d < 8; ++d) {
    ovrak::schema::declareDeck(tree, d, 1);
    tree.setFloat(ovrak::schema::deckKeyPath(d, ovrak::Seg(ovrak::keys::intern("live"))), 1.f);
  }
  const ovrak::PathId benchSource = ovrak::PathId::of(ovrak::paths::parse("rhythmbox/ch/0/out"));
  tree.ensureProp(ovrak::PathId::entry(benchSource).segs, ovrak::PropType::Float).signal = true;
  for (std::size_t i = 0; i < uiBenchPaths().size(); ++i) {
    tree.ensureProp(uiBenchPaths()[i], ovrak::PropType::Float);
    if (i % 10 == 0) tree.bindAs(uiBenchPaths()[i], benchSource, ovrak::BindClass::Rhythm);
  }
  ovrak::ui::FrameBinds binds;  // refreshed before each frame, as the interface does
  ovrak::UiOutbox outbox;
  ovrak::WorkspaceStore store;
  store.load(folder.string(), controls ? "controls" : "empty");
  for (int d = 1; d < 8; ++d) store.markWindowOpen("deck" + std::to_string(d));
  ovrak::ui::UiShell shell;
  // Eight deck windows, their bodies sliders or nothing.
  std::vector<ovrak::ui::PanelDef> defs(shell.registry.entries().begin(), shell.registry.entries().end());
  shell.registry.clear();
  for (ovrak::ui::PanelDef& d : defs) {
    if (d.def.id.starts_with("deck"))
    {
      if (bodies == UiBenchBodies::Bindable) d.body = &uiBenchBindable;
      else if (bodies == UiBenchBodies::Plain) d.body = &uiBenchSliders;
      else d.body = [](ovrak::ui::PanelCtx&) {};
    }
    shell.registry.add(std::move(d));
  }
  ImGui::GetIO().DeltaTime = 1.f / 60.f;
  const auto frame = [&](double& buildMs, double& drawMs, double& buildCpuMs) {
    using Clock = std::chrono::steady_clock;
    glfwPollEvents();
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w.window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0.08f, 0.08f, 0.09f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Clock::time_point t0 = Clock::now();
    const double c0 = uiBenchThreadMs();
    w.imgui->newFrame();
    binds.refresh(tree, false);
    ovrak::UiTree ui(tree, outbox);
    ovrak::ui::FrameInputs in;
    in.now = double(ImGui::GetTime());
    in.resolver = &binds.resolver();
    shell.render(ui, outbox, store, in);
    w.imgui->render();
    const Clock::time_point t1 = Clock::now();
    buildCpuMs += uiBenchThreadMs() - c0;
    w.imgui->drawData();
    glFinish();
    const Clock::time_point t2 = Clock::now();
    glfwSwapBuffers(w.window);
    buildMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  };
  double warmBuild = 0.0, warmDraw = 0.0, warmCpu = 0.0;
  for (int i = 0; i < 30; ++i) frame(warmBuild, warmDraw, warmCpu);  // layout, fonts, watch windows warm
  double buildMs = 0.0, drawMs = 0.0, buildCpuMs = 0.0;
  {
    ovrak::bench::AllocCount allocs{state};
    for (auto _ : state) frame(buildMs, drawMs, buildCpuMs);
  }
  const double n = double(state.iterations());
  state.counters["build_ms"] = buildMs / n;
  state.counters["build_cpu_ms"] = buildCpuMs / n;
  state.counters["draw_ms"] = drawMs / n;
  state.counters["vertices"] = double(ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0);
  std::filesystem::remove_all(folder);
}

void BM_UiFrameWithControls(benchmark::State& state) { uiBenchFrame(state, UiBenchBodies::Bindable); }
void BM_UiFramePlainSliders(benchmark::State& state) { uiBenchFrame(state, UiBenchBodies::Plain); }
void BM_UiFrameEmptyBodies(benchmark::State& state) { uiBenchFrame(state, UiBenchBodies::Empty); }
BENCHMARK(BM_UiFrameWithControls)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UiFramePlainSliders)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UiFrameEmptyBodies)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
