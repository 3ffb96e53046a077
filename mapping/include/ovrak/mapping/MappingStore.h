#pragma once
// The named mapping sets of one mapping slot: one <slug>.json per set in the
// folder "mappings", the Shape-mask outlines of its slices as SVG files in
// <slug>.masks beside it. Reads a set into mapping/<slot>, writes the slot's
// lists back whole (renumbering, counters, moving references to items that
// moved) and saves changes. Application thread only.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/mapping/PlacementGeometry.h"
#include "ovrak/persistence/NamedSetStore.h"

namespace ovrak {
class ListRef;
}

namespace ovrak::mapping {

class MappingStore final : public NamedSetStore {
 public:
  // Retarget modes of the write-backs: none (loading), through the whole
  // tree (edits), outside the store's own lists (undo).
  enum Retarget : int { kNoRetarget = 0, kRetargetAll = 1, kRetargetOutside = 2 };

  MappingStore();
  ~MappingStore() override;

  void setSlot(int slot);
  int slot() const { return slot_; }
  // The templates of a fresh slice and placement (node documents), made from
  // the declared schema; until then entries are taken as they come.
  void setTemplates(const StateTree& tree);
  static Json makeSliceTemplate(const StateTree& tree);
  static Json makePlacementTemplate(const StateTree& tree);

  // NamedSetStore
  std::vector<Path> ownedPaths() const override;
  std::string kind() const override { return "mapping"; }
  const Path& activeSetPath() const override { return activePath_; }
  Json payloadJson(const StateTree& tree) const override;
  void applyPayload(StateTree& tree, Json& document, bool) override { applyDocument(tree, document, 0); }
  void resetPayload(StateTree& tree) override { writeDefaults(tree); }
  bool allowsNoSet() const override { return slot_ != 0; }
  void clearPayload(StateTree& tree) override { clearContent(tree); }
  const char* slugBase() const override { return "mapping"; }
  bool keepsMissing() const override { return true; }
  bool acceptsDocument(const Json& document) const override { return looksLikeSet(document); }
  std::uint64_t payloadVersion(const StateTree& tree) const override { return contentVersion(tree); }
  std::string sideSuffix() const override { return ".masks"; }
  std::map<std::string, std::string> sideFiles(const StateTree& tree) const override { return sidecarFiles(tree); }

  // The set document and the slot's content.
  Json buildDocument(const StateTree& tree) const;
  void applyDocument(StateTree& tree, const Json& document, int how);
  void writeDefaults(StateTree& tree);
  void clearContent(StateTree& tree);
  static bool looksLikeSet(const Json& value);
  std::uint64_t contentVersion(const StateTree& tree) const;
  std::map<std::string, std::string> sidecarFiles(const StateTree& tree) const;
  // The attached output's size, else the slot's canvas, else 1920 x 1080.
  std::pair<float, float> canvasSize(const StateTree& tree) const;
  // The slot's pixels per metre when above 0, else 100.
  float pxPerMetre(const StateTree& tree) const;

  // The lists as arrays and their write-backs.
  Json slicesJson(const StateTree& tree) const;
  Json selectedSlicesJson(const StateTree& tree, const std::vector<int>& indexes) const;
  void applySlices(StateTree& tree, const Json& slices, long long counter, int mode);
  std::vector<int> sliceIds(const StateTree& tree) const;
  int sliceCount(const StateTree& tree) const;
  int sliceIndexById(const StateTree& tree, int id) const;
  void makeDefaultSlice(StateTree& tree, int index);
  std::vector<std::pair<int, std::string>> readGroups(const StateTree& tree) const;
  void applyGroups(StateTree& tree, const std::vector<std::pair<int, std::string>>& groups, long long counter,
                   int mode);
  int groupCount(const StateTree& tree) const;
  Json placementsJson(const StateTree& tree) const;
  void applyPlacements(StateTree& tree, const Json& placements, long long counter, int mode);
  std::vector<int> placementIds(const StateTree& tree) const;
  int placementCount(const StateTree& tree) const;
  Json normaliseSlice(const Json& entry) const;

  // Slice edits; each refuses silently and then leaves the tree untouched.
  void addSlice(StateTree& tree);
  void removeSlice(StateTree& tree, int index);
  void removeSlices(StateTree& tree, const std::vector<int>& indexes);
  void duplicateSlices(StateTree& tree, const std::vector<int>& indexes);
  void moveSlice(StateTree& tree, int from, int to);
  int pasteSlices(StateTree& tree, const Json& clipboard, int after, bool keepLeads);
  // Appends a mask of that kind at the end of the side; false when refused.
  bool addMask(StateTree& tree, int slice, int side, int kind, const std::string& text);
  // A valid slice with a lead (positive or negative).
  bool isFollower(const StateTree& tree, int slice) const;
  // The slices whose lead chain ends at this slice, in index order.
  std::vector<int> followersOf(const StateTree& tree, int slice) const;
  // Removes the listed (side, index) masks of one slice; references to later
  // masks follow them, those to removed ones go below <side list>/removed.
  void removeMasksAt(StateTree& tree, int slice, const std::vector<std::pair<int, int>>& masks);
  // The listed masks as {"side", "mask"} entries; followers can be copied from.
  Json copyMasks(const StateTree& tree, int slice, const std::vector<std::pair<int, int>>& masks) const;
  // Appends each mask to its side while the side has room; the number pasted.
  int pasteMasks(StateTree& tree, int slice, const Json& clipboard);
  // The same on the slice and each of its followers; nothing on a follower.
  void removeMasks(StateTree& tree, int slice, const std::vector<std::pair<int, int>>& masks);

  // Mask groups: the index of the new group or -1; removal keeps the last group.
  int addGroup(StateTree& tree, const std::string& name);
  bool removeGroup(StateTree& tree, int index);
  bool moveGroup(StateTree& tree, int from, int to);

  // The place ("x", "y", "rot", "sx", "sy", "mirror") of a placement document.
  static Placement readPlace(const Json& document);
  static void writePlace(Json& document, const Placement& place);

  // Placement rows. Each refuses silently (-1, 0 or false) and then leaves the
  // tree untouched.
  // A new placement document of the rig fixture with a new id, standing alone at the origin.
  Json newPlacement(int fixtureId);
  // Inserts at the position (appends when out of range) up to the list's
  // limit; documents without a positive "id" get a new one. The position, or
  // -1 when nothing was inserted.
  int insertPlacements(StateTree& tree, const Json& documents, int position);
  bool removePlacements(StateTree& tree, const std::vector<int>& rows);
  // The copy's row right after the original, -1 when full.
  int duplicatePlacement(StateTree& tree, int row);
  bool movePlacement(StateTree& tree, int from, int to);
  // The listed rows; a child carries its standalone form for pasting elsewhere.
  Json copyPlacements(const StateTree& tree, const std::vector<int>& rows) const;
  // Pastes after the row (at the end when out of range); a child whose slice
  // is not here stands alone. The number pasted.
  int pastePlacements(StateTree& tree, const Json& clipboard, int after, bool sameSet);
  // The slice of that id: its row and input rect; -1 when none.
  int sliceRectById(const StateTree& tree, int id, SliceRect& rect) const;
  // The placement made to stand alone on the canvas where it lands: out of
  // its slice it takes the slice's look (sampling and in-masks).
  Json toStandalone(const StateTree& tree, const Json& document, bool& rounded) const;
  void stampSliceLook(const StateTree& tree, int slice, Json& document) const;
  // The placements inside these slices stand alone where they are.
  void unparentPlacementsOf(StateTree& tree, const std::vector<int>& slices);
  // Moves the placement into slice `parent` (0: the canvas), converting its
  // place so it stays where it lands when keepPlace; false when refused.
  bool setPlacementParent(StateTree& tree, int row, int parent, bool keepPlace, bool& rounded);

  int nextSliceId = 0;
  int nextFixtureId = 0;
  int nextGroupId = 0;
  std::vector<int> groupIds;

  const Json* sliceTemplate() const { return sliceTemplate_.get(); }
  const Json* placementTemplate() const { return placementTemplate_.get(); }

 private:
  Path listPath(const char* key) const;
  void retargetMoved(StateTree& tree, const std::vector<int>& before, const std::vector<int>& after,
                     const Path& list, int mode) const;
  void retargetGroups(StateTree& tree, const std::vector<int>& before, const std::vector<int>& after, int mode) const;
  // The same list edit on the groups and every slice's per-group list.
  bool editGroups(StateTree& tree, const std::function<void(ListRef&)>& edit);

  int slot_ = 0;
  Path activePath_;
  std::unique_ptr<Json> sliceTemplate_;
  std::unique_ptr<Json> placementTemplate_;
};

}  // namespace ovrak::mapping
