#include "ovrak/ShowLists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ovrak/FormatMillis.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak {

namespace {

Seg listIdx(int n) { return Seg(keys::index(n)); }

int roundedNumber(const Property* p) {
  if (!p || !std::isfinite(p->fval)) return 0;
  return static_cast<int>(std::lround(p->fval));
}

struct CueRef {
  int number = 0;
  int side = 0;
  int index = 0;
};

// Every cue of both sides in number order (show list first on ties).
std::vector<CueRef> allCues(const StateTree& tree) {
  std::vector<CueRef> out;
  for (int side = 0; side < 2; ++side) {
    const StateNode* list = tree.findNode(Path{keys::cues(), side ? keys::rig() : keys::list()});
    if (!list) continue;
    const int n = side ? 64 : 256;
    for (int i = 0; i < n; ++i)
      if (const StateNode* c = list->child(keys::index(i)))
        out.push_back({roundedNumber(c->prop(keys::number().key)), side, i});
  }
  std::stable_sort(out.begin(), out.end(), [](const CueRef& a, const CueRef& b) { return a.number < b.number; });
  return out;
}

std::string listMillis(int n) {
  std::string s;
  formatMillis(n, s);
  return s;
}

}  // namespace

namespace paths {

const Path& timeline(int side, int index) {
  static const auto table = [] {
    std::array<Path, 24> t;
    for (int i = 0; i < 16; ++i) t[i] = Path{keys::timelines(), listIdx(i)};
    for (int i = 0; i < 8; ++i) t[16 + i] = Path{keys::timelines(), keys::rig(), listIdx(i)};
    return t;
  }();
  if (side == 1 && index >= 0 && index < 8) return table[16 + index];
  if (side != 1 && index >= 0 && index < 16) return table[index];
  return scratch(side == 1 ? Path{keys::timelines(), keys::rig(), listIdx(index)} : Path{keys::timelines(), listIdx(index)});
}

int timelineSlotFree(const StateTree& tree, int side) {
  const int n = side == 1 ? 8 : 16;
  for (int i = 0; i < n; ++i)
    if (!tree.findNode(timeline(side, i))) return i;
  return -1;
}

}  // namespace paths

namespace cues {

Found findByNumber(const StateTree& tree, int number) {
  if (number < 0) return {};
  for (const CueRef& c : allCues(tree))
    if (c.number == number) return {c.side, c.index, true};
  return {};
}

int firstFreeIndex(const StateTree& tree, bool rig) {
  const StateNode* list = tree.findNode(Path{keys::cues(), rig ? keys::rig() : keys::list()});
  if (!list) return 0;
  const int n = rig ? 64 : 256;
  for (int i = 0; i < n; ++i)
    if (!list->child(keys::index(i))) return i;
  return -1;
}

const Path& cuePath(int side, int index) {
  static const auto table = [] {
    std::array<Path, 320> t;
    for (int i = 0; i < 256; ++i) t[i] = Path{keys::cues(), keys::list(), listIdx(i)};
    for (int i = 0; i < 64; ++i) t[256 + i] = Path{keys::cues(), keys::rig(), listIdx(i)};
    return t;
  }();
  if (side == 1 && index >= 0 && index < 64) return table[256 + index];
  if (side != 1 && index >= 0 && index < 256) return table[index];
  return paths::scratch(Path{keys::cues(), side == 1 ? keys::rig() : keys::list(), listIdx(index)});
}

std::string cueLabel(int number) { return "cue " + listMillis(number); }

std::optional<int> newCueNumber(const StateTree& tree, int requested, std::string* message) {
  auto fail = [&](std::string text) -> std::optional<int> {
    if (message) *message = std::move(text);
    return std::nullopt;
  };
  if (requested >= 10'000'000) return fail("cue numbers stop at 9999.999");
  if (requested >= 0) return requested;
  const std::vector<CueRef> list = allCues(tree);
  if (list.empty()) return 1000;
  static const Path selectedPath{keys::ui(), keys::cues(), Seg(keys::intern("selected"))};
  const Property* sel = tree.findProp(selectedPath);
  std::size_t at = list.size() - 1;
  if (sel && std::isfinite(sel->fval)) {
    const int want = static_cast<int>(std::lround(sel->fval));
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].number == want) {
        at = i;
        break;
      }
  }
  const int lower = list[at].number;
  if (at + 1 == list.size()) {
    if (lower / 1000 >= 999999) return fail("no cue number is left after the last");
    const int next = (lower / 1000 + 1) * 1000;
    if (next > 9'999'999) return fail("no cue number is left after the last");
    return next;
  }
  const int upper = list[at + 1].number;
  const int mid = lower + (upper - lower) / 2;
  if (mid == lower) return fail("no number fits between cue " + listMillis(lower) + " and cue " + listMillis(upper));
  if (mid > 9'999'999) return fail("no cue number is left after the last");
  return mid;
}

}  // namespace cues
}  // namespace ovrak
