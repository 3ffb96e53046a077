#pragma once
// Tree operations on generator slots (content and mask of every layer slot):
// the walk over the live decks, parameter rebuilds that keep the user's values
// and bindings, slot clears and reloads by generation. Application thread.
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/ParameterInfo.h"

struct ActivatedGenerator;

namespace ovrak {
class StateTree;
struct SlotMirror;
}

namespace ovrak::deck {

// Every generator slot present in a live deck: bank 0 then 1, decks 0..7,
// layers 0..15, content before mask.
template <class Visit>
void forEachGeneratorSlot(const StateTree& tree, Visit&& visit);
std::vector<int> generatorSlotIds(const StateTree& tree);

// Rebuilds "params" of the slot node at `slot` from `infos`; with `keep`, the
// values, texts and bindings of keys that stay are carried over.
void rebuildParams(StateTree& tree, PathView slot, const std::vector<ParameterInfo>& infos, bool keep);
void rebuildParams(StateTree& tree, int generatorSlot, const std::vector<ParameterInfo>& infos, bool keep);
void clearParams(StateTree& tree, int generatorSlot);
bool paramsBelongToPlugin(const StateTree& tree, PathView slot);
bool paramsBelongToPlugin(const StateTree& tree, int generatorSlot);
bool pluginDiffers(const StateTree& tree, PathView slot, std::string_view generatorId);
// <layer slot>/(content|mask)/params/<key>...: the generator slot, else -1.
int slotOfParamPath(PathView path);
bool clearGeneratorSlot(StateTree& tree, int generatorSlot);
// 0 nothing to reload, 1 a component or clip, 2 a plug-in or shader.
int reloadReach(const StateTree& tree, int generatorSlot);
bool bumpGeneration(StateTree& tree, int generatorSlot);
int bumpAllGenerations(StateTree& tree);
int bumpGenerationsOf(StateTree& tree, std::string_view generatorId);

// Every reported fact of an activation into a mirror; its version is the caller's.
void copyActivated(SlotMirror& mirror, const ActivatedGenerator& facts);

// Live decks' occupied layers of one bank, as a bit per layer.
unsigned liveSlotLayers(const StateTree& tree, int bank, int deck);

template <class Visit>
void forEachGeneratorSlot(const StateTree& tree, Visit&& visit) {
  for (int bank = 0; bank < 2; ++bank)
    for (int d = 0; d < 8; ++d) {
      const unsigned layers = liveSlotLayers(tree, bank, d);
      for (int l = 0; l < 16; ++l)
        if (layers & (1u << l)) {
          const int s = bank * 128 + d * 16 + l;
          visit(2 * s);
          visit(2 * s + 1);
        }
    }
}

}  // namespace ovrak::deck
