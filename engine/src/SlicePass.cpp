// The slice output pass: projection-mapping slices drawn through their warp
// meshes with their input and output masks, the locating cursor, and the
// letterboxed copy of a picture into an output.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

bool drawable(const MappingPlanSlice& s) {
  return s.enabled && s.opacity > 0.f && s.w > 0.f && s.h > 0.f && !s.degenerate && s.mesh != nullptr &&
         !s.mesh->indices.empty();
}

int sliceCountOf(const MappingPlan& plan) { return std::clamp(plan.sliceCount, 0, kMeshSlices); }

// The renderer's mask pictures as the mask-set builder asks for them.
class MaskTextureSource final : public SliceMaskSource {
 public:
  explicit MaskTextureSource(MaskTextures& masks) : masks_(masks) {}
  unsigned image(const std::string& path, bool inverted, float threshold, bool& pending) override {
    return masks_.getImage(path, inverted, threshold, pending);
  }
  unsigned shape(int key, const std::string& outline, float width, float height, bool inverted,
                 bool& pending) override {
    return masks_.getShape(key, outline, width, height, inverted, pending);
  }

 private:
  MaskTextures& masks_;
};

}  // namespace

void buildSliceMaskSet(SliceMaskSource& source, const MappingPlanMask* list, int count, float shapeWidth,
                       float shapeHeight, int keyBase, SliceMaskSet& out, int& pending) {
  out = SliceMaskSet{};
  if (list == nullptr) return;
  const int n = std::clamp(count, 0, kMaxSliceMasks);
  for (int i = 0; i < n; ++i) {
    const MappingPlanMask& e = list[i];
    bool waiting = false;
    unsigned texture = 0;
    bool cut = false;
    if (e.shape) {
      if (e.outline == nullptr || e.outline->empty()) continue;
      texture = source.shape(keyBase + i, *e.outline, shapeWidth, shapeHeight, e.invert, waiting);
      cut = true;
    } else {
      if (e.image == nullptr || e.image->empty()) continue;
      texture = source.image(*e.image, e.invert, e.threshold, waiting);
      cut = sliceMaskCutLevel(e.threshold) > 0;
    }
    if (waiting) ++pending;
    if (texture == 0) continue;
    out.masked = true;  // even at opacity 0: a side with masks hides what none of them shows
    if (!(e.opacity > 0.f)) continue;
    // What the baked mask reads outside its own rect: the bake of an empty pixel.
    float outside = e.invert ? 1.f : 0.f;
    if (!e.shape && e.threshold > 0.f) {
      const int c = sliceMaskCutLevel(e.threshold);
      outside = float(std::clamp(e.invert ? c + 127 : 128 - c, 0, 255)) / 255.f;
    }
    const int k = out.count++;
    out.textures[std::size_t(k)] = texture;
    out.params[std::size_t(k)] = {std::min(1.f, e.opacity), cut ? 1.f : 0.f, outside, 0.f};
    auto nonZero = [](float v) { return std::fabs(v) <= 1e-6f ? 1e-6f : v; };
    out.rects[std::size_t(k)] = e.shape ? std::array<float, 4>{0.f, 0.f, 1.f, 1.f}
                                        : std::array<float, 4>{e.rectX, e.rectY, nonZero(e.rectW), nonZero(e.rectH)};
  }
}

void Renderer::buildMaskSet(const MappingPlanMask* list, int count, float shapeWidth, float shapeHeight,
                            int keyBase, SliceMaskSet& out, int& pending) {
  MaskTextureSource source(maskTextures_);
  buildSliceMaskSet(source, list, count, shapeWidth, shapeHeight, keyBase, out, pending);
}

SliceMaskSet& Renderer::previewMaskSet(SliceMaskSet& out, const MappingPlan& plan, int bank, int index,
                                       int maxMasks, int width, int height) {
  maskTextures_.collect();
  out = SliceMaskSet{};
  bank = std::clamp(bank, 0, kMeshBanks - 1);
  int pending = 0;
  if (index >= 0) {
    if (index >= std::min(plan.sliceCount, kMeshSlices)) return out;
    const MappingPlanSlice& s = plan.slices[std::size_t(index)];
    buildMaskSet(s.inMasks.data(), std::min(s.inMaskCount, maxMasks), s.w, s.h, (bank * 256 + index) * 12, out,
                 pending);
  } else {
    const int j = -index - 1;
    if (j > 255) return out;
    const MappingPlanPlacement& p = plan.placements[std::size_t(j)];
    buildMaskSet(p.masks.data(), std::min({p.maskCount, maxMasks, 2}), float(std::max(1, width)),
                 float(std::max(1, height)), ((bank + 16) * 256 + j) * 6, out, pending);
  }
  return out;
}

unsigned Renderer::renderOutput(int output, unsigned fallback, const std::array<unsigned, kDecks>& deckTextures,
                                const MappingPlan& plan) {
  checkThread();
  if (output < 0 || output >= kOutputs || !plan.active || fallback == 0) return fallback;
  const int bank = std::clamp(plan.meshBank < 0 ? output : plan.meshBank, 0, kMeshBanks - 1);
  const RenderSize size = outputRenderSize(output);
  RenderTarget& target = output_[std::size_t(output)];
  OutputMapMemo& memo = outputMapMemo_[std::size_t(output)];
  if (!ensureTarget(target, size.width, size.height)) {
    memo.complete = false;
    return fallback;
  }
  // A repeat frame maps the same pictures through the same plan: the target
  // already holds the result. A full-size map pass is the costliest draw of
  // an idle frame on a software renderer.
  if (shortcuts_ && picturesRepeat_ && memo.complete && memo.fallback == fallback && memo.decks == deckTextures &&
      memo.width == size.width && memo.height == size.height)
    return target.texture;
  const int pending = drawSlices(
      DrawTarget{target.framebuffer, size.width, size.height, size.width, size.height, bank}, deckTextures, plan);
  memo = OutputMapMemo{fallback, deckTextures, size.width, size.height, pending == 0};
  return target.texture;
}

int Renderer::drawSlices(const DrawTarget& target, const std::array<unsigned, kDecks>& deckTextures,
                         const MappingPlan& plan) {
  checkThread();
  maskTextures_.collect();
  const int bank = std::clamp(target.meshBank, 0, kMeshBanks - 1);
  if (target.framebuffer == 0 || target.viewportWidth <= 0 || target.viewportHeight <= 0 ||
      target.canvasWidth <= 0 || target.canvasHeight <= 0)
    return 0;
  const int count = sliceCountOf(plan);
  if (sliceMaskSets_.size() < std::size_t(count)) sliceMaskSets_.resize(std::size_t(count));  // grows once
  int pending = 0;
  for (int i = 0; i < count; ++i) {
    std::array<SliceMaskSet, 2>& sets = sliceMaskSets_[std::size_t(i)];
    sets = {};
    const MappingPlanSlice& s = plan.slices[std::size_t(i)];
    if (!drawable(s)) continue;
    const int key = (bank * 256 + i) * 12;
    buildMaskSet(s.inMasks.data(), s.inMaskCount, s.w, s.h, key, sets[0], pending);
    buildMaskSet(s.outMasks.data(), s.outMaskCount, float(target.canvasWidth), float(target.canvasHeight), key + 6,
                 sets[1], pending);
  }
  drawSliceSets(DrawTarget{target.framebuffer, target.viewportWidth, target.viewportHeight, target.canvasWidth,
                           target.canvasHeight, bank},
                deckTextures, plan, std::span<const std::array<SliceMaskSet, 2>>(sliceMaskSets_.data(), count));
  return pending;
}

void Renderer::drawSliceSets(const DrawTarget& target, const std::array<unsigned, kDecks>& deckTextures,
                             const MappingPlan& plan, std::span<const std::array<SliceMaskSet, 2>> sets) {
  checkThread();
  if (target.framebuffer == 0 || target.viewportWidth <= 0 || target.viewportHeight <= 0 ||
      target.canvasWidth <= 0 || target.canvasHeight <= 0)
    return;
  const int bank = std::clamp(target.meshBank, 0, kMeshBanks - 1);
  const unsigned program = programs_.mapping;
  const float canvasW = float(target.canvasWidth);
  const float canvasH = float(target.canvasHeight);

  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, target.viewportWidth, target.viewportHeight);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program);
  glUniform2f(uniforms_.location(program, "uOutputSize"), canvasW, canvasH);
  glUniform1i(uniforms_.location(program, "uSrc"), 0);
  const GLint inUnits[kMaxSliceMasks] = {1, 2, 3, 4, 5, 6};
  const GLint outUnits[kMaxSliceMasks] = {7, 8, 9, 10, 11, 12};
  glUniform1iv(uniforms_.location(program, "uInMask"), kMaxSliceMasks, inUnits);
  glUniform1iv(uniforms_.location(program, "uOutMask"), kMaxSliceMasks, outUnits);

  std::array<unsigned, 13> bound{};  // unit 0 and mask units 1..12; binds only on change
  auto bindUnit = [&bound](int unit, unsigned texture) {
    if (bound[std::size_t(unit)] == texture) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    bound[std::size_t(unit)] = texture;
  };
  auto setMasks = [&](const SliceMaskSet& set, int firstUnit, const char* countName, const char* maskedName,
                      const char* paramName, const char* rectName) {
    const int n = std::clamp(set.count, 0, kMaxSliceMasks);
    for (int j = 0; j < n; ++j) bindUnit(firstUnit + j, set.textures[std::size_t(j)]);
    glUniform1i(uniforms_.location(program, countName), n);
    glUniform1i(uniforms_.location(program, maskedName), set.masked ? 1 : 0);
    if (n > 0) {
      glUniform4fv(uniforms_.location(program, paramName), n, set.params[0].data());
      glUniform4fv(uniforms_.location(program, rectName), n, set.rects[0].data());
    }
  };
  static const SliceMaskSet kNoMasks{};

  const int count = sliceCountOf(plan);
  for (int i = 0; i < count; ++i) {
    const MappingPlanSlice& s = plan.slices[std::size_t(i)];
    if (!drawable(s) || s.sourceDeck < 0 || s.sourceDeck >= kDecks) continue;
    const unsigned deckTexture = deckTextures[std::size_t(s.sourceDeck)];
    if (deckTexture == 0) continue;
    bindUnit(0, deckTexture);
    const bool hasSets = std::size_t(i) < sets.size();
    setMasks(hasSets ? sets[std::size_t(i)][0] : kNoMasks, 1, "uInMaskCount", "uInMasked", "uInMaskParam",
             "uInMaskRect");
    setMasks(hasSets ? sets[std::size_t(i)][1] : kNoMasks, 7, "uOutMaskCount", "uOutMasked", "uOutMaskParam",
             "uOutMaskRect");
    glActiveTexture(GL_TEXTURE0);

    // The mesh is uploaded only when its version changed.
    SliceMeshBuffers& r = sliceMeshes_[std::size_t(bank)][std::size_t(i)];
    if (r.version == s.meshVersion && r.vertexArray != 0) {
      glBindVertexArray(r.vertexArray);
    } else {
      if (r.vertexArray == 0) {
        glGenVertexArrays(1, &r.vertexArray);
        glGenBuffers(1, &r.vertexBuffer);
        glGenBuffers(1, &r.indexBuffer);
        glBindVertexArray(r.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, r.vertexBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.indexBuffer);
      } else {
        glBindVertexArray(r.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, r.vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.indexBuffer);
      }
      const std::vector<mapping::SliceVertex>& v = s.mesh->vertices;
      const std::vector<std::uint16_t>& idx = s.mesh->indices;
      static_assert(sizeof(mapping::SliceVertex) == 16, "vertex attributes assume four packed floats");
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(mapping::SliceVertex)), v.data(), GL_DYNAMIC_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(std::uint16_t)), idx.data(),
                   GL_DYNAMIC_DRAW);
      r.indexCount = int(idx.size());
      r.version = s.meshVersion;
    }

    // Where the composition lies on the canvas, by the slice's fit.
    const RenderSize deck = deckRenderSize(s.sourceDeck);
    const float dW = float(deck.width), dH = float(deck.height);
    const int fit = (s.fit >= 0 && s.fit <= 3) ? s.fit : 2;
    float frameX = 0.f, frameY = 0.f, fW = canvasW, fH = canvasH;
    if (fit != 2 && dW > 0.f && dH > 0.f) {
      const float scale = fit == 0 ? std::min(canvasH / dH, canvasW / dW)
                          : fit == 1 ? std::max(canvasH / dH, canvasW / dW)
                                     : 1.f;
      fW = dW * scale;
      fH = dH * scale;
      frameX = (canvasW - fW) * 0.5f;
      frameY = (canvasH - fH) * 0.5f;
    }
    const float a = s.rotation * 3.1415927f / 180.f;
    const float hw = s.w * 0.5f, hh = s.h * 0.5f;
    glUniform4f(uniforms_.location(program, "uSliceAxes"), hw * std::cos(a) / fW, hw * std::sin(a) / fH,
                -hh * std::sin(a) / fW, hh * std::cos(a) / fH);
    glUniform2f(uniforms_.location(program, "uSliceCenter"), (s.cx - frameX) / fW, (s.cy - frameY) / fH);
    glUniform1f(uniforms_.location(program, "uOpacity"), s.opacity);
    glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_SHORT, nullptr);
  }

  // The locating cursor: a white crosshair with a black edge over the slices.
  if (plan.cursorShown) {
    const int vw = target.viewportWidth, vh = target.viewportHeight;
    const int x = int(std::lroundf(float(vw) * plan.cursorX));
    const int y = int(std::lroundf(float(vh) * plan.cursorY));
    const int t = vh / 360 > 2 ? vh / 360 : 2;
    const int half = t / 2;
    glEnable(GL_SCISSOR_TEST);
    for (int pass = 0; pass < 2; ++pass) {
      const int e = pass == 0 ? std::max(1, half) : 0;
      const float c = pass == 0 ? 0.f : 1.f;
      glClearColor(c, c, c, 1.f);
      glScissor(0, y - half - e, vw, t + 2 * e);
      glClear(GL_COLOR_BUFFER_BIT);
      glScissor(x - half - e, 0, t + 2 * e, vh);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.f, 0.f, 0.f, 0.f);
  }

  for (int unit = 12; unit >= 0; --unit) {
    if (unit > 0 && bound[std::size_t(unit)] == 0) continue;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

unsigned Renderer::fitToOutput(int output, unsigned texture, int width, int height) {
  checkThread();
  if (output < 0 || output >= kOutputs || texture == 0 || width <= 0 || height <= 0) return texture;
  const RenderSize size = outputRenderSize(output);
  RenderTarget& target = output_[std::size_t(output)];
  outputMapMemo_[std::size_t(output)].complete = false;  // the map's picture is drawn over
  if (!ensureTarget(target, size.width, size.height)) return texture;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, size.width, size.height);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  const float s = std::min(float(size.height) / float(height), float(size.width) / float(width));
  const int dw = std::max(1, int(std::lroundf(s * float(width))));
  const int dh = std::max(1, int(std::lroundf(s * float(height))));
  glViewport((size.width - dw) / 2, (size.height - dh) / 2, dw, dh);
  glDisable(GL_BLEND);
  glUseProgram(programs_.copy);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(uniforms_.location(programs_.copy, "uTexture"), 0);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return target.texture;
}

}  // namespace ovrak::engine
