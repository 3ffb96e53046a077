#include "ovrak/services/ResWire.h"

#include <cctype>
#include <cstdlib>

#include "ovrak/Binds.h"
#include "ovrak/GeneratorResolver.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/services/SlotParams.h"

namespace ovrak::deck {

namespace {

const Path& resWireEnabledPath() {
  static const Path p = paths::parse("settings/resWireEnabled");
  return p;
}
const Path& resWireNamesPath() {
  static const Path p = paths::parse("settings/resWireNames");
  return p;
}

std::string resWireNormal(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Base and index of "Name.2"; index 0 without a numeric suffix.
std::pair<std::string_view, long> resWireSplit(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= name.size()) return {name, 0};
  std::size_t i = dot + 1;
  if (name[i] == '+' || name[i] == '-') ++i;
  if (i >= name.size()) return {name, 0};
  for (std::size_t j = i; j < name.size(); ++j)
    if (name[j] < '0' || name[j] > '9') return {name, 0};
  const std::string digits(name.substr(dot + 1));
  return {name.substr(0, dot), std::strtol(digits.c_str(), nullptr, 10)};
}

bool resWireNumeric(const Property& p) { return p.type == PropType::Int || p.type == PropType::Float; }

bool resWireEndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool resWireIsComponent(const StateNode& slot) {
  const Property* plugin = slot.prop(keys::plugin().key);
  return plugin && sourceKindOf(plugin->sval) == SourceKind::Component;
}

void resWireSlotWith(StateTree& tree, int g, const std::vector<std::string>& names) {
  if (g < 0 || g > 511) return;
  const StateNode* slot = tree.findNode(schema::generatorSlotPath(g));
  if (!slot || !resWireIsComponent(*slot)) return;
  const StateNode* params = slot->child(keys::params().key);
  if (!params) return;
  const int d = (g % 256) / 32;
  const PathId width = PathId::of(schema::deckKeyPath(d, keys::width()));
  const PathId height = PathId::of(schema::deckKeyPath(d, keys::height()));
  const auto found = findResolutionParams(*params, names);
  for (const auto& [name, isHeight] : found) {
    Path p = schema::generatorSlotPath(g);
    p.push_back(keys::params());
    p.push_back(Seg(keys::intern(name)));
    tree.bindAs(p, isHeight ? height : width, BindClass::Hard);
  }
}

}  // namespace

bool resWireEnabled(const StateTree& tree) {
  const Property* p = tree.findProp(resWireEnabledPath());
  return !(p && p->fval == 0.f);
}

std::vector<std::string> resWireNames(const StateTree& tree) {
  const Property* p = tree.findProp(resWireNamesPath());
  const std::string_view text = p ? std::string_view(p->sval) : schema::kResWireNames;
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    at = end + 1;
  }
  return out;
}

std::vector<std::pair<std::string, bool>> findResolutionParams(const StateNode& params,
                                                               const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, bool>> out;
  bool haveWidth = false, haveHeight = false;
  auto findSingle = [&](const std::string& name) -> const std::string* {
    for (const auto& [key, p] : params.props) {
      const std::string& prop = keys::nameOf(key);
      const auto [base, index] = resWireSplit(prop);
      if (index == 0 && resWireNumeric(p) && resWireNormal(base) == name) return &prop;
    }
    return nullptr;
  };
  for (const std::string& raw : names) {
    if (haveWidth && haveHeight) break;
    const std::string name = resWireNormal(raw);
    if (name.empty()) continue;
    int cls = 0;  // 1 width, 2 height, 0 a pair name
    if (resWireEndsWith(name, "width")) cls = 1;
    else if (resWireEndsWith(name, "height")) cls = 2;
    else if (resWireEndsWith(name, "x") || resWireEndsWith(name, "w")) cls = 1;
    else if (resWireEndsWith(name, "y") || resWireEndsWith(name, "h")) cls = 2;
    if (cls == 1 || cls == 2) {
      bool& have = cls == 1 ? haveWidth : haveHeight;
      if (have) continue;
      if (const std::string* prop = findSingle(name)) {
        out.emplace_back(*prop, cls == 2);
        have = true;
      }
      continue;
    }
    if (haveWidth || haveHeight) continue;
    for (const auto& [key, p] : params.props) {
      const auto [base, index] = resWireSplit(keys::nameOf(key));
      if (index != 1 || resWireNormal(base) != name) continue;
      const std::string b(base);
      const Property* one = params.prop(keys::intern(b + ".1"));
      const Property* two = params.prop(keys::intern(b + ".2"));
      const Property* three = params.prop(keys::intern(b + ".3"));
      if (one && two && !three && resWireNumeric(*one) && resWireNumeric(*two)) {
        out.emplace_back(b + ".1", false);
        out.emplace_back(b + ".2", true);
        haveWidth = haveHeight = true;
        break;
      }
    }
  }
  return out;
}

void wireSlot(StateTree& tree, int g) {
  if (g < 0 || g > 511 || !resWireEnabled(tree)) return;
  const StateNode* slot = tree.findNode(schema::generatorSlotPath(g));
  if (!slot || !resWireIsComponent(*slot)) return;
  resWireSlotWith(tree, g, resWireNames(tree));
}

void wireAll(StateTree& tree) {
  if (!resWireEnabled(tree)) return;
  const std::vector<std::string> names = resWireNames(tree);
  for (int g : generatorSlotIds(tree)) resWireSlotWith(tree, g, names);
}

void unwireAll(StateTree& tree) {
  for (int g : generatorSlotIds(tree)) {
    const StateNode* slot = tree.findNode(schema::generatorSlotPath(g));
    if (!slot || !resWireIsComponent(*slot)) continue;
    const StateNode* params = slot->child(keys::params().key);
    if (!params) continue;
    const int d = (g % 256) / 32;
    const PathId width = PathId::of(schema::deckKeyPath(d, keys::width()));
    const PathId height = PathId::of(schema::deckKeyPath(d, keys::height()));
    std::vector<std::pair<KeyId, BindClass>> drop;
    for (const auto& [key, p] : params->props)
      for (BindClass c : {BindClass::Hard, BindClass::Value}) {
        const PathId src = p.binds[static_cast<std::size_t>(c)];
        if (src && (src == width || src == height)) drop.emplace_back(key, c);
      }
    for (const auto& [key, c] : drop) {
      Path p = schema::generatorSlotPath(g);
      p.push_back(keys::params());
      p.push_back(Seg(key));
      tree.unbind(p, c);
    }
  }
}

void snapshotResWire(const StateTree& tree, ResWireSnapshot& snap) {
  static const Path settings{keys::settings()};
  const StateNode* n = tree.findNode(settings);
  snap.settingsVersion = n ? n->version : 0;
  snap.enabled = resWireEnabled(tree);
  const Property* names = tree.findProp(resWireNamesPath());
  snap.names = names ? names->sval : std::string();
}

void watchResWireSettings(StateTree& tree, ResWireSnapshot& snap) {
  static const Path settings{keys::settings()};
  const StateNode* n = tree.findNode(settings);
  if ((n ? n->version : 0) == snap.settingsVersion) return;
  const bool was = snap.enabled;
  const std::string oldNames = std::move(snap.names);
  snapshotResWire(tree, snap);
  if (was && !snap.enabled) unwireAll(tree);
  else if (!was && snap.enabled) wireAll(tree);
  else if (was && snap.enabled && oldNames != snap.names) wireAll(tree);
}

}  // namespace ovrak::deck
