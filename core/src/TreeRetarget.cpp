#include <string>

#include "ovrak/StateTree.h"

namespace ovrak {
namespace {

struct Retarget {
  const std::vector<std::pair<Path, Path>>& pairs;
  const std::vector<Path>& skip;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<Path> touched;
  Path at;
  int count = 0;

  bool skipped() const {
    for (const Path& s : skip)
      if (s == at) return true;
    return false;
  }

  static bool startsWith(const Path& whole, const Path& head) {
    if (head.size() > whole.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
      if (!(whole[i] == head[i])) return false;
    return true;
  }

  bool rewriteSource(PathId& slot) {
    const Path& src = PathId::entry(slot).segs;
    for (const auto& [from, to] : pairs) {
      if (!startsWith(src, from)) continue;
      Path moved = to;
      moved.insert(moved.end(), src.begin() + std::ptrdiff_t(from.size()), src.end());
      slot = PathId::of(moved);
      return true;
    }
    return false;
  }

  bool rewriteText(std::string& text) {
    for (const auto& [from, to] : texts) {
      if (text == from) {
        text = to;
        return true;
      }
      if (text.size() > from.size() && text.starts_with(from) && text[from.size()] == '/') {
        text = to + text.substr(from.size());
        return true;
      }
    }
    return false;
  }

  // Returns whether the subtree holds no reference at all (so it can be
  // passed over until something in it changes).
  bool visit(StateNode& node) {
    if (node.refFree()) return true;
    if (!skip.empty() && skipped()) return false;
    bool changed = false, free = true;
    for (auto& [key, p] : node.props) {
      for (PathId& slot : p.binds) {
        if (!slot) continue;
        free = false;
        if (rewriteSource(slot)) {
          ++count;
          changed = true;
        }
      }
      if (p.pathRef && p.type == PropType::Text && !p.sval.empty()) {
        free = false;
        if (rewriteText(p.sval)) {
          ++count;
          changed = true;
        }
      }
    }
    if (changed) touched.push_back(at);
    for (auto& [key, child] : node.children) {
      at.push_back(Seg(key));
      free &= visit(child);
      at.pop_back();
    }
    if (free) node.refFreeVersion = node.version;
    return free;
  }
};

}  // namespace

int StateTree::retargetPaths(const std::vector<std::pair<Path, Path>>& pairs, const std::vector<Path>& skip) {
  if (pairs.empty()) return 0;
  Retarget r{pairs, skip, {}, {}, {}, 0};
  r.texts.reserve(pairs.size());
  for (const auto& [from, to] : pairs) r.texts.emplace_back(paths::toText(from), paths::toText(to));
  r.visit(root);
  for (const Path& p : r.touched) touch(p);
  return r.count;
}

}  // namespace ovrak
