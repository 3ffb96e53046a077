// Racks of plug-in effects run over one picture: each effect rendered by its
// host from the current picture and mixed back with its own amount.
#include <GL/glew.h>

#include <algorithm>

#include "ovrak/engine/Generators.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

constexpr int kStraightTarget = 0;
constexpr int kResultTarget = 1;
constexpr int kTapTarget = 2;
constexpr int kFirstMixTarget = 3;

// Hosts and callbacks may leave any of this bound; the next pass expects none of it.
void resetGlState() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
}

}  // namespace

unsigned Renderer::runEffectChain(int counterIndex, int key, unsigned input, int width, int height,
                                  const EffectChainEntry* entries, int count, bool unpremultiplyInput,
                                  int tapPosition, unsigned* tapOut, int tapConvention, const EffectTap* tap) {
  checkThread();
  if (tapOut) *tapOut = 0;
  const bool tapPremultiplied = tapConvention > 0 || (tapConvention < 0 && unpremultiplyInput);
  if (input == 0 || count <= 0 || entries == nullptr) return input;
  EffectChainTargets& chain = effectChains_[key];  // allocates on a key's first run only

  unsigned cur = input;
  if (unpremultiplyInput) {
    cur = passThrough(counterIndex, programs_.unpremultiply, chain.targets[kStraightTarget], width, height, input);
    if (cur == 0) return input;
  }
  bool called = tap == nullptr || tap->callback == nullptr;
  bool ran = false;
  for (int i = 0; i < count; ++i) {
    const EffectChainEntry& entry = entries[i];
    if (entry.host == nullptr || !entry.host->isLoaded()) continue;
    if (!called && entry.rackPosition >= tap->fromPosition) {
      tap->callback(tap->user, cur);
      called = true;
      resetGlState();
    }
    hostInputs_.clear();
    hostInputs_.push_back(cur);
    unsigned out = 0;
    const bool ok = entry.host->render(hostInputs_, out) && out != 0;
    countPass(counterIndex, 1);
    resetGlState();
    if (ok) {
      ran = true;
      if (entry.mix < 1.f) {
        RenderTarget& mixTarget = chain.targets[std::size_t(kFirstMixTarget + std::clamp(entry.rackPosition, 0, 7))];
        const unsigned mixed = mixTextures(counterIndex, mixTarget, width, height, cur, 1.f - entry.mix, out,
                                           entry.mix, programs_.crossfade);
        cur = mixed != 0 ? mixed : out;
      } else {
        cur = out;
      }
    }
    if (tapOut && entry.rackPosition == tapPosition)
      *tapOut = passThrough(counterIndex, tapPremultiplied ? programs_.premultiply : programs_.secondCopy,
                            chain.targets[kTapTarget], width, height, cur);
  }
  if (!called) {
    tap->callback(tap->user, cur);
    resetGlState();
  }
  if (!ran) return input;
  if (!unpremultiplyInput) return cur;
  const unsigned result =
      passThrough(counterIndex, programs_.premultiply, chain.targets[kResultTarget], width, height, cur);
  return result != 0 ? result : input;
}

unsigned Renderer::copyForEffects(int counterIndex, int key, unsigned texture, int width, int height,
                                  bool premultiply) {
  checkThread();
  if (texture == 0) return 0;
  EffectChainTargets& chain = effectChains_[key];
  return passThrough(counterIndex, premultiply ? programs_.premultiply : programs_.secondCopy,
                     chain.targets[kTapTarget], width, height, texture);
}

void Renderer::dropEffectTargets(int key) {
  auto it = effectChains_.find(key);
  if (it == effectChains_.end()) return;
  for (RenderTarget& t : it->second.targets) destroyTarget(t);
  effectChains_.erase(it);
}

}  // namespace ovrak::engine
