#pragma once
// LED rigs as named sets: one <slug>.json per rig in led/rigs of the
// configuration folder; led/rig names the active one. The rig's seven
// subtrees are this store's to persist. Application thread only.
#include <array>
#include <vector>

#include "ovrak/persistence/NamedSetStore.h"

namespace ovrak {

class LedStore final : public NamedSetStore {
 public:
  LedStore();

  std::vector<Path> ownedPaths() const override;
  std::string kind() const override;
  const Path& activeSetPath() const override;
  Json payloadJson(const StateTree& tree) const override;
  void applyPayload(StateTree& tree, Json& document, bool restoring) override;
  void resetPayload(StateTree& tree) override;
  bool allowsNoSet() const override { return true; }
  void clearPayload(StateTree& tree) override;
  const char* slugBase() const override { return "rig"; }
  bool keepsMissing() const override { return true; }
  bool replacesMissing() const override { return false; }
  bool acceptsDocument(const Json& document) const override;
  std::uint64_t payloadVersion(const StateTree& tree) const override;
};

}  // namespace ovrak
