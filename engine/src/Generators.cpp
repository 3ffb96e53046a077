#include "ovrak/engine/Generators.h"

#include <utility>

namespace ovrak::engine {

void Source::play(GeneratorKind kind, std::unique_ptr<GeneratorHost> host, std::string path) {
  host_ = std::move(host);
  kind_ = kind;
  shaderPath_ = kind == GeneratorKind::Shader ? std::move(path) : std::string();
}

void Source::clear() {
  host_.reset();
  kind_ = GeneratorKind::None;
  shaderPath_.clear();
}

void SlotPair::clear() {
  for (Source& s : sources) s.clear();
  onAir = 0;
  fadeState = 0;
  elapsed = 0.f;
  duration = 0.f;
  startWeight = 1.f;
  waitTime = 0.f;
}

void SlotPair::swap(SlotPair& other) {
  if (this == &other) return;
  std::swap(sources, other.sources);
  std::swap(onAir, other.onAir);
  std::swap(fadeState, other.fadeState);
  std::swap(elapsed, other.elapsed);
  std::swap(duration, other.duration);
  std::swap(startWeight, other.startWeight);
  std::swap(waitTime, other.waitTime);
}

}  // namespace ovrak::engine
