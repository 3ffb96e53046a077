// The normal form of slot contents and their comparison.
#include <cmath>
#include <string>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/ContentDocs.h"

namespace ovrak::schema {

namespace {

bool dropped(int mode, const std::string& name) {
  if (mode == 0)
    return name == "pluginId" || name == "generation" || name == "shared" || name == "transition" ||
           name == "fadeSec";
  if (mode == 3) return name == "pluginId" || name == "generation" || name == "shared";
  return false;
}

int childMode(int mode, const std::string& name) {
  switch (mode) {
    case 0: return name == "effects" ? 1 : 4;
    case 1: return name == "slots" ? 2 : 4;
    case 2: return 3;
    default: return 4;
  }
}

// Nearest integer, halves away from zero; false for NaN or values beyond int range.
bool roundedInt(const Json& v, long long& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return false;
  out = std::llround(d);
  return true;
}

}  // namespace

Json roundNumbers(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = roundNumbers(it.value());
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& e : value) out.push_back(roundNumbers(e));
    return out;
  }
  if (value.is_number()) return Json(static_cast<double>(static_cast<float>(value.get<double>())));
  return value;
}

Json normalContent(const Json& node, int mode) {
  Json out = Json::object();
  if (!node.is_object()) return out;
  Json props = Json::object(), children = Json::object();
  if (const auto p = node.find("props"); p != node.end() && p->is_array())
    for (const Json& e : *p) {
      if (!e.is_object()) continue;
      const std::string name = nameOf(e);
      if (name.empty() || dropped(mode, name)) continue;
      Json kept = roundNumbers(e);
      kept.erase("name");
      props[name] = std::move(kept);
    }
  if (const auto c = node.find("children"); c != node.end() && c->is_array())
    for (const Json& e : *c) {
      if (!e.is_object()) continue;
      const std::string name = nameOf(e);
      if (name.empty()) continue;
      Json child = normalContent(e, childMode(mode, name));
      if (!child.empty()) children[name] = std::move(child);
    }
  if (!props.empty()) out["props"] = std::move(props);
  if (!children.empty()) out["children"] = std::move(children);
  return out;
}

bool contentIsFilled(const Json& content) {
  if (const Json* p = propNamed(content, "plugin")) {
    const auto s = p->find("sval");
    if (s != p->end() && s->is_string() && !s->get_ref<const std::string&>().empty()) return true;
  }
  if (const Json* d = propNamed(content, "deck")) {
    long long v = 0;
    const auto f = d->find("fval");
    if (f != d->end() && roundedInt(*f, v) && v >= 0) return true;
  }
  return false;
}

bool sameContent(const Json& a, const Json& b) {
  if (!contentIsFilled(a) || !contentIsFilled(b)) return false;
  return compactText(normalContent(b, 0)) == compactText(normalContent(a, 0));
}

bool sameChild(const Json& a, const Json& b, std::string_view name) {
  const Json* ca = childNamed(a, name);
  const Json* cb = childNamed(b, name);
  return ca && cb && sameContent(*ca, *cb);
}

std::array<std::uint16_t, 16> layersMatchingLive(const Json& deckDoc, const StateTree& tree, int deck) {
  std::array<std::uint16_t, 16> out{};
  if (!deckDoc.is_object()) return out;
  const auto layers = deckDoc.find("layers");
  if (layers == deckDoc.end() || !layers->is_object()) return out;
  const auto children = layers->find("children");
  if (children == layers->end() || !children->is_array()) return out;
  for (const Json& element : *children) {
    const std::string name = nameOf(element);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Leading zeros allowed ("007"); anything past 15 is no layer.
    const std::size_t digits = name.find_first_not_of('0');
    if (digits != std::string::npos && name.size() - digits > 2) continue;
    const int l = digits == std::string::npos ? 0 : std::stoi(name.substr(digits));
    if (l > 15) continue;
    std::uint16_t v = 0;
    if (static_cast<unsigned>(deck) <= 7u) {
      const Path& p = slotPath(deck * 16 + l);
      if (tree.findNode(p)) {
        const Json live = treejson::nodeJsonAt(tree, p);
        v = static_cast<std::uint16_t>((sameChild(element, live, "mask") ? 0x100 : 0) +
                                       (sameChild(element, live, "content") ? 1 : 0));
      }
    }
    out[static_cast<std::size_t>(l)] = v;
  }
  return out;
}

}  // namespace ovrak::schema
