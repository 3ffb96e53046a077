#pragma once
// Mask pictures and outlines of projection-mapping slices as single-channel
// textures: pictures decoded and outlines rasterised on background workers,
// inverted or thresholded pictures baked on the GPU into cached variants.
// Owned by the Renderer; engine thread only, with the engine's context current.
#include <cstdint>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/engine/ImageTextures.h"  // NanoClock, setTextureParams

namespace ovrak::engine {

// The cut level of a picture mask's threshold: 0 for a threshold of 0 or
// less, else ceil(255 * threshold) clamped to 1..256.
int sliceMaskCutLevel(float threshold);
// True exactly when the threshold is above 0.
bool sliceMaskHasCut(float threshold);

class MaskTextures {
 public:
  static constexpr std::int64_t kIdleNs = 5'000'000'000;          // unused textures are freed after this
  static constexpr std::int64_t kVariantIdleNs = 100'000'000;     // other variants dropped when a new one is made
  static constexpr std::int64_t kCollectIntervalNs = 1'000'000'000;
  static constexpr int kShapeLongestSide = 1024;

  struct Decoded {
    bool ok = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // coverage, rows bottom-up
  };
  struct ShapeRaster {
    bool ok = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // coverage, rows bottom-up
  };
  struct MaskTexture {
    unsigned texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t generation = 0;  // the source's upload count it was made from
    std::int64_t lastUse = 0;     // variants only
  };
  struct MaskImage {
    MaskTexture base;  // R8; generation counts its uploads
    bool failed = false;
    std::future<Decoded> job;
    std::int64_t fileTime = 0;
    std::int64_t lastUse = 0;
    std::unordered_map<std::int32_t, MaskTexture> variants;  // key: cut * 2 + inverted
  };
  struct MaskShape {
    unsigned texture = 0;
    bool ok = false;
    bool done = false;
    std::string text;
    std::int32_t width = 0, height = 0;
    bool inverted = false;
    std::string requestedText;
    std::int32_t requestedWidth = 0, requestedHeight = 0;
    bool requestedInverted = false;
    std::future<ShapeRaster> job;
    std::int64_t lastUse = 0;
  };
  struct RasterSize {
    int width = 8;
    int height = 8;
  };

  explicit MaskTextures(NanoClock now = steadyNowNs);
  MaskTextures(const MaskTextures&) = delete;
  MaskTextures& operator=(const MaskTextures&) = delete;

  // Takes the bake program built by the renderer (0 when it failed to build).
  void bakeProgram(unsigned program);
  // Deletes every GL object it holds, the bake program included, and abandons every job.
  void clear();

  // The picture mask's texture, or 0 (nothing yet, a failed decode, a failed
  // bake); `pending` tells whether a decode is still running.
  unsigned getImage(const std::string& path, bool inverted, float threshold, bool& pending);
  // The outline's texture at a size following width : height, or 0; the
  // previous raster stays until its replacement is uploaded.
  unsigned getShape(std::int32_t id, const std::string& text, float width, float height, bool inverted,
                    bool& pending);
  // Frees idle textures and reloads changed pictures; works at most once a second.
  void collect();

  // The raster size of an area of w x h: the longer side within 8..max(m, 8),
  // the aspect kept, each side at least 8.
  static RasterSize rasterSize(double w, double h, int m);
  // Background worker: alpha-weighted luminance, rows bottom-up.
  static Decoded decode(const std::string& path);

  unsigned bakeProgramName() const { return bakeProgram_; }
  const std::unordered_map<std::string, MaskImage>& images() const { return images_; }
  const std::unordered_map<std::int32_t, MaskShape>& shapes() const { return shapes_; }

 private:
  void startImage(const std::string& path, MaskImage& entry);
  void loadImage(MaskImage& entry, const std::string& path);
  void pollShape(MaskShape& shape);
  bool bake(const MaskTexture& source, MaskTexture& variant, int cut, bool inverted);
  static void deleteImage(MaskImage& entry);

  NanoClock now_;
  std::unordered_map<std::string, MaskImage> images_;
  std::unordered_map<std::int32_t, MaskShape> shapes_;
  std::int64_t lastCollect_ = 0;
  bool collected_ = false;
  unsigned bakeProgram_ = 0;
  int cutLocation_ = -1;
  int invertLocation_ = -1;
  unsigned bakeVertexArray_ = 0;
  unsigned bakeFramebuffer_ = 0;
};

}  // namespace ovrak::engine
