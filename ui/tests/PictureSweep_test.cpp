// The deck windows' picture cache is swept by the frame, not by a deck
// window: with no window drawn, pictures unused for 20 s are let go.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "PictureFiles.h"
#include "ShellHarness.h"
#include "TempFolder.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/FileTextureCache.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "shell/ShellImpl.h"

namespace ovrak::ui {
namespace {

std::vector<std::uint32_t> psRemoved;
std::uint32_t psNext = 1;
std::uint32_t psUpload(std::uint32_t texture, int, int, const void*) { return texture ? texture : psNext++; }
void psRemove(std::uint32_t texture) { psRemoved.push_back(texture); }

struct PictureSweepFixture : ::testing::Test {
  test::TempFolder tmp;
  ImguiRuntime runtime;
  DeckPanel panel;
  FileTextureCache* cache = nullptr;

  void SetUp() override {
    psRemoved.clear();
    runtime.create();
    for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeyMap[k] = 300 + k;  // keyboard navigation wants them
    std::filesystem::create_directories(tmp.path() / "shows" / "Night.cards");
    const std::vector<std::uint8_t> px(2 * 2 * 4, 200);
    for (int id = 11; id <= 13; ++id)
      ASSERT_TRUE(test::writePng(tmp.file("shows/Night.cards/0-" + std::to_string(id) + ".png"), 2, 2, px));
    auto owned = std::make_unique<FileTextureCache>(tmp.path().string(), TextureCallbacks{psUpload, psRemove});
    cache = owned.get();
    panel.usePictures(std::move(owned));
  }
  // One interface frame `seconds` long in which the shell sweeps and then `work` runs.
  void frame(float seconds, const std::function<void()>& work = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800.f, 600.f);
    io.DeltaTime = seconds;
    ImGui::NewFrame();
    panel.sweepPictureCache();
    if (work) work();
    ImGui::Render();
  }
};

TEST_F(PictureSweepFixture, PicturesUnusedFor20SecondsGoWithNoDeckWindowDrawn) {
  std::uint32_t texture = 0;
  const auto ask = [&] { texture = cache->cardThumbnail("Night", 0, 11, 1); };
  frame(0.1f, ask);
  cache->waitIdle();
  frame(0.1f, ask);
  ASSERT_NE(texture, 0u);
  // No window asks for it any more; the frames alone sweep.
  const struct {
    float seconds;
    bool kept;
  } steps[] = {{3.f, true}, {6.f, true}, {9.f, true}, {1.9f, true}, {0.2f, false}};  // swept at most every 2 s
  for (const auto& s : steps) {
    frame(s.seconds);
    EXPECT_EQ(cache->size() == 1u, s.kept) << "after a frame of " << s.seconds << " s";
  }
  EXPECT_EQ(psRemoved, std::vector<std::uint32_t>{texture});
}

TEST_F(PictureSweepFixture, ASecondSweepInOneFrameDoesNotReopenTheDecodeBudget) {
  frame(0.1f, [&] {
    for (int id = 11; id <= 13; ++id) {
      cache->cardThumbnail("Night", 0, id, 1);
      panel.sweepPictureCache();  // as a deck window's body does after the shell
    }
  });
  EXPECT_EQ(cache->decodesStarted(), FileTextureCache::kDecodesPerFrame);
}

TEST(PictureSweep, TheShellSweepsWhileNoDeckWindowDrawsAnything) {
  psRemoved.clear();
  test::TempFolder tmp;
  std::filesystem::create_directories(tmp.path() / "shows" / "Night.cards");
  ASSERT_TRUE(test::writePng(tmp.file("shows/Night.cards/0-11.png"), 2, 2, std::vector<std::uint8_t>(16, 200)));
  test::ShellHarness h(tmp.path().string());  // no deck in the tree: no deck window draws a body
  auto owned = std::make_unique<FileTextureCache>(tmp.path().string(), TextureCallbacks{psUpload, psRemove});
  FileTextureCache& cache = *owned;
  h.shell.impl().decks.usePictures(std::move(owned));
  cache.beginFrame(0.0);
  cache.cardThumbnail("Night", 0, 11, 1);
  cache.waitIdle();
  // Shell frames five seconds apart: the first takes the decoded picture, the fifth lets it go.
  for (int i = 0; i < 5; ++i) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920.f, 1080.f);
    io.DeltaTime = 5.f;
    ImGui::NewFrame();
    UiTree ui(h.tree, h.outbox);
    FrameInputs in = h.inputs;
    in.now = h.now;
    h.shell.render(ui, h.outbox, h.store, in);
    ImGui::Render();
    h.now += 5.0;
  }
  EXPECT_EQ(cache.size(), 0u);
  ASSERT_EQ(psRemoved.size(), 1u);
  EXPECT_NE(psRemoved[0], 0u) << "the picture was uploaded before it went";
}

}  // namespace
}  // namespace ovrak::ui
