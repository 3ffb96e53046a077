#include "ovrak/Seams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ovrak {

namespace {

KeyId commandsKey() {
  static const KeyId k = keys::intern("commands");
  return k;
}

bool filterContains(const std::vector<KeyId>& list, KeyId key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// The root child's "commands" node when the filter keeps only that, else null.
const StateNode* commandsOf(const StateNode& child) { return child.child(commandsKey()); }

void eraseFrom(StateNode& node, std::size_t n) {
  if (n < node.children.size()) node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(n), node.children.end());
}

// A recycled entry that now stands for another key holds nothing it can trust.
void takeKey(std::pair<KeyId, StateNode>& entry, KeyId key) {
  if (entry.first == key) return;
  entry.first = key;
  entry.second.invalidateSyncAll();
}

void writeLine(const std::string& line) {
  std::string out = line;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

bool floatDiffers(float a, float b) { return a != b || std::isnan(a) || std::isnan(b); }

bool sameOptions(const Property& a, const Property& b) {
  if (a.optionNames == b.optionNames) return true;
  return schema::optionList(a.optionNames) == schema::optionList(b.optionNames);
}

}  // namespace

// ---- EngineTreeFilter ----

bool EngineTreeFilter::hidden(KeyId key) const { return filterContains(hiddenKeys, key); }

bool EngineTreeFilter::commandsOnly(KeyId key) const { return !hidden(key) && filterContains(commandsOnlyKeys, key); }

void EngineTreeFilter::addOnce(std::vector<KeyId>& list, KeyId key) {
  if (!filterContains(list, key)) list.push_back(key);
}

// ---- switches ----

SeamOracle::SeamOracle(std::string seamName) : name(std::move(seamName)) {
  const char* v = std::getenv("OVRAK_SEAM_ORACLE");
  const std::string_view text = v ? v : "";
  if (text.empty() || text == "0" || text == "off")
    mode = SeamOracleMode::Off;
  else if (text == "survey")
    mode = SeamOracleMode::Survey;
  else
    mode = SeamOracleMode::Fatal;
}

bool seamSyncEnabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("OVRAK_SEAM_SYNC");
    return !(v && std::string_view(v) == "0");
  }();
  return enabled;
}

// ---- the filtered engine view ----

void syncFiltered(const StateTree& src, const EngineTreeFilter& filter, StateTree& dst) {
  dst.version = src.version;
  dst.root.version = src.root.version;
  dst.root.ownVersion = 0;
  dst.root.props = src.root.props;
  dst.root.syncStamp = kSyncAgain;
  std::size_t n = 0;
  for (const auto& [key, sc] : src.root.children) {
    if (filter.hidden(key)) continue;
    if (filter.commandsOnly(key)) {
      const StateNode* cmds = commandsOf(sc);
      if (!cmds) continue;
      auto& entry = dst.root.childAt(n++);
      takeKey(entry, key);
      StateNode& e = entry.second;
      e.version = cmds->version;
      e.ownVersion = 0;
      e.props.clear();
      if (e.children.size() != 1 || e.children[0].first != commandsKey()) {
        e.children.clear();
        e.children.emplace_back(commandsKey(), StateNode{});
      }
      StateNode::syncInto(*cmds, e.children[0].second, false, true);
      e.syncStamp = kSyncAgain;
      e.recomputeFlags();
      continue;
    }
    auto& entry = dst.root.childAt(n++);
    takeKey(entry, key);
    StateNode::syncInto(sc, entry.second, false, true);
  }
  eraseFrom(dst.root, n);
  dst.root.recomputeFlags();
}

void StateTree::copyFiltered(const StateTree& src, const EngineTreeFilter& filter, StateTree& dst) {
  dst.version = src.version;
  dst.root.version = src.root.version;
  dst.root.ownVersion = 0;
  dst.root.props = src.root.props;
  dst.root.syncStamp = kSyncAgain;
  std::size_t n = 0;
  for (const auto& [key, sc] : src.root.children) {
    if (filter.hidden(key)) continue;
    if (filter.commandsOnly(key)) {
      const StateNode* cmds = commandsOf(sc);
      if (!cmds) continue;
      auto& entry = dst.root.childAt(n++);
      entry.first = key;
      StateNode& e = entry.second;
      e.props.clear();
      e.children.clear();
      e.children.emplace_back(commandsKey(), *cmds);
      e.version = cmds->version;
      e.ownVersion = 0;
      e.syncStamp = kSyncAgain;
      continue;
    }
    auto& entry = dst.root.childAt(n++);
    entry.first = key;
    entry.second = sc;
  }
  eraseFrom(dst.root, n);
}

std::uint64_t StateTree::filteredVersion(const EngineTreeFilter& filter) const {
  std::uint64_t v = 0;
  for (const auto& [key, c] : root.children) {
    if (filter.hidden(key)) continue;
    if (filter.commandsOnly(key)) {
      if (const StateNode* cmds = commandsOf(c)) v = std::max(v, cmds->version);
      continue;
    }
    v = std::max(v, c.version);
  }
  return v;
}

// ---- the interface answer ----

void syncSnapshotTree(const StateTree& src, StateTree& dst, const std::vector<KeyId>& forcedKeys,
                      const std::vector<KeyId>* liveKeys) {
  dst.version = src.version;
  dst.root.version = src.root.version;
  dst.root.ownVersion = src.root.ownVersion;
  dst.root.props = src.root.props;
  dst.root.syncStamp = kSyncAgain;
  for (std::size_t i = 0; i < src.root.children.size(); ++i) {
    const auto& [key, sc] = src.root.children[i];
    auto& entry = dst.root.childAt(i);
    takeKey(entry, key);
    StateNode::syncInto(sc, entry.second, filterContains(forcedKeys, key), !liveKeys || filterContains(*liveKeys, key));
  }
  eraseFrom(dst.root, src.root.children.size());
  dst.root.recomputeFlags();
}

// ---- the oracle ----

bool seamCheck(SeamOracle& oracle, const StateTree& reference, StateTree& synced) {
  const std::string d = seamDiffTree(reference, synced);
  if (d.empty()) return true;
  const std::string message =
      "OVRAK_SEAM_ORACLE: the " + oracle.name + " seam's synced tree differs from a whole assign at " + d;
  switch (oracle.mode) {
    case SeamOracleMode::Fatal:
      writeLine(message +
                " (fatal; OVRAK_SEAM_ORACLE=survey lists them all, OVRAK_SEAM_SYNC=0 takes the whole assign)");
      std::abort();
    case SeamOracleMode::Survey: {
      const std::size_t cut = d.find(": ");
      if (oracle.reported.insert(cut == std::string::npos ? d : d.substr(0, cut)).second) writeLine(message);
      seamAssignWhole(synced, reference);
      return false;
    }
    case SeamOracleMode::Off:
      break;
  }
  return false;
}

void seamAssignWhole(StateTree& synced, const StateTree& reference) {
  synced.root = reference.root;
  synced.version = reference.version;
  synced.listSchemas = reference.listSchemas;
  synced.markNew = reference.markNew;
  synced.root.invalidateSyncAll();
}

std::string seamDiffTree(const StateTree& reference, const StateTree& synced) {
  if (reference.version != synced.version)
    return "tree version " + std::to_string(reference.version) + " vs " + std::to_string(synced.version);
  return seamDiffNode(reference.root, synced.root, std::string());
}

std::string seamDiffNode(const StateNode& a, const StateNode& b, const std::string& path) {
  const std::string label = path.empty() ? std::string("/") : path;
  if (a.version != b.version)
    return label + ": version " + std::to_string(a.version) + " vs " + std::to_string(b.version);
  if (a.ownVersion != b.ownVersion)
    return label + ": ownVersion " + std::to_string(a.ownVersion) + " vs " + std::to_string(b.ownVersion);
  if (a.props.size() != b.props.size()) return label + ": property count";
  for (std::size_t i = 0; i < a.props.size(); ++i) {
    const auto& [ka, pa] = a.props[i];
    const auto& [kb, pb] = b.props[i];
    if (ka != kb) return label + ": property name " + keys::nameOf(ka) + " vs " + keys::nameOf(kb);
    const std::string_view field = seamDiffProp(pa, pb);
    if (!field.empty()) return path + "/" + keys::nameOf(ka) + ": " + std::string(field);
  }
  if (a.children.size() != b.children.size()) return label + ": child count";
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    const auto& [ka, ca] = a.children[i];
    const auto& [kb, cb] = b.children[i];
    if (ka != kb) return label + ": child name " + keys::nameOf(ka) + " vs " + keys::nameOf(kb);
    std::string d = seamDiffNode(ca, cb, path + "/" + keys::nameOf(ka));
    if (!d.empty()) return d;
  }
  return std::string();
}

std::string_view seamDiffProp(const Property& a, const Property& b) {
  if (a.type != b.type) return "type";
  if (floatDiffers(a.fval, b.fval)) return "fval";
  if (a.sval != b.sval) return "sval";
  if (floatDiffers(a.minValue, b.minValue)) return "minValue";
  if (floatDiffers(a.maxValue, b.maxValue)) return "maxValue";
  if (!sameOptions(a, b)) return "optionNames";
  if (a.visible != b.visible) return "visible";
  if (a.bindable != b.bindable) return "bindable";
  if (a.signal != b.signal) return "signal";
  if (a.transient != b.transient) return "transient";
  if (a.pathRef != b.pathRef) return "pathRef";
  if (a.engineOut != b.engineOut) return "engineOut";
  if (a.readout != b.readout) return "readout";
  if (a.gate != b.gate) return "gate";
  if (a.scale != b.scale) return "scale";
  if (floatDiffers(a.bindMin, b.bindMin)) return "bindMin";
  if (floatDiffers(a.bindMax, b.bindMax)) return "bindMax";
  if (floatDiffers(a.bindThreshold, b.bindThreshold)) return "bindThreshold";
  if (a.binds != b.binds) return "binds";
  return {};
}

}  // namespace ovrak
