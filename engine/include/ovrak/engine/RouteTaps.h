#pragma once
// The table of routable pictures: each frame the engine publishes every deck
// output, deck preview, program layer and output picture here, and router
// generators look them up in the next frame. Engine thread only, with the
// engine's GL context current (construction and destruction touch no GL).
#include <array>
#include <cstdint>
#include <string_view>

#include "ovrak/engine/CompositorPlan.h"

namespace ovrak::engine {

inline constexpr int kRouteTaps = 152;

// Which picture a tap holds: kind 1 deck output (a = deck), 2 deck preview
// (a = deck), 3 program layer (a = deck, b = position), 4 output (c = output).
struct RouteTapKey {
  std::int32_t kind = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
};

struct RouteTap {
  unsigned texture = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t serial = 0;      // frame serial of the write; 0 never written
  std::uint64_t generation = 0;  // write generation of the frame that wrote it
};

// A lookup's answer: state 0 found, 1 no such tap, 2 not written in the
// previous frame (or no texture), 3 written under another generation (stale).
struct RouteTapResult {
  unsigned texture = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t state = 1;
};

// Tap index of a key or route source: deck d -> d, preview d -> 8 + d,
// layer (d, l) -> 16 + 16 d + l, output o -> 144 + o; -1 for none.
int routeTapIndex(const RouteTapKey& key);
int routeTapIndex(const RouteSource& source);

// True for an empty text, "none", and any text that parses to a route source.
bool isValidRouteSource(std::string_view text);

// Where a picture lands in a target, as the uniform uFit = (sx, sy, ox, oy):
// target uv maps to (uv - (ox, oy)) / (sx, sy) in the picture.
struct FitRect {
  float sx = 1.f;
  float sy = 1.f;
  float ox = 0.f;
  float oy = 0.f;
};
// Mode 0 Fit (whole picture, transparent borders), 1 Fill (covers, crops),
// 2 Stretch; a size below 1 stretches.
FitRect fitRect(int fitMode, int pictureWidth, int pictureHeight, int targetWidth, int targetHeight);

class RouteTaps {
 public:
  RouteTaps() = default;
  RouteTaps(const RouteTaps&) = delete;
  RouteTaps& operator=(const RouteTaps&) = delete;

  // Start of an engine frame: serial + 1, counters 0; a tap is read this frame
  // only when it was written in the previous one under `generation`.
  void beginFrame(std::uint64_t generation);
  // The generation that following writes carry (the renderer's released-target count).
  void stamp(std::uint64_t generation) { writeGeneration_ = generation; }
  // Records the picture as it is (texture 0 when a size is not positive).
  void publish(const RouteTapKey& key, unsigned texture, int width, int height);
  // Deck outputs and previews with a picture are copied into the tap's own
  // target first (the picture's own target may be drawn again before the
  // router reads it); everything else as publish.
  void publishCopy(const RouteTapKey& key, unsigned texture, int width, int height);
  RouteTapResult lookup(const RouteSource& source);
  // Draws the looked-up picture alone, fitted into the target (transparent
  // where it does not reach); false only when a picture could not be drawn.
  bool drawFitted(unsigned framebuffer, int width, int height, const RouteTapResult& routed, int fitMode);
  // Draws `input` with the looked-up picture blended over it as a layer
  // (the input alone when nothing was found); false, with the target
  // cleared, when the blending program cannot be made.
  bool drawBlended(unsigned framebuffer, int width, int height, unsigned input, const RouteTapResult& routed,
                   int fitMode, int blendMode, float opacity);
  // Deletes the copy targets and the programs, empties every tap.
  void release();

  const RouteTap& tap(int index) const { return taps_[std::size_t(index)]; }
  std::uint64_t frameSerial() const { return frameSerial_; }
  std::uint64_t lookupGeneration() const { return lookupGeneration_; }
  std::uint32_t lookups() const { return lookups_; }
  std::uint32_t misses() const { return misses_; }
  std::uint32_t copies() const { return copies_; }

 private:
  struct CopyTarget {
    unsigned framebuffer = 0;
    unsigned texture = 0;
    int width = 0;
    int height = 0;
  };
  void record(int index, unsigned texture, int width, int height);
  bool ensureProgram();
  bool ensureEffectProgram();
  bool ensureCopyTarget(CopyTarget& t, int width, int height);

  std::array<RouteTap, kRouteTaps> taps_{};
  std::array<CopyTarget, 16> copyTargets_{};
  std::uint64_t frameSerial_ = 0;
  std::uint64_t lookupGeneration_ = 0;
  std::uint64_t writeGeneration_ = 0;
  std::uint32_t lookups_ = 0;
  std::uint32_t misses_ = 0;
  std::uint32_t copies_ = 0;
  unsigned copyProgram_ = 0;
  unsigned vertexArray_ = 0;
  int textureLocation_ = -1;
  int fitLocation_ = -1;
  int copyLocation_ = -1;
  bool copyFailed_ = false;
  unsigned effectProgram_ = 0;
  int effectInputLocation_ = -1;
  int effectRouteLocation_ = -1;
  int effectFitLocation_ = -1;
  int effectRoutedLocation_ = -1;
  int effectModeLocation_ = -1;
  int effectOpacityLocation_ = -1;
  bool effectFailed_ = false;
};

// Binds the framebuffer, clears width x height to transparent black and binds
// the default framebuffer again.
void clearTarget(unsigned framebuffer, int width, int height);

}  // namespace ovrak::engine
