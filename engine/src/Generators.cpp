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

}  // namespace ovrak::engine
