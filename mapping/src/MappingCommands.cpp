// The mapping command set at mapping/commands: set choice and set files,
// slices, masks and groups of a slot's active set.
#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/mapping/FaceLists.h"
#include "ovrak/mapping/MappingLogic.h"

namespace ovrak::mapping {

std::vector<int> parseSliceIndices(std::string_view text) {
  std::vector<int> out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    int v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min(256, v * 10 + (text[i] - '0'));
    out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::pair<int, int>> parseMaskIndices(std::string_view text) {
  std::vector<std::pair<int, int>> out;
  int side = -1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == 'i' || c == 'o') {
      side = c == 'i' ? 0 : 1;
      ++i;
      if (i >= text.size() || text[i] < '0' || text[i] > '9') continue;
      int v = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min(6, v * 10 + (text[i] - '0'));
      out.emplace_back(side, v);
      side = -1;
      continue;
    }
    side = -1;
    ++i;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void MappingLogic::describeCommands(Commands& set) {
  const TextArg setName = set.addTextArg("mappingSetName");
  const FloatArg sliceIndex = set.addFloatArg("mappingSliceIndex", 0.f, 1.f, 0.f);
  const FloatArg sliceFrom = set.addFloatArg("mappingSliceFrom", 0.f, 1.f, 0.f);
  const FloatArg sliceTo = set.addFloatArg("mappingSliceTo", 0.f, 1.f, 0.f);
  const TextArg sliceIndices = set.addTextArg("mappingSliceIndices");
  const IntArg slotArg = set.addIntArg("mappingSlot", 0, 7, 0);
  const TextArg setSlug = set.addTextArg("mappingSetSlug");
  const TextArg setPath = set.addTextArg("mappingSetPath");
  const IntArg setPosition = set.addIntArg("mappingSetPosition", 0, 9999, 0);
  const TextArg setCreated = set.addTextArg("mappingSetCreated");
  const FloatArg groupIndex = set.addFloatArg("mappingGroupIndex", 0.f, 1.f, 0.f);
  const FloatArg groupTo = set.addFloatArg("mappingGroupTo", 0.f, 1.f, 0.f);
  const TextArg groupName = set.addTextArg("mappingGroupName");
  const IntArg maskSide = set.addIntArg("mappingMaskSide", 0, 1, 0);
  const TextArg maskFaces = set.addTextArg("mappingMaskFaces");
  const TextArg maskFile = set.addTextArg("mappingMaskFile");
  const TextArg maskShape = set.addTextArg("mappingMaskShape");
  const FloatArg maskIndex = set.addFloatArg("mappingMaskIndex", 0.f, 1.f, 0.f);
  const TextArg maskIndices = set.addTextArg("mappingMaskIndices");

  // The slot's store and the tree, for the handlers below.
  struct Target {
    MappingStore& store;
    StateTree& tree;
    int slot;
  };
  auto target = [slotArg](MappingLogic& self, LogicCtx& ctx) {
    const int slot = slotArg.get(*ctx.tree);
    return Target{self.store(slot), *ctx.tree, slot};
  };
  // A taken text argument: read, then emptied so a later fire does not see it.
  auto take = [](const TextArg& arg, StateTree& tree) {
    std::string text = arg.get(tree);
    arg.set(tree, "");
    return text;
  };
  auto rounded = [](const FloatArg& arg, const StateTree& tree) { return arg.getRounded(tree); };

  set.add("mappingSetSwitch", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const std::string slug = setName.get(t.tree);
    if (slug.empty()) {
      t.store.clearActive(t.tree);
      return;
    }
    self.claimSet(t.tree, t.slot, slug);
    t.store.activate(t.tree, slug);
  });
  set.add("mappingSetNew", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.switchToNewSet(t.tree, setName.get(t.tree));
    self.claimSet(t.tree, t.slot, t.store.activeSlug);
  });
  set.add("mappingSetRename", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const std::string slug = take(setSlug, t.tree);
    const int owner = self.slotOfSet(slug);
    self.store(owner >= 0 ? owner : t.slot).renameSet(t.tree, owner >= 0 ? std::string() : slug, setName.get(t.tree));
  });
  set.add("mappingSetDelete", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const std::string slug = take(setSlug, t.tree);
    const int owner = slug.empty() ? t.slot : self.slotOfSet(slug);
    const std::string gone = owner >= 0 ? self.store(owner).activeSlug : slug;
    const bool deleted = owner >= 0 ? self.store(owner).deleteSet(t.tree, std::string()) : t.store.deleteSet(t.tree, slug);
    // A set's steps go with it, also those a slot kept from showing it before.
    if (deleted)
      for (int i = 0; i < kMappingSlotCount; ++i) self.history(i).forgetSet(gone);
  });
  set.add("mappingSetDuplicate", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const std::string slug = take(setSlug, t.tree);
    if (slug.empty() || slug == t.store.activeSlug) {
      t.store.copySet(t.tree);
      self.claimSet(t.tree, t.slot, t.store.activeSlug);
      setCreated.set(t.tree, t.store.activeSlug);
      return;
    }
    if (const int owner = self.slotOfSet(slug); owner >= 0) self.store(owner).saveNow(t.tree);
    setCreated.set(t.tree, t.store.duplicateSet(t.tree, slug));
  });
  set.add("mappingSetImport", [=](MappingLogic& self, LogicCtx& ctx) {
    StateTree& tree = *ctx.tree;
    const NamedSetStore::FileOutcome outcome = self.store(0).importSet(setPath.get(tree));
    SetListReadout::report(self.setList().base, tree, outcome.ok, outcome.message, outcome.slug);
    setCreated.set(tree, outcome.ok ? outcome.slug : std::string());
  });
  set.add("mappingSetExport", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const std::string slug = take(setSlug, t.tree);
    const int owner = self.slotOfSet(slug);
    MappingStore& store = self.store(owner >= 0 ? owner : t.slot);
    const NamedSetStore::FileOutcome outcome = store.exportSet(t.tree, slug, setPath.get(t.tree));
    SetListReadout::report(self.setList().base, t.tree, outcome.ok, outcome.message, {});
  });
  set.add("mappingSetMove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    std::string slug = take(setSlug, t.tree);
    if (slug.empty()) slug = t.store.activeSlug;
    std::vector<std::string> holders;
    for (int i = 0; i < kMappingSlotCount; ++i) holders.push_back(self.store(i).activeSlug);
    self.setList().publishFromStore(t.tree, self.store(0).setCatalog(), holders, true);
    self.setList().moveTo(t.tree, slug, setPosition.get(t.tree));
  });
  set.add("mappingSetResetOrder", [](MappingLogic& self, LogicCtx& ctx) { self.setList().resetOrder(*ctx.tree); });
  set.add("mappingSliceAdd", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.addSlice(t.tree);
  });
  set.add("mappingSliceRemove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.removeSlice(t.tree, rounded(sliceIndex, t.tree));
  });
  set.add("mappingSliceDuplicate", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.duplicateSlices(t.tree, {rounded(sliceIndex, t.tree)});
  });
  set.add("mappingSliceMove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.moveSlice(t.tree, rounded(sliceFrom, t.tree), rounded(sliceTo, t.tree));
  });
  set.add("mappingGroupAdd", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.addGroup(t.tree, take(groupName, t.tree));
  });
  set.add("mappingGroupRemove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.removeGroup(t.tree, rounded(groupIndex, t.tree));
  });
  set.add("mappingGroupMove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.moveGroup(t.tree, rounded(groupIndex, t.tree), rounded(groupTo, t.tree));
  });
  set.add("mappingSlicesRemove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.removeSlices(t.tree, parseSliceIndices(sliceIndices.get(t.tree)));
  });
  set.add("mappingSlicesDuplicate", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.duplicateSlices(t.tree, parseSliceIndices(sliceIndices.get(t.tree)));
  });
  struct MaskForm {
    const char* command;
    int kind;
    const TextArg* text;
  };
  for (const MaskForm& f : {MaskForm{"mappingMaskAdd", 0, nullptr}, MaskForm{"mappingMaskAddShape", 1, nullptr},
                            MaskForm{"mappingMaskAddFaces", 2, &maskFaces}, MaskForm{"mappingMaskAddImage", 0, &maskFile},
                            MaskForm{"mappingMaskAddOutline", 1, &maskShape}}) {
    const int kind = f.kind;
    const bool faces = kind == 2;
    const std::optional<TextArg> text = f.text ? std::optional<TextArg>(*f.text) : std::nullopt;
    set.add(f.command, [=](MappingLogic& self, LogicCtx& ctx) {
      Target t = target(self, ctx);
      std::string value = text ? text->get(t.tree) : std::string();
      if (faces) value = faceIdsKey(parseFaceIds(value));
      t.store.addMask(t.tree, rounded(sliceIndex, t.tree), maskSide.get(t.tree), kind, value);
    });
  }
  set.add("mappingMaskRemove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.removeMasks(t.tree, rounded(sliceIndex, t.tree), {{maskSide.get(t.tree), rounded(maskIndex, t.tree)}});
  });
  set.add("mappingMasksRemove", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.removeMasks(t.tree, rounded(sliceIndex, t.tree), parseMaskIndices(maskIndices.get(t.tree)));
  });
  set.add("mappingMaskCopy", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    nlohmann::json copied = t.store.copyMasks(t.tree, rounded(sliceIndex, t.tree), parseMaskIndices(maskIndices.get(t.tree)));
    if (copied.empty()) return;
    *self.maskClipboard_ = std::move(copied);
    self.lastClipboardKind_ = 2;
  });
  set.add("mappingMaskCut", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const int slice = rounded(sliceIndex, t.tree);
    const std::vector<std::pair<int, int>> masks = parseMaskIndices(maskIndices.get(t.tree));
    nlohmann::json copied = t.store.copyMasks(t.tree, slice, masks);
    if (copied.empty()) return;
    *self.maskClipboard_ = std::move(copied);
    self.lastClipboardKind_ = 2;
    t.store.removeMasks(t.tree, slice, masks);
  });
  set.add("mappingMaskPaste", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    t.store.pasteMasks(t.tree, rounded(sliceIndex, t.tree), *self.maskClipboard_);
  });
  set.add("mappingSliceCopy", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    nlohmann::json copied = t.store.selectedSlicesJson(t.tree, parseSliceIndices(sliceIndices.get(t.tree)));
    if (copied.empty()) return;
    *self.sliceClipboard_ = std::move(copied);
    self.sliceClipboardSlug_ = t.store.activeSlug;
    self.lastClipboardKind_ = 1;
  });
  set.add("mappingSliceCut", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    const std::vector<int> indexes = parseSliceIndices(sliceIndices.get(t.tree));
    nlohmann::json copied = t.store.selectedSlicesJson(t.tree, indexes);
    if (copied.empty()) return;
    *self.sliceClipboard_ = std::move(copied);
    self.sliceClipboardSlug_ = t.store.activeSlug;
    self.lastClipboardKind_ = 1;
    t.store.removeSlices(t.tree, indexes);
  });
  set.add("mappingSlicePaste", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    if (self.sliceClipboard_->empty()) return;
    t.store.pasteSlices(t.tree, *self.sliceClipboard_, rounded(sliceIndex, t.tree),
                        self.sliceClipboardSlug_ == t.store.activeSlug);
  });
  describePlacementCommands(set, slotArg);
  set.add("mappingGestureBegin",
          [=](MappingLogic& self, LogicCtx& ctx) { self.history(slotArg.get(*ctx.tree)).setGestureOpen(true); });
  set.add("mappingGestureEnd",
          [=](MappingLogic& self, LogicCtx& ctx) { self.history(slotArg.get(*ctx.tree)).setGestureOpen(false); });
  set.add("mappingUndo", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    self.history(t.slot).undo(t.tree, t.store);
  });
  set.add("mappingRedo", [=](MappingLogic& self, LogicCtx& ctx) {
    Target t = target(self, ctx);
    self.history(t.slot).redo(t.tree, t.store);
  });
}

}  // namespace ovrak::mapping
