#pragma once
// Seams: the places where a copy of the application's tree on another thread
// is brought up to date from its source. Copies land in recycled target trees
// and touch only changed paths and live values; an optional oracle checks
// each incremental copy against a whole one.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"

namespace ovrak {

// Root keys of the application's tree kept out of the engine's snapshot.
// Both lists are searched linearly; a key in both counts as hidden.
struct EngineTreeFilter {
  std::vector<KeyId> hiddenKeys;        // left out
  std::vector<KeyId> commandsOnlyKeys;  // only their child "commands" goes along

  bool hidden(KeyId key) const;
  bool commandsOnly(KeyId key) const;
  // Appends a key to a list unless that list already holds it.
  static void addOnce(std::vector<KeyId>& list, KeyId key);
};

enum class SeamOracleMode : std::int32_t { Off = 0, Fatal = 1, Survey = 2 };

// Checks one seam's incremental copies against whole copies. Owned and used by
// the application thread.
struct SeamOracle {
  // Reads OVRAK_SEAM_ORACLE: unset, empty, "0" or "off" is Off; "survey" is
  // Survey; any other text is Fatal.
  explicit SeamOracle(std::string seamName);

  std::string name;
  SeamOracleMode mode = SeamOracleMode::Off;
  StateTree scratch;              // whole filtered copy of the engine seam while checking
  std::set<std::string> reported;  // difference keys already printed in survey mode
};

// Reads OVRAK_SEAM_SYNC once per process: false only for exactly "0".
// Safe to call from any thread.
bool seamSyncEnabled();

// Engine snapshot, incremental: the filtered view of `src` into the recycled `dst`.
void syncFiltered(const StateTree& src, const EngineTreeFilter& filter, StateTree& dst);

// Interface answer: `src` into the recycled `dst`; root children whose key is
// in `forcedKeys` get a full sync whatever their stamps. Live values of
// unchanged subtrees are copied in every root child, or with `liveKeys` only
// in those listed.
void syncSnapshotTree(const StateTree& src, StateTree& dst, const std::vector<KeyId>& forcedKeys,
                      const std::vector<KeyId>* liveKeys = nullptr);

// Compares `synced` with `reference` (the whole copy). Off: no output, false on
// a difference. Fatal: prints one line and aborts. Survey: prints each
// difference key once, then repairs `synced` by a whole assign.
bool seamCheck(SeamOracle& oracle, const StateTree& reference, StateTree& synced);

// First difference, as text; empty when they agree.
std::string seamDiffTree(const StateTree& reference, const StateTree& synced);
std::string seamDiffNode(const StateNode& a, const StateNode& b, const std::string& path);
// Name of the first differing field; empty when they agree. NaN never equals.
std::string_view seamDiffProp(const Property& a, const Property& b);

// `synced` := `reference` whole, with every stamp cleared so that the next
// sync into it is a full one.
void seamAssignWhole(StateTree& synced, const StateTree& reference);

}  // namespace ovrak
