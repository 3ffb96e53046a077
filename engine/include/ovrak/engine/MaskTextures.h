#pragma once
// Mask pictures of projection-mapping slices as single-channel textures.
// Owned by the Renderer; engine thread only, with the engine's context current.
#include <string>

namespace ovrak::engine {

class MaskTextures {
 public:
  MaskTextures() = default;
  MaskTextures(const MaskTextures&) = delete;
  MaskTextures& operator=(const MaskTextures&) = delete;

  // Takes the bake program built by the renderer (0 when it failed to build).
  void bakeProgram(unsigned program);
  // Deletes every GL object it holds, the bake program included.
  void clear();

  unsigned bakeProgramName() const { return bakeProgram_; }

  // The slice pass's lookups. Until picture and outline masks are loaded
  // here, no mask picture is ready: both give 0 and report nothing pending.
  unsigned getImage(const std::string& path, bool inverted, float threshold, bool& pending);
  unsigned getShape(int id, const std::string& outline, float width, float height, bool inverted, bool& pending);
  // Frees idle textures; the slice pass calls it every time it runs.
  void collect();

 private:
  unsigned bakeProgram_ = 0;
  int cutLocation_ = -1;
  int invertLocation_ = -1;
  unsigned bakeVertexArray_ = 0;
  unsigned bakeFramebuffer_ = 0;
};

}  // namespace ovrak::engine
