#pragma once
// Mask pictures of projection-mapping slices as single-channel textures.
// Owned by the Renderer; engine thread only, with the engine's context current.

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

 private:
  unsigned bakeProgram_ = 0;
  int cutLocation_ = -1;
  int invertLocation_ = -1;
  unsigned bakeVertexArray_ = 0;
  unsigned bakeFramebuffer_ = 0;
};

}  // namespace ovrak::engine
