// Starting a generator on a player: the id's kind picks the catalogue
// lookup and the form of play.
#include <string>

#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

int EngineBridge::playInto(Source& source, int deck, const std::string& id) {
  RenderSize size{kDefaultRenderWidth, kDefaultRenderHeight};
  if (renderer && deck >= 0 && deck < kDecks) size = renderer->deckRenderSize(deck);
  const int w = size.width > 0 ? size.width : kDefaultRenderWidth;
  const int h = size.height > 0 ? size.height : kDefaultRenderHeight;
  int result = 0;
  switch (sourceKindOf(id)) {
    case SourceKind::Component: {
      auto record = resolver ? resolver->findComponent(id) : nullptr;
      if (!record) return 0;
      result = source.play(std::move(record), w, h) ? 1 : 2;
      break;
    }
    case SourceKind::Shader: {
      auto record = resolver ? resolver->findShader(id) : nullptr;
      if (!record) return 0;
      ShaderHandover handover;
      handover.compiler = compiler;
      handover.images = imageTextures;
      handover.audio = audioTextures;
      result = source.play(std::move(record), w, h, handover) ? 1 : 2;
      ++plays;  // every shader play counts, whatever its result
      return result;
    }
    case SourceKind::Clip: {
      auto record = resolver ? resolver->findClip(id) : nullptr;
      if (!record) {
        source.play(id);
        return 2;
      }
      result = source.play(std::move(record), w, h) ? 1 : 2;
      break;
    }
    case SourceKind::Router:
      result = source.play(id, w, h, routeTaps) ? 1 : 2;
      break;
    case SourceKind::Plugin: {
      auto record = resolver ? resolver->findPlugin(id) : nullptr;
      if (!record || !record->loaded) return 0;
      result = source.play(std::move(record), w, h, true) ? 1 : 2;
      break;
    }
  }
  if (result == 1) ++plays;
  return result;
}

int EngineBridge::playSlot(int slot, const std::string& id) {
  if (!pairs || slot < 0 || slot >= kSlotPairs) return 0;
  return playInto(pairs[slot].onAirSource(), (slot % 256) / 32, id);
}

}  // namespace ovrak::engine
