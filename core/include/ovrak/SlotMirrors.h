#pragma once
// What the engine really loaded into each generator slot, as the Deck service
// keeps it and publishes it (view "deck") for the user interface.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ovrak/ParameterInfo.h"

namespace ovrak {

class StateTree;
class ViewTable;

struct SlotMirror {
  bool active = false;
  std::string generatorId;
  std::string name;
  std::string identifier;
  int pluginType = 0;
  int minInputs = 0;
  int maxInputs = 0;
  std::vector<ParameterInfo> parameters;
  std::string error;
  std::uint64_t version = 0;  // raised on every change; the publisher compares it
};

// One shared, immutable mirror per generator slot (0..511).
struct SlotMirrorsView {
  std::array<std::shared_ptr<const SlotMirror>, 512> slots;
};

// What the engine loaded per effect slot, for the slots it reported on.
struct EffectMirrorsView {
  std::unordered_map<int, std::shared_ptr<const SlotMirror>> mirrors;
};

// What the interface shows of the generator the workbench plays (view
// "workbench"): the facts a slot mirror holds, as a view type of its own.
struct WorkbenchView : SlotMirror {};

// The tree as declared at boot, before anything was restored (view "schemaDefaults").
struct SchemaDefaultsView {
  std::shared_ptr<const StateTree> tree;
};

// The view named "effects" when it is an EffectMirrorsView, else null.
const EffectMirrorsView* findEffectsView(const ViewTable& views);

// The view named "deck" when it is a SlotMirrorsView, else null.
const SlotMirrorsView* findDeckView(const ViewTable& views);
// The published mirror of a generator slot; a shared empty record when there
// is no deck view, the slot is out of range or the view holds no entry.
const SlotMirror& slotMirrorOf(const ViewTable& views, int slot);

}  // namespace ovrak
