#include "dock/DockModel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace ovrak::ui::dock {
namespace {

float dockClampRatio(float r) {
  if (!(r == r)) return 0.5f;  // NaN from a broken line
  return std::clamp(r, DockModel::kMinRatio, 1.f - DockModel::kMinRatio);
}

// The value after `key=` in a line of space-separated fields; empty when absent.
std::string_view dockField(std::string_view line, std::string_view key) {
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view field = line.substr(at, end - at);
    if (field.size() > key.size() && field.substr(0, key.size()) == key && field[key.size()] == '=')
      return field.substr(key.size() + 1);
    at = end + 1;
  }
  return {};
}

bool dockParseHex(std::string_view s, std::uint32_t& out) {
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  const char* b = s.data() + 2;
  const char* e = s.data() + s.size();
  auto r = std::from_chars(b, e, out, 16);
  return r.ec == std::errc() && r.ptr == e;
}

// Window names may hold spaces: the name is the rest of the line after "Name=".
std::string_view dockRestAfter(std::string_view line, std::string_view key) {
  const std::size_t at = line.find(key);
  return at == std::string_view::npos ? std::string_view{} : line.substr(at + key.size());
}

}  // namespace

std::uint32_t DockModel::newId() {
  while (nextId_ == 0 || node(nextId_)) ++nextId_;
  return nextId_++;
}

void DockModel::addSpace(std::uint32_t id) {
  if (hasSpace(id)) return;
  Node n;
  n.id = id;
  nodes_.push_back(std::move(n));
}

bool DockModel::hasSpace(std::uint32_t id) const {
  const Node* n = node(id);
  return n && n->parent == 0;
}

const Node* DockModel::node(std::uint32_t id) const {
  for (const Node& n : nodes_)
    if (n.id == id) return &n;
  return nullptr;
}

Node* DockModel::node(std::uint32_t id) {
  for (Node& n : nodes_)
    if (n.id == id) return &n;
  return nullptr;
}

void DockModel::eraseSubtree(std::uint32_t id) {
  Node* n = node(id);
  if (!n) return;
  const std::uint32_t a = n->child[0], b = n->child[1];
  nodes_.erase(nodes_.begin() + (n - nodes_.data()));
  if (a) eraseSubtree(a);
  if (b) eraseSubtree(b);
}

void DockModel::removeNode(std::uint32_t id) {
  Node* n = node(id);
  if (!n) return;
  if (n->parent == 0) {
    const std::uint32_t a = n->child[0], b = n->child[1];
    n->split = Split::none;
    n->child[0] = n->child[1] = 0;
    n->tabs.clear();
    n->selected.clear();
    eraseSubtree(a);
    eraseSubtree(b);
    return;
  }
  const std::uint32_t parent = n->parent;
  eraseSubtree(id);
  // The sibling takes the parent's place.
  Node* p = node(parent);
  if (!p) return;
  const int gone = p->child[0] == id ? 0 : 1;
  p->child[gone] = 0;
  Node* sibling = node(p->child[1 - gone]);
  if (!sibling) {
    p->split = Split::none;
    return;
  }
  Node moved = *sibling;
  const std::uint32_t siblingId = sibling->id;
  p = node(parent);
  p->split = moved.split;
  p->ratio = moved.ratio;
  p->child[0] = moved.child[0];
  p->child[1] = moved.child[1];
  p->tabs = std::move(moved.tabs);
  p->selected = std::move(moved.selected);
  for (std::uint32_t c : moved.child)
    if (Node* cn = node(c)) cn->parent = parent;
  nodes_.erase(nodes_.begin() + (node(siblingId) - nodes_.data()));
}

bool DockModel::splitNode(std::uint32_t id, Split dir, float ratio, std::uint32_t& first, std::uint32_t& second,
                          int keepSide) {
  Node* n = node(id);
  if (!n || !n->leaf() || dir == Split::none) return false;
  const std::uint32_t a = newId();
  const std::uint32_t b = newId();
  Node ca, cb;
  ca.id = a;
  cb.id = b;
  ca.parent = cb.parent = id;
  Node& keep = keepSide == 1 ? cb : ca;
  n = node(id);
  keep.tabs = std::move(n->tabs);
  keep.selected = std::move(n->selected);
  n->tabs.clear();
  n->selected.clear();
  n->split = dir;
  n->ratio = dockClampRatio(ratio);
  n->child[0] = a;
  n->child[1] = b;
  nodes_.push_back(std::move(ca));
  nodes_.push_back(std::move(cb));
  first = a;
  second = b;
  return true;
}

void DockModel::removeFromLeaf(Node& leaf, std::string_view window) {
  auto it = std::find(leaf.tabs.begin(), leaf.tabs.end(), window);
  if (it == leaf.tabs.end()) return;
  const std::size_t at = std::size_t(it - leaf.tabs.begin());
  const bool wasSelected = leaf.selected == window;
  leaf.tabs.erase(it);
  if (wasSelected) leaf.selected = leaf.tabs.empty() ? std::string() : leaf.tabs[std::min(at, leaf.tabs.size() - 1)];
}

// An emptied leaf that is not a space's root disappears; its sibling takes the parent's place.
void DockModel::collapse(std::uint32_t leafId) {
  const Node* n = node(leafId);
  if (!n || !n->leaf() || !n->tabs.empty() || n->parent == 0) return;
  removeNode(leafId);
}

bool DockModel::dockWindow(std::string_view window, std::uint32_t nodeId) {
  Node* target = node(nodeId);
  if (!target || !target->leaf() || window.empty()) return false;
  if (const Node* old = nodeOfWindow(window)) {
    if (old->id == nodeId) {
      target->selected = std::string(window);
      return true;
    }
    const std::uint32_t oldId = old->id, oldParent = old->parent;
    removeFromLeaf(*node(oldId), window);
    collapse(oldId);
    target = node(nodeId);
    if (!target) target = node(oldParent);  // the target was the sibling: it took the parent's place
    if (!target) return false;
  }
  target->tabs.emplace_back(window);
  target->selected = std::string(window);
  return true;
}

bool DockModel::dockAt(std::string_view window, std::uint32_t nodeId, Side side, float ratio) {
  const Node* target = node(nodeId);
  if (!target || window.empty()) return false;
  if (side == Side::center) {
    // Into the tabs of a leaf; a split node takes it in its first leaf.
    while (target && !target->leaf()) target = node(target->child[0]);
    return target && dockWindow(window, target->id);
  }
  // A window already alone in that leaf stays where it is.
  const Node* own = nodeOfWindow(window);
  if (own && own->id == nodeId && own->tabs.size() == 1) return false;
  const std::uint32_t ownParent = own ? own->parent : 0;
  undock(window);
  if (!node(nodeId)) nodeId = ownParent;  // the target was the sibling: it took the parent's place
  if (!node(nodeId)) return false;
  const Split dir = (side == Side::left || side == Side::right) ? Split::x : Split::y;
  const bool newFirst = side == Side::left || side == Side::up;
  // Split a node of any kind: its content moves one level down.
  Node* n = node(nodeId);
  const std::uint32_t keepId = newId();
  Node keep = *n;
  keep.id = keepId;
  keep.parent = nodeId;
  for (std::uint32_t c : keep.child)
    if (Node* cn = node(c)) cn->parent = keepId;
  Node fresh;
  fresh.id = newId();
  fresh.parent = nodeId;
  fresh.tabs.emplace_back(window);
  fresh.selected = std::string(window);
  n = node(nodeId);
  n->split = dir;
  n->tabs.clear();
  n->selected.clear();
  n->ratio = dockClampRatio(newFirst ? ratio : 1.f - ratio);
  n->child[0] = newFirst ? fresh.id : keepId;
  n->child[1] = newFirst ? keepId : fresh.id;
  nodes_.push_back(std::move(keep));
  nodes_.push_back(std::move(fresh));
  return true;
}

bool DockModel::dockBeside(std::string_view window, std::string_view neighbour, Side side, float ratio) {
  const Node* n = nodeOfWindow(neighbour);
  if (!n || window == neighbour) return false;
  return dockAt(window, n->id, side, ratio);
}

bool DockModel::undock(std::string_view window) {
  const Node* n = nodeOfWindow(window);
  if (!n) return false;
  const std::uint32_t id = n->id;
  removeFromLeaf(*node(id), window);
  collapse(id);
  return true;
}

void DockModel::moveTab(std::uint32_t leaf, int from, int to) {
  Node* n = node(leaf);
  if (!n || from < 0 || to < 0 || from >= int(n->tabs.size()) || to >= int(n->tabs.size()) || from == to) return;
  std::string name = std::move(n->tabs[std::size_t(from)]);
  n->tabs.erase(n->tabs.begin() + from);
  n->tabs.insert(n->tabs.begin() + to, std::move(name));
}

void DockModel::select(std::string_view window) {
  for (Node& n : nodes_)
    if (std::find(n.tabs.begin(), n.tabs.end(), window) != n.tabs.end()) n.selected = std::string(window);
}

void DockModel::setRatio(std::uint32_t nodeId, float ratio) {
  if (Node* n = node(nodeId); n && !n->leaf()) n->ratio = dockClampRatio(ratio);
}

const Node* DockModel::nodeOfWindow(std::string_view window) const {
  for (const Node& n : nodes_)
    if (std::find(n.tabs.begin(), n.tabs.end(), window) != n.tabs.end()) return &n;
  return nullptr;
}

bool DockModel::hiddenTab(std::string_view window) const {
  const Node* n = nodeOfWindow(window);
  return n && n->selected != window;
}

const Node* DockModel::leafAt(std::uint32_t space, float x, float y) const {
  const Node* n = node(space);
  while (n && !n->leaf()) {
    const Node* a = node(n->child[0]);
    n = (a && a->rect.contains(x, y)) ? a : node(n->child[1]);
  }
  return (n && n->rect.contains(x, y)) ? n : nullptr;
}

void DockModel::layout(std::uint32_t space, Rect rect) { layoutNode(space, rect); }

void DockModel::layoutNode(std::uint32_t id, Rect rect) {
  Node* n = node(id);
  if (!n) return;
  n->rect = rect;
  if (n->leaf()) return;
  Rect a = rect, b = rect;
  // Whole pixels, so neighbours meet without a gap or an overlap.
  if (n->split == Split::x) {
    a.w = float(int(rect.w * n->ratio + 0.5f));
    b.x = rect.x + a.w;
    b.w = rect.w - a.w;
  } else {
    a.h = float(int(rect.h * n->ratio + 0.5f));
    b.y = rect.y + a.h;
    b.h = rect.h - a.h;
  }
  const std::uint32_t c0 = n->child[0], c1 = n->child[1];
  layoutNode(c0, a);
  layoutNode(c1, b);
}

std::string DockModel::save() const {
  std::string out;
  char line[160];
  // Parents before children: spaces first, then nodes in tree order.
  std::vector<std::uint32_t> order;
  for (const Node& n : nodes_)
    if (n.parent == 0) order.push_back(n.id);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Node* n = node(order[i]);
    for (std::uint32_t c : n->child)
      if (c) order.push_back(c);
  }
  for (std::uint32_t id : order) {
    const Node& n = *node(id);
    const char split = n.split == Split::x ? 'X' : n.split == Split::y ? 'Y' : '-';
    if (n.parent == 0)
      std::snprintf(line, sizeof line, "DockSpace ID=0x%08X Split=%c Ratio=%.4f\n", n.id, split, double(n.ratio));
    else
      std::snprintf(line, sizeof line, "DockNode ID=0x%08X Parent=0x%08X Split=%c Ratio=%.4f\n", n.id, n.parent,
                    split, double(n.ratio));
    out += line;
    for (const std::string& w : n.tabs) {
      std::snprintf(line, sizeof line, "DockWindow Node=0x%08X Selected=%d Name=", n.id, w == n.selected ? 1 : 0);
      out += line;
      out += w;
      out += '\n';
    }
  }
  return out;
}

int DockModel::load(std::string_view text) {
  clear();
  int skipped = 0;
  std::uint32_t maxId = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const bool space = line.starts_with("DockSpace ");
    if (space || line.starts_with("DockNode ")) {
      Node n;
      std::uint32_t parent = 0;
      const std::string_view split = dockField(line, "Split");
      const std::string ratio(dockField(line, "Ratio"));
      char* ratioEnd = nullptr;
      n.ratio = ratio.empty() ? 0.5f : std::strtof(ratio.c_str(), &ratioEnd);
      const bool ok = dockParseHex(dockField(line, "ID"), n.id) && n.id != 0 &&
                      (space || dockParseHex(dockField(line, "Parent"), parent)) &&
                      (split == "X" || split == "Y" || split == "-") && !node(n.id) &&
                      (ratio.empty() || (ratioEnd && *ratioEnd == 0));
      Node* p = parent ? node(parent) : nullptr;
      if (!ok || (!space && (!p || p->leaf() || (p->child[0] && p->child[1])))) {
        ++skipped;
        continue;
      }
      n.split = split == "X" ? Split::x : split == "Y" ? Split::y : Split::none;
      n.ratio = dockClampRatio(n.ratio);
      n.parent = parent;
      if (p) p->child[p->child[0] ? 1 : 0] = n.id;
      maxId = std::max(maxId, n.id);
      nodes_.push_back(std::move(n));
    } else if (line.starts_with("DockWindow ")) {
      std::uint32_t id = 0;
      const std::string_view name = dockRestAfter(line, " Name=");
      Node* n = dockParseHex(dockField(line, "Node"), id) ? node(id) : nullptr;
      if (!n || !n->leaf() || name.empty() || nodeOfWindow(name)) {
        ++skipped;
        continue;
      }
      n->tabs.emplace_back(name);
      if (dockField(line, "Selected") == "1" || n->selected.empty()) n->selected = std::string(name);
    } else {
      ++skipped;
    }
  }
  // A split node that lost a child to a broken line becomes a leaf again.
  for (Node& n : nodes_)
    if (!n.leaf() && (!n.child[0] || !n.child[1])) {
      const std::uint32_t only = n.child[0] ? n.child[0] : n.child[1];
      n.split = Split::none;
      n.child[0] = n.child[1] = 0;
      if (only) eraseSubtree(only);
    }
  nextId_ = maxId < 0xFFFF ? maxId + 1 : 1;
  return skipped;
}

Rect dropTarget(const Rect& node, Side side, float size) {
  const float cx = node.x + node.w * 0.5f, cy = node.y + node.h * 0.5f;
  const float gap = size * 1.2f;
  float x = cx - size * 0.5f, y = cy - size * 0.5f;
  switch (side) {
    case Side::left: x -= gap; break;
    case Side::right: x += gap; break;
    case Side::up: y -= gap; break;
    case Side::down: y += gap; break;
    case Side::center: break;
  }
  return {x, y, size, size};
}

int dropTargetAt(const Rect& node, float size, float x, float y) {
  for (int s = 0; s < 5; ++s)
    if (dropTarget(node, Side(s), size).contains(x, y)) return s;
  return -1;
}

}  // namespace ovrak::ui::dock
