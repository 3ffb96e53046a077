// The master, the outputs and the route taps of one engine frame. Engine
// thread, inside Engine::frame, context current.
#include <GL/glew.h>

#include <algorithm>

#include "ovrak/Clock.h"
#include "ovrak/engine/Engine.h"

namespace ovrak::engine {
namespace {

float masterMsSince(std::int64_t from) { return float(steadyNowNs() - from) / 1e6f; }

std::size_t uMaster(int i) { return std::size_t(i); }

}  // namespace

void Engine::renderMaster() {
  const CompositorPlan& plan = bridge_.plan();
  FramePictures& f = *pictures_;
  sampleLeds();
  int d = std::clamp(plan.outputDeck[0], 0, 7);
  unsigned picture = f.deckOutput[uMaster(d)];
  if (picture == 0) {
    for (int e = 0; e < 8; ++e)
      if (f.deckOutput[uMaster(e)] != 0) {
        d = e;
        picture = f.deckOutput[uMaster(e)];
        break;
      }
  }
  const RenderSize size = renderer_->deckRenderSize(d);
  f.master = SizedPicture{picture, size.width, size.height};
  for (SizedPicture& m : f.mappingInputs) m = SizedPicture{0, size.width, size.height};

  int block = -1;
  for (int m = 0; m < 8 && block < 0; ++m)
    if (plan.mapping[uMaster(m)].output == 0) block = m;
  if (block >= 0 && plan.mapping[uMaster(block)].active) {
    const MappingPlan& mp = plan.mapping[uMaster(block)];
    const int underlay = mp.underlayDeck;
    if (underlay >= 0 && underlay <= 7 && f.deckOutput[uMaster(underlay)] != 0) {
      const RenderSize us = renderer_->deckRenderSize(underlay);
      f.mappingInputs[uMaster(block)] = SizedPicture{f.deckOutput[uMaster(underlay)], us.width, us.height};
    } else {
      f.mappingInputs[uMaster(block)] = f.master;
    }
    const std::int64_t t = steadyNowNs();
    outputTimer_.begin();
    const unsigned mapped = renderer_->renderOutput(0, f.master.texture, f.deckOutput, mp);
    outputTimer_.end();
    if (mapped != f.master.texture) {
      const RenderSize os = renderer_->outputRenderSize(0);
      f.master = SizedPicture{mapped, os.width, os.height};
    }
    cpuSmooth(mappingCpuMs_, masterMsSince(t));
  } else {
    mappingCpuMs_ = 0.f;
    // Without a mapping the master is letterboxed into output 0's own size.
    const RenderSize own = renderer_->storedOutputSize(0);
    if (f.master.texture != 0 && own.width > 0 && own.height > 0 &&
        (own.width != f.master.width || own.height != f.master.height)) {
      const unsigned fitted = renderer_->fitToOutput(0, f.master.texture, f.master.width, f.master.height);
      if (fitted != f.master.texture) f.master = SizedPicture{fitted, own.width, own.height};
    }
  }
}

const ResolvedOutput& Engine::resolveOutput(int output) {
  const CompositorPlan& plan = bridge_.plan();
  FramePictures& f = *pictures_;
  ResolvedOutput& r = f.resolvedOutputs[uMaster(output)];
  if (r.resolved) return r;
  r.resolved = true;
  const int d = std::clamp(plan.outputDeck[uMaster(output)], 0, 7);
  unsigned texture = f.deckOutput[uMaster(d)];
  RenderSize size = renderer_->deckRenderSize(d);
  int block = -1;
  for (int m = 0; m < 8 && block < 0; ++m)
    if (plan.mapping[uMaster(m)].output == output) block = m;
  if (block >= 0 && plan.mapping[uMaster(block)].active) {
    const int underlay = plan.mapping[uMaster(block)].underlayDeck;
    if (underlay >= 0 && underlay <= 7 && f.deckOutput[uMaster(underlay)] != 0) {
      const RenderSize us = renderer_->deckRenderSize(underlay);
      f.mappingInputs[uMaster(block)] = SizedPicture{f.deckOutput[uMaster(underlay)], us.width, us.height};
    } else if (texture != 0) {
      f.mappingInputs[uMaster(block)] = SizedPicture{texture, size.width, size.height};
    }
    const unsigned input = texture != 0 ? texture : renderer_->transparentTexture();
    const unsigned mapped = renderer_->renderOutput(output, input, f.deckOutput, plan.mapping[uMaster(block)]);
    if (mapped != texture && mapped != input) {
      texture = mapped;
      size = renderer_->outputRenderSize(output);
    }
  }
  const RenderSize own = renderer_->storedOutputSize(output);
  if (texture != 0 && own.width > 0 && own.height > 0 && (own.width != size.width || own.height != size.height)) {
    const unsigned fitted = renderer_->fitToOutput(output, texture, size.width, size.height);
    if (fitted != texture) {
      texture = fitted;
      size = own;
    }
  }
  if (texture != 0) {
    r.texture = texture;
    r.width = size.width;
    r.height = size.height;
  }
  return r;
}

void Engine::presentOutputs(const CompositorPlan& plan) {
  const RenderPlan& rp = *renderPlan_;
  FramePictures& f = *pictures_;
  f.resolvedOutputs.fill(ResolvedOutput{});
  f.outputFenceMs = 0.f;
  pacedByOutput_ = false;
  pacedOutput_ = -1;

  bool anyLive = false;
  if (outputs)
    for (OutputWindow* o : *outputs) anyLive = anyLive || (o && o->live());
  if (anyLive) {
    // One fence serves every window and sink; flushed at once so other contexts can wait on it.
    const std::int64_t t = steadyNowNs();
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence) {
      glFlush();
      fences_.push_back(FenceEntry{frameCounter(), fence});
    }
    f.outputFenceMs = masterMsSince(t);
    for (int i = 0; i < 8; ++i) {
      OutputWindow* window = (*outputs)[uMaster(i)];
      if (!window || !window->live()) continue;
      SizedPicture picture = f.master;
      if (i > 0) {
        const ResolvedOutput& r = resolveOutput(i);
        picture = r.texture ? SizedPicture{r.texture, r.width, r.height}
                            : SizedPicture{renderer_->transparentTexture(), 1, 1};
      }
      const OutputPublishResult result = window->publish(picture.texture, picture.width, picture.height, fence);
      if (result.paced && !pacedByOutput_) {
        pacedByOutput_ = true;
        pacedOutput_ = i;
      }
    }
  }

  for (int i = 1; i < 8; ++i)
    if ((renderNeeds_.watchedOutputs >> i & 1u) && plan.outputLive[uMaster(i)]) resolveOutput(i);
  for (int i = 1; i < 8; ++i)
    if (rp.outputsVisited >> i & 1u) resolveOutput(i);

  publishRouteTaps();

  for (int i = 1; i < 8; ++i) {
    bool shown = renderNeeds_.watchedOutputs >> i & 1u;
    for (const MappingPlan& m : plan.mapping) shown = shown || m.output == i;
    const ResolvedOutput& r = f.resolvedOutputs[uMaster(i)];
    f.publishedOutputs[uMaster(i)] = shown ? SizedPicture{r.texture, r.width, r.height} : SizedPicture{};
  }
}

void Engine::publishRouteTaps() {
  const CompositorPlan& plan = bridge_.plan();
  const RenderPlan& rp = *renderPlan_;
  const FramePictures& f = *pictures_;
  RouteTaps& taps = *routeTaps_;
  taps.stamp(renderer_->releasedTargets());
  // A deck whose own layers route its picture would read a target redrawn before the router
  // runs: such a deck's tap is a copy.
  auto publishSide = [&](int kind, int d, unsigned texture, bool routed, int firstLayer, int side) {
    const RenderSize size = renderer_->deckRenderSize(d);
    bool effectLayer = false;
    for (int L = firstLayer; L < firstLayer + 16; ++L) effectLayer = effectLayer || f.effectInput[uMaster(L)];
    const RouteTapKey key{kind, d, 0, 0};
    if (routed && effectLayer && texture != 0 && texture == renderer_->sideOutput(side).texture)
      taps.publishCopy(key, texture, size.width, size.height);
    else
      taps.publish(key, texture, size.width, size.height);
  };
  for (int d = 0; d < 8; ++d) {
    publishSide(1, d, f.deckOutput[uMaster(d)], rp.routedProgramDecks >> d & 1u, 16 * d, d);
    const bool preview = rp.previewNeeded[uMaster(d)] || rp.previewRow[uMaster(d)] >= 0;
    publishSide(2, d, preview ? f.previewPicture[uMaster(d)] : 0u, rp.routedPreviewDecks >> d & 1u, 128 + 16 * d, 8 + d);
  }
  for (int L = 0; L < 128; ++L) {
    const RenderSize size = renderer_->deckRenderSize(L / 16);
    taps.publish(RouteTapKey{3, L / 16, L % 16, 0}, f.layerOutput[uMaster(L)], size.width, size.height);
  }
  taps.publish(RouteTapKey{4, 0, 0, 0}, plan.outputLive[0] ? f.master.texture : 0u, f.master.width,
               f.master.height);
  for (int i = 1; i < 8; ++i) {
    const ResolvedOutput& r = f.resolvedOutputs[uMaster(i)];
    const bool live = r.resolved && plan.outputLive[uMaster(i)];
    taps.publish(RouteTapKey{4, 0, 0, i}, live ? r.texture : 0u, r.width, r.height);
  }
}

}  // namespace ovrak::engine
