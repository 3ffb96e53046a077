#include "ovrak/mapping/MappingHistory.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingStore.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

const StateNode* mhChild(const StateTree& tree, int slot, const char* key) {
  const StateNode* node = tree.findNode(schema::mappingPath(slot));
  return node ? node->child(keys::intern(key)) : nullptr;
}

int mhCount(const StateNode* list, int maximum) {
  const Property* c = list ? list->prop(keys::intern("count")) : nullptr;
  if (!c || !std::isfinite(c->fval)) return 0;
  return std::clamp(schema::roundedValue(c->fval), 0, maximum);
}

void mhPush(std::deque<MappingSnapshot>& stack, MappingSnapshot snapshot) {
  stack.push_back(std::move(snapshot));
  while (stack.size() > kMaxMappingUndoSteps) stack.pop_front();
}

bool mhSameJson(const std::shared_ptr<const nlohmann::json>& a, const std::shared_ptr<const nlohmann::json>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

}  // namespace

bool MappingSnapshot::sameAs(const MappingSnapshot& o) const {
  return sliceCounter == o.sliceCounter && groupCounter == o.groupCounter && placementCounter == o.placementCounter &&
         pxPerMetre == o.pxPerMetre && groups == o.groups && mhSameJson(slices, o.slices) &&
         mhSameJson(placements, o.placements);
}

MappingSnapshot takeSnapshot(const StateTree& tree, const MappingStore& store) {
  MappingSnapshot s;
  s.slices = std::make_shared<const nlohmann::json>(store.slicesJson(tree));
  s.sliceCounter = store.nextSliceId;
  s.groups = store.readGroups(tree);
  s.groupCounter = store.nextGroupId;
  s.placements = std::make_shared<const nlohmann::json>(store.placementsJson(tree));
  s.placementCounter = store.nextFixtureId;
  s.pxPerMetre = store.pxPerMetre(tree);
  return s;
}

bool MappingHistory::Watched::sameAs(const Watched& o) const {
  // A NaN scale never equals what was seen, so it is always a change.
  return slices == o.slices && groups == o.groups && fixtures == o.fixtures && sliceCount == o.sliceCount &&
         fixtureCount == o.fixtureCount && pxPerMetre == o.pxPerMetre;
}

MappingHistory::Watched MappingHistory::readWatched(const StateTree& tree) const {
  Watched w;
  const StateNode* slices = mhChild(tree, slot_, "slices");
  const StateNode* groups = mhChild(tree, slot_, "groups");
  const StateNode* fixtures = mhChild(tree, slot_, "fixtures");
  w.slices = slices ? slices->version : 0;
  w.groups = groups ? groups->version : 0;
  w.fixtures = fixtures ? fixtures->version : 0;
  w.sliceCount = mhCount(slices, kMaxMappingSlices);
  w.fixtureCount = mhCount(fixtures, 1 << 30);
  const StateNode* slot = tree.findNode(schema::mappingPath(slot_));
  const Property* ppm = slot ? slot->prop(keys::intern("pxPerMetre")) : nullptr;
  w.pxPerMetre = ppm ? ppm->fval : 0.f;
  return w;
}

SetHistory* MappingHistory::active() {
  auto it = sets_.find(activeSlug_);
  return activeSlug_.empty() || it == sets_.end() ? nullptr : &it->second;
}

const SetHistory* MappingHistory::active() const { return const_cast<MappingHistory*>(this)->active(); }

const SetHistory* MappingHistory::setHistory(const std::string& slug) const {
  auto it = sets_.find(slug);
  return it == sets_.end() ? nullptr : &it->second;
}

bool MappingHistory::canUndo() const {
  const SetHistory* h = active();
  return h && !h->undoStack.empty();
}

bool MappingHistory::canRedo() const {
  const SetHistory* h = active();
  return h && !h->redoStack.empty();
}

void MappingHistory::tick(StateTree& tree, const MappingStore& store) {
  if (store.activeGeneration != storeLoads_ || store.activeSlug != activeSlug_) {
    storeLoads_ = store.activeGeneration;
    activeSlug_ = store.activeSlug;
    gestureOpen_ = false;
    changePending_ = false;
    seen_ = readWatched(tree);
    if (!activeSlug_.empty()) sets_[activeSlug_].current = takeSnapshot(tree, store);
    return;
  }
  if (activeSlug_.empty()) return;
  const Watched now = readWatched(tree);
  if (!now.sameAs(seen_)) {
    seen_ = now;
    changePending_ = true;
  }
  if (gestureOpen_ || !changePending_) return;
  changePending_ = false;
  MappingSnapshot snapshot = takeSnapshot(tree, store);
  SetHistory& h = sets_[activeSlug_];
  if (snapshot.sameAs(h.current)) return;
  mhPush(h.undoStack, std::move(h.current));
  h.current = std::move(snapshot);
  h.redoStack.clear();
}

void MappingHistory::foldAutomaticChange(const StateTree& tree, const MappingStore& store,
                                         std::uint64_t slicesVersionBefore) {
  if (activeSlug_.empty() || store.activeGeneration != storeLoads_ || store.activeSlug != activeSlug_ ||
      slicesVersionBefore != seen_.slices || changePending_)
    return;
  sets_[activeSlug_].current = takeSnapshot(tree, store);
  seen_ = readWatched(tree);
}

void MappingHistory::restore(StateTree& tree, MappingStore& store, const MappingSnapshot& s) {
  static const nlohmann::json kNone = nlohmann::json::array();
  store.applyGroups(tree, s.groups, s.groupCounter, MappingStore::kRetargetOutside);
  store.applySlices(tree, s.slices ? *s.slices : kNone, s.sliceCounter, MappingStore::kRetargetOutside);
  store.applyPlacements(tree, s.placements ? *s.placements : kNone, s.placementCounter, MappingStore::kRetargetOutside);
  if (s.pxPerMetre > 0.f) {
    Path p = schema::mappingPath(slot_);
    p.push_back(Seg(keys::intern("pxPerMetre")));
    if (!tree.findProp(p)) tree.ensureProp(p, PropType::Float);
    tree.setFloat(p, s.pxPerMetre);
  }
  seen_ = readWatched(tree);
  changePending_ = false;
}

void MappingHistory::undo(StateTree& tree, MappingStore& store) {
  SetHistory* h = active();
  if (!h || h->undoStack.empty() || store.activeSlug != activeSlug_) return;
  mhPush(h->redoStack, std::move(h->current));
  h->current = std::move(h->undoStack.back());
  h->undoStack.pop_back();
  restore(tree, store, h->current);
}

void MappingHistory::redo(StateTree& tree, MappingStore& store) {
  SetHistory* h = active();
  if (!h || h->redoStack.empty() || store.activeSlug != activeSlug_) return;
  mhPush(h->undoStack, std::move(h->current));
  h->current = std::move(h->redoStack.back());
  h->redoStack.pop_back();
  restore(tree, store, h->current);
}

}  // namespace ovrak::mapping
