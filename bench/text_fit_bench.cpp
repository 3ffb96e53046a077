// Fitting a frame's labels (300 names of 4 to 90 characters, Latin and
// multi-byte, two in three too wide for their 140 px) on the interface font,
// headless: no window, no GL.
// - FitText_Bisect (fitTextInto: whole-character prefixes found by bisection)
//   against FitText_DropOneCharacter (the plainest means: drop the last whole
//   character until the rest and the ellipsis fit; same results, checked).
// - DrawFitted_Memo (drawFittedText with a FitMemo per label, labels steady
//   from frame to frame) against DrawFitted_Refit (drawFittedText fitting
//   anew) and DrawEllipsis_ImGui (ImGui's own RenderTextEllipsis, which cuts
//   glyph by glyph at the clip edge), each into a draw list reset per frame.
// Counter: allocs/iter (0 once warm).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/TextFit.h"

namespace {

constexpr float kWidth = 140.f;

std::vector<std::string> benchLabels() {
  const char* parts[] = {"Layer", "Kaleidoscope", "\xC3\x97", "Feedback \xE2\x80\x94 tunnel", "Deck", "RhythmBox",
                         "\xE4\xB8\xAD\xE6\x96\x87", "output", "blur", "Hue shift", "Strobe", "\xE2\x86\x92 LED rig"};
  std::vector<std::string> out;
  for (int i = 0; i < 300; ++i) {
    std::string s;
    const int words = 1 + (i * 7) % 11;
    for (int w = 0; w < words; ++w) s.append(parts[(i + w * 5) % 12]).append(w + 1 < words ? " " : "");
    out.push_back(s + " " + std::to_string(i));
  }
  return out;
}

// One interface context with its fonts, inside a frame for the whole run.
struct FitWorld {
  ovrak::ui::ImguiRuntime runtime;
  std::vector<std::string> labels = benchLabels();
  FitWorld() {
    runtime.create();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.f / 60.f;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    io.KeyMap[ImGuiKey_Space] = 32;
    ImGui::NewFrame();
  }
  ~FitWorld() { ImGui::EndFrame(); }
};

FitWorld& world() {
  static FitWorld w;
  return w;
}

float measure(ImFont* font, float size, std::string_view t) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.f, t.data(), t.data() + t.size()).x;
}

// The plainest fit: the whole text, else shorter by one whole character at a time.
bool dropOneCharacter(std::string_view text, float maxWidth, std::string& out) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  out.clear();
  if (text.empty()) return false;
  if (maxWidth >= measure(font, size, text)) {
    out.assign(text);
    return false;
  }
  const float ellipsis = measure(font, size, "\xE2\x80\xA6");
  std::size_t n = text.size();
  do {
    --n;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  } while (n > 0 && measure(font, size, text.substr(0, n)) + ellipsis > maxWidth);
  std::string_view prefix = text.substr(0, n);
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
  out.append(prefix).append("\xE2\x80\xA6");
  return true;
}

template <class Fit>
void fitAll(benchmark::State& st, Fit fit) {
  FitWorld& w = world();
  std::string out;
  out.reserve(512);
  int clipped = 0;
  for (const std::string& l : w.labels) clipped += fit(l, kWidth, out);
  ovrak::bench::AllocCount count{st};
  for (auto _ : st) {
    for (const std::string& l : w.labels) benchmark::DoNotOptimize(fit(l, kWidth, out));
    benchmark::ClobberMemory();
  }
  st.counters["clipped"] = clipped;
}

void FitText_Bisect(benchmark::State& st) {
  fitAll(st, [](std::string_view t, float w, std::string& out) { return ovrak::ui::fitTextInto(t, w, out); });
}
BENCHMARK(FitText_Bisect);

void FitText_DropOneCharacter(benchmark::State& st) {
  // Both ways give the same texts, or the comparison means nothing.
  std::string a, b;
  for (const std::string& l : world().labels) {
    ovrak::ui::fitTextInto(l, kWidth, a);
    dropOneCharacter(l, kWidth, b);
    if (a != b) {
      st.SkipWithError(("the two fits differ on " + l).c_str());
      return;
    }
  }
  fitAll(st, dropOneCharacter);
}
BENCHMARK(FitText_DropOneCharacter);

template <class Draw>
void drawAll(benchmark::State& st, Draw draw) {
  FitWorld& w = world();
  ImDrawList list(ImGui::GetDrawListSharedData());
  const auto frame = [&] {
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    for (std::size_t i = 0; i < w.labels.size(); ++i) draw(list, i, ImVec2(10.f, 10.f + 14.f * float(i % 70)));
    list.PopTextureID();
    list.PopClipRect();
  };
  frame();
  ovrak::bench::AllocCount count{st};
  for (auto _ : st) {
    frame();
    benchmark::DoNotOptimize(list.VtxBuffer.Data);
  }
  st.counters["vertices"] = list.VtxBuffer.Size;
}

void DrawFitted_Memo(benchmark::State& st) {
  std::vector<ovrak::ui::FitMemo> memos(world().labels.size());
  const ovrak::ui::FittedTextStyle style;
  drawAll(st, [&](ImDrawList& l, std::size_t i, ImVec2 p) {
    ovrak::ui::drawFittedText(&l, p, p.x + kWidth, 0xFFFFFFFFu, world().labels[i], style, memos[i]);
  });
}
BENCHMARK(DrawFitted_Memo);

void DrawFitted_Refit(benchmark::State& st) {
  drawAll(st, [&](ImDrawList& l, std::size_t i, ImVec2 p) {
    ovrak::ui::drawFittedText(&l, p, p.x + kWidth, 0xFFFFFFFFu, world().labels[i]);
  });
}
BENCHMARK(DrawFitted_Refit);

void DrawEllipsis_ImGui(benchmark::State& st) {
  drawAll(st, [&](ImDrawList& l, std::size_t i, ImVec2 p) {
    const std::string& t = world().labels[i];
    const float size = ImGui::GetFontSize();
    ImGui::RenderTextEllipsis(&l, p, ImVec2(p.x + kWidth, p.y + size), p.x + kWidth, p.x + kWidth, t.data(),
                              t.data() + t.size(), nullptr);
  });
}
BENCHMARK(DrawEllipsis_ImGui);

}  // namespace
