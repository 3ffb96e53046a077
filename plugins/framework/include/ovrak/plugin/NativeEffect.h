#pragma once
// The layer under every effect: parameters from a table, their values for the
// FFGL calls and the drawing code, the six edge-rule samplers, the input
// binding and the one-pass frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "ovrak/plugin/GpuPasses.h"
#include "ovrak/plugin/NativeHead.h"

namespace zorp::nativeeffect {

inline constexpr std::uint32_t kMaxParameters = 96;

// Edge rules as the effects number them.
enum EdgeRule : int { kEdgeTransparent = 0, kEdgeClamp = 1, kEdgeMirror = 2, kEdgeRepeat = 3 };

class NativeEffect;

// Input 0 bound to a unit for one pass; undoes its bindings when it ends.
class InputBinding {
 public:
  InputBinding(const NativeEffect& effect, const ovrak::ffgl::ProcessRecord* pGL, GLuint unit, int edgeRule,
               int filter);
  ~InputBinding();
  InputBinding(const InputBinding&) = delete;
  InputBinding& operator=(const InputBinding&) = delete;

  GLuint unit = 0;
  float maxU = 1.f;
  float maxV = 1.f;
  bool hwWrap = false;
  bool bound = false;

 private:
  bool samplerSet_ = false;
};

class NativeEffect : public nativehead::NativePlugin {
 public:
  NativeEffect();

  // The stored value (unclamped), 0 for an index beyond the table.
  float value(std::uint32_t i) const { return i < count_ ? values_[i] : 0.f; }
  // value(i) clamped into lo..hi; a NaN reads as the parameter's default.
  float clamped(std::uint32_t i, float lo, float hi) const;
  // value(i), a NaN read as the parameter's default (for values a Part leaves unclamped).
  float number(std::uint32_t i) const;
  // An option value rounded (halves away from zero) and held to 0..hi.
  int option(std::uint32_t i, int hi) const { return int(clamped(i, 0.f, float(hi)) + 0.5f); }
  // A switch: on above one half.
  bool flag(std::uint32_t i) const { return value(i) > 0.5f; }
  bool consumeTrigger(std::uint32_t i);
  bool takeTextChange(std::uint32_t i);
  std::string copyText(std::uint32_t i);

  FFResult SetFloatValue(std::uint32_t i, float x) override;
  float FloatValue(std::uint32_t i) override { return value(i); }
  FFResult SetTextValue(std::uint32_t i, const char* text) override;
  const char* TextValue(std::uint32_t i) override;
  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override;
  FFResult StopGL() override;

  // The sampler for an edge rule and filter (1 nearest, else linear).
  GLuint sampler(int edgeRule, int filter) const;

 protected:
  void declareParameters(const nativehead::NativeParam* table, std::size_t rows);

  // One full-frame pass from input 0 into the host's framebuffer; `ownUniforms(pass)`
  // sets the effect's own uniforms with the program in use.
  template <class OwnUniforms>
  FFResult drawSinglePass(const ovrak::ffgl::ProcessRecord* pGL, Pass& pass, int edgeRule, int filter,
                          OwnUniforms&& ownUniforms) {
    if (!hasInput(pGL) || pass.program() == 0) return FF_FAIL;
    ScopedProgramUse use(pass.program());
    InputBinding input(*this, pGL, 0, edgeRule, filter);
    if (!input.bound) return FF_FAIL;
    setLayerUniforms(pass, input);
    ownUniforms(pass);
    pass.draw();
    return FF_SUCCESS;
  }
  FFResult drawSinglePass(const ovrak::ffgl::ProcessRecord* pGL, Pass& pass, int edgeRule, int filter) {
    return drawSinglePass(pGL, pass, edgeRule, filter, [](Pass&) {});
  }

  static bool hasInput(const ovrak::ffgl::ProcessRecord* pGL) {
    return pGL && pGL->numInputTextures >= 1 && pGL->inputTextures && pGL->inputTextures[0];
  }
  // The host's framebuffer with the kept viewport.
  // Input 0 on unit 0 with the layer's clamp, linear sampler and `second` on unit 1
  // while `draw` runs with `pass` in use; every binding is undone afterwards.
  template <class Draw>
  void drawWithInputAnd(Pass& pass, GLuint input, GLuint second, Draw&& draw) {
    ScopedProgramUse use(pass.program());
    bindTwo(input, second);
    draw();
    unbindTwo();
  }
  void setLayerUniforms(Pass& pass, const InputBinding& input) const;

  nativehead::FrameClock clock;

 private:
  void bindTwo(GLuint input, GLuint second) const;
  void unbindTwo() const;

  std::uint32_t count_ = 0;
  std::array<float, kMaxParameters> values_{};
  std::array<std::uint32_t, kMaxParameters> types_{};
  std::array<std::atomic<std::uint8_t>, kMaxParameters> latches_{};
  std::array<std::atomic<std::uint8_t>, kMaxParameters> textChanged_{};
  std::array<std::string, kMaxParameters> texts_{};
  std::mutex textMutex_;
  // Clamp, mirrored repeat, repeat; linear then nearest in each pair.
  std::array<GLuint, 6> samplers_{};
};

// An effect of one program: declares its table, logs its creation, builds its pass
// in StartGL (failing the instance when it does not build) and frees it in StopGL.
class SinglePassEffect : public NativeEffect {
 public:
  // `fragment` lives as long as the library (a function's static); `created` is the log line.
  SinglePassEffect(const nativehead::NativeParam* table, std::size_t rows, const std::string& fragment,
                   const char* created);
  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override;
  FFResult StopGL() override;

 protected:
  Pass pass_;

 private:
  const std::string& fragment_;
};

}  // namespace zorp::nativeeffect
