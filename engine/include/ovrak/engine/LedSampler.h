#pragma once
// Samples the decks' pictures at the taps of an LED rig: one texel per tap of
// a small half-float target, each group's texels shaded by one quad, read back through pixel-pack buffers and
// fences polled with a zero time-out, so the engine never waits.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ovrak/LedTaps.h"
#include "ovrak/engine/LedExchange.h"

namespace ovrak::engine {

// Engine thread, with the engine's context current.
class LedSampler {
 public:
  static constexpr int kMaxTaps = 100000;
  static constexpr int kRing = 3;  // read-backs in flight at most

  // The input masks of one group, as the frame's mask routine builds them.
  struct GroupMasks {
    std::int32_t count = 0;  // used clamped to 0..6
    std::uint8_t masked = 0;
    std::array<std::uint32_t, 6> textures{};
    std::array<std::array<float, 4>, 6> params{};  // opacity, cut flag, value outside the rect, -
    std::array<std::array<float, 4>, 6> rects{{{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1},
                                               {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}};
    float opacity = 1.f;
  };
  struct DeckPicture {
    unsigned texture = 0;
    int width = 0;
    int height = 0;
  };
  using MaskProvider = std::function<GroupMasks(const LedTapGroup&)>;

  LedSampler() = default;
  ~LedSampler() = default;  // release must have run on the engine thread
  LedSampler(const LedSampler&) = delete;
  LedSampler& operator=(const LedSampler&) = delete;

  void setExchange(LedExchange* exchange) { exchange_ = exchange; }
  // Once per engine frame: adopt a new list, collect finished read-backs,
  // draw while the exchange is active and start this frame's read-back.
  void frame(std::span<const DeckPicture> decks, const MaskProvider& masks);
  void release();
  // Builds a program; on failure prints "LedSampler: the <name> program failed:" and the log.
  static unsigned compile(const char* vertexSource, const char* fragmentSource, const char* name);

  // The smallest square side holding n taps.
  static int sideFor(int taps);
  int side() const { return side_; }
  int tapCount() const { return tapCount_; }
  int inFlight() const { return inFlight_; }
  std::uint64_t renderCount() const { return renderCount_; }
  unsigned targetTexture() const { return targetTexture_; }

 private:
  struct Readback {
    unsigned buffer = 0;
    std::uint64_t size = 0;
    void* fence = nullptr;
    std::uint64_t listIdentity = 0;
    std::uint64_t renderCount = 0;
    std::int32_t tapCount = 0;
    std::int32_t side = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> order;  // tap of each cell
  };

  void adoptTaps();
  bool ensureProgram();
  bool ensureTarget(int side);
  int render(std::span<const DeckPicture> decks, const MaskProvider& masks);
  void startReadback();
  void pollReadbacks();
  void drop();

  LedExchange* exchange_ = nullptr;
  LedSampleResult spareResult_;  // traded with the exchange's slot
  bool programFailed_ = false;
  std::shared_ptr<const LedTapList> list_;
  std::uint64_t adopted_ = 0;
  int tapCount_ = 0;
  int side_ = 0;
  unsigned vertexArray_ = 0;
  unsigned tapBuffer_ = 0;   // the taps in cell order, read through tapTexture_
  unsigned tapTexture_ = 0;
  unsigned program_ = 0;
  std::vector<std::int32_t> groupFirst_;
  std::vector<std::int32_t> groupCount_;
  std::vector<GroupMasks> groupMasks_;
  std::shared_ptr<const std::vector<std::uint32_t>> order_;  // tap of each cell; null when in tap order
  std::vector<LedTap> cellTaps_;                            // scratch of the upload
  enum Uniform { kSide, kRows, kTaps, kFirst, kCount, kDeckTex, kOrigin, kPlace, kRectC, kRectAxes, kRectSize,
                 kOpacity, kMask, kMaskCount, kMaskParam, kMasked, kMaskRect, kUniforms };
  std::array<int, kUniforms> loc_ = [] {
    std::array<int, kUniforms> a{};
    a.fill(-1);
    return a;
  }();
  unsigned sampler_ = 0;
  unsigned framebuffer_ = 0;
  unsigned targetTexture_ = 0;
  int targetSide_ = 0;
  std::uint64_t renderCount_ = 0;
  bool readbackDue_ = false;
  std::array<Readback, kRing> ring_{};
  int head_ = 0;
  int inFlight_ = 0;
};

}  // namespace ovrak::engine
