#include "ovrak/cards/Extras.h"

#include <algorithm>
#include <cmath>

#include "ovrak/Binds.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/Looks.h"

namespace ovrak::cards {

namespace {

using Json = nlohmann::json;

constexpr int kExtrasLookSlots = 32;

Path extrasLookPath(int slot, std::string_view key) {
  return paths::parse("led/look/" + std::to_string(slot) + "/" + std::string(key));
}

std::vector<Path> ledExtrasPaths(const StateTree& tree) {
  static const Path master = paths::parse("led/master");
  static const char* const kKeys[] = {"group", "level", "r", "g", "b", "w", "colorMode"};
  std::vector<Path> out;
  if (tree.findProp(master)) out.push_back(master);
  for (int i = 0; i < kExtrasLookSlots; ++i) {
    const Property* group = tree.findProp(extrasLookPath(i, "group"));
    if (!group || group->type != PropType::Text || group->sval.empty()) continue;
    for (const char* key : kKeys) out.push_back(extrasLookPath(i, key));
  }
  return out;
}

void ledExtrasReset(StateTree& tree) {
  for (int i = 0; i < kExtrasLookSlots; ++i) {
    const Path path = extrasLookPath(i, "group");
    const Property* group = tree.findProp(path);
    if (group && group->type == PropType::Text) tree.setText(path, "");
  }
}

bool extrasFollows(const StateTree& tree, const ExtrasProvider& provider, int deck) {
  const Property* follow = tree.findProp(provider.follow);
  return follow && deck >= 0 && std::lround(follow->fval) == deck;
}

float extrasNumber(const Json& entry) {
  const auto f = entry.find("fval");
  return f != entry.end() && f->is_number() ? f->get<float>() : 0.f;
}

std::string extrasSval(const Json& entry) {
  const auto s = entry.find("sval");
  return s != entry.end() && s->is_string() ? s->get<std::string>() : std::string();
}

}  // namespace

const std::vector<ExtrasProvider>& extrasProviders() {
  static const std::vector<ExtrasProvider> table{
      {"led", paths::parse("led/cardDeck"), ledExtrasPaths, ledExtrasReset}};
  return table;
}

bool extrasFollowDeck(const StateTree& tree, int deck) {
  return std::any_of(extrasProviders().begin(), extrasProviders().end(),
                     [&](const ExtrasProvider& p) { return extrasFollows(tree, p, deck); });
}

Json extrasPropJson(const Property& prop) {
  Json j = treejson::writeProp(prop);
  for (const char* key : {"min", "max", "options", "visible", "bindable", "signal", "scale"}) j.erase(key);
  return j;
}

Json captureExtras(const StateTree& tree, int deck) {
  Json out = Json::object();
  for (const ExtrasProvider& p : extrasProviders()) {
    if (!extrasFollows(tree, p, deck)) continue;
    Json group = Json::object();
    for (const Path& path : p.paths(tree))
      if (const Property* prop = tree.findProp(path)) group[paths::toText(path)] = extrasPropJson(*prop);
    out[p.name] = std::move(group);
  }
  return out;
}

void applyPropJson(StateTree& tree, PathView path, const Json& json) {
  Property* prop = tree.findProp(path);
  if (!prop || !json.is_object() || path.empty()) return;
  const Property read = treejson::readProp(json);
  if (prop->type == PropType::Text) {
    if (prop->sval != read.sval) tree.setText(path, read.sval);
  } else if (!(prop->fval == read.fval)) {
    tree.setFloat(path, read.fval);
  }
  prop = tree.findProp(path);
  bool bindsChanged = false;
  for (int c = 0; c < kBindSlots; ++c) {
    // Controller bindings belong to the rig, not to the look.
    if (c == static_cast<int>(BindClass::Midi) || c == static_cast<int>(BindClass::Osc) ||
        c == static_cast<int>(BindClass::ArtNet))
      continue;
    const auto slot = static_cast<std::size_t>(c);
    if (prop->binds[slot] == read.binds[slot]) continue;
    prop->binds[slot] = read.binds[slot];
    bindsChanged = true;
  }
  if (!(prop->bindMin == read.bindMin) || !(prop->bindMax == read.bindMax) ||
      !(prop->bindThreshold == read.bindThreshold)) {
    prop->bindMin = read.bindMin;
    prop->bindMax = read.bindMax;
    prop->bindThreshold = read.bindThreshold;
    bindsChanged = true;
  }
  if (bindsChanged) tree.touch(path.first(path.size() - 1));
}

bool applyExtras(StateTree& tree, int deck, const Json& extras) {
  bool applied = false;
  for (const ExtrasProvider& p : extrasProviders()) {
    if (!extrasFollows(tree, p, deck) || !extras.is_object()) continue;
    const auto group = extras.find(p.name);
    if (group == extras.end()) continue;
    p.reset(tree);
    applied = true;
    if (!group->is_object()) continue;
    // nlohmann keeps members in ascending key order.
    for (const auto& [text, prop] : group->items()) applyPropJson(tree, paths::parse(text), prop);
  }
  return applied;
}

ExtrasBlend beginExtrasBlend(const StateTree& tree, int deck, std::int32_t cardId, const Json& extras) {
  ExtrasBlend blend;
  blend.cardId = cardId;
  blend.from = captureExtras(tree, deck);
  blend.to = Json::object();
  for (const auto& [name, group] : blend.from.items())
    if (extras.is_object() && extras.contains(name)) blend.to[name] = memberOrEmpty(extras, name);
  blend.active = !blend.to.empty();
  return blend;
}

void fadeExtras(StateTree& tree, const ExtrasBlend& blend, float position) {
  if (!blend.active || !blend.to.is_object()) return;
  const float t = std::clamp(position, 0.f, 1.f);
  for (const auto& [name, to] : blend.to.items()) {
    const Json& fromGroup = memberOrEmpty(blend.from, name);
    if (!to.is_object()) continue;
    for (const auto& [text, entry] : to.items()) {
      if (!entry.is_object() || entry.value("type", Json()) != "float") continue;
      const Json& from = memberOrEmpty(fromGroup, text);
      if (from.empty() || !textsMatchUnder(fromGroup, to, parentPrefix(text))) continue;
      const float a = extrasNumber(from);
      const float v = (extrasNumber(entry) - a) * t + a;
      const Path path = paths::parse(text);
      if (const Property* prop = tree.findProp(path); prop && !(prop->fval == v)) tree.setFloat(path, v);
    }
  }
}

bool textsMatchUnder(const Json& a, const Json& b, std::string_view prefix) {
  for (const Json* group : {&a, &b}) {
    if (!group->is_object()) continue;
    for (const auto& [text, entry] : group->items()) {
      if (!std::string_view(text).starts_with(prefix) || text.find('/', prefix.size()) != std::string::npos) continue;
      if (!entry.is_object() || entry.value("type", Json()) != "text") continue;
      if (extrasSval(memberOrEmpty(a, text)) != extrasSval(memberOrEmpty(b, text))) return false;
    }
  }
  return true;
}

std::string parentPrefix(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

Json extrasOf(const Json& content) {
  const Json& e = memberOrEmpty(content, "extras");
  return e.is_object() ? e : Json::object();
}

std::string extrasText(const Json& extras) {
  return extras.is_object() && !extras.empty() ? schema::compactText(extras) : std::string();
}

Json withExtras(const Json& content, const Json& extras) {
  if (!content.is_object()) return content;
  Json out = content;
  if (extras.is_object() && !extras.empty())
    out["extras"] = extras;
  else
    out.erase("extras");
  return out;
}

Json parseOrNull(std::string_view text) {
  if (text.empty()) return Json::object();
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  // Copying a document recurses once per level; a stored text may nest deeper than the stack.
  return j.is_object() && schema::withinDepth(j, schema::kMaxLookDepth) ? j : Json::object();
}

}  // namespace ovrak::cards
