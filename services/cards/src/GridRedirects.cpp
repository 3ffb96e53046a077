// Edits of a Grid deck's preview dressing and its preview racks, sent on air.
#include "ovrak/cards/GridRedirects.h"

#include <algorithm>
#include <cmath>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::cards {

namespace {

constexpr int kRedirectGrid = 2;
constexpr int kRedirectTargets = 784;
constexpr int kRedirectMasterTargets = 768;

const Seg& redirectColumnKey() {
  static const Seg k{keys::intern("column")};
  return k;
}

const Path& redirectEffectsCommands() {
  static const Path p{Seg(keys::intern("effects")), keys::commands()};
  return p;
}

const Path& redirectStackArg(bool to) {
  static const Path stack = paths::withSeg(redirectEffectsCommands(), Seg(keys::intern("effectStack")));
  static const Path toStack = paths::withSeg(redirectEffectsCommands(), Seg(keys::intern("effectToStack")));
  return to ? toStack : stack;
}

bool redirectSame(PathView a, PathView b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool redirectGridWithPreview(const StateTree& tree, int deck) {
  return deck >= 0 && deck < 8 && schema::deckMode(tree, deck) == kRedirectGrid && schema::hasPreviewSide(tree, deck);
}

}  // namespace

bool isSlotColumnPath(PathView path) {
  int slot = 0;
  std::size_t next = 0;
  return schema::parseSlotPath(path, slot, next) && next + 1 == path.size() && path[next] == redirectColumnKey();
}

bool isGridPreviewDressingPath(PathView path) {
  if (path.size() < 5 || !(path[0] == keys::compositor()) || !(path[1] == keys::decks()) ||
      !(path[3] == keys::preview()) || schema::indexOfIndexKey(path[2].key, 8) < 0 || isSlotColumnPath(path))
    return false;
  if (path[4] == keys::master()) return path.size() >= 6;
  if (!(path[4] == keys::layers()) || path.size() < 7 || schema::indexOfIndexKey(path[5].key, 16) < 0) return false;
  return !(path[6] == keys::content());
}

bool isEffectsCommandPath(PathView path) {
  const Path& prefix = redirectEffectsCommands();
  return path.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::optional<Path> onAirDressingPath(const StateTree& tree, PathView path) {
  if (!isGridPreviewDressingPath(path) || !redirectGridWithPreview(tree, schema::indexOfIndexKey(path[2].key, 8)))
    return std::nullopt;
  Path out(path.begin(), path.begin() + 3);
  out.insert(out.end(), path.begin() + 4, path.end());
  return out;
}

std::optional<UiEdit> redirectPreviewDressing(const StateTree& tree, const UiEdit& edit) {
  UiEdit out = edit;
  bool changed = false;
  if (std::optional<Path> p = onAirDressingPath(tree, edit.path)) {
    out.path = std::move(*p);
    changed = true;
  }
  for (UiArgEdit& a : out.args)
    if (std::optional<Path> p = onAirDressingPath(tree, a.path)) {
      a.path = std::move(*p);
      changed = true;
    }
  if (!changed) return std::nullopt;
  return out;
}

float onAirEffectTarget(const StateTree& tree, float target) {
  if (!std::isfinite(target)) return target;
  const double rounded = std::round(static_cast<double>(target));
  if (rounded < 0.0 || rounded >= kRedirectTargets) return static_cast<float>(rounded);
  const int a = static_cast<int>(rounded);
  if (a < kRedirectMasterTargets) {
    const int slot = a / 3;
    if (slot < 128 || a % 3 != 2 || !redirectGridWithPreview(tree, (slot % 128) / 16)) return static_cast<float>(a);
    return static_cast<float>(3 * (slot % 128) + a % 3);
  }
  const int m = a - kRedirectMasterTargets;
  if (m < 8 || !redirectGridWithPreview(tree, m % 8)) return static_cast<float>(a);
  return static_cast<float>(kRedirectMasterTargets + m % 8);
}

std::optional<UiEdit> redirectEffectStack(const StateTree& tree, const UiEdit& edit) {
  const auto isStackArg = [](PathView p) {
    return redirectSame(p, redirectStackArg(false)) || redirectSame(p, redirectStackArg(true));
  };
  UiEdit out = edit;
  bool changed = false;
  const auto remap = [&](float& v) {
    const float mapped = onAirEffectTarget(tree, v);
    if (mapped != std::round(v)) {
      v = mapped;
      changed = true;
    }
  };
  if (edit.kind == UiEditKind::setFloat && isStackArg(edit.path)) remap(out.value);
  for (UiArgEdit& a : out.args)
    if (!a.isText && isStackArg(a.path)) remap(a.value);
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace ovrak::cards
