#include "ovrak/schema/TreeUpgrades.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace ovrak::schema {

using nlohmann::json;

namespace {
json* namedIn(json& node, const char* member, std::string_view name) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(member);
  if (it == node.end() || !it->is_array()) return nullptr;
  for (json& e : *it) {
    if (!e.is_object()) continue;
    auto n = e.find("name");
    if (n != e.end() && n->is_string() && n->get_ref<const std::string&>() == name) return &e;
  }
  return nullptr;
}

json& propsArray(json& node) {
  json& props = node["props"];
  if (!props.is_array()) props = json::array();
  return props;
}

std::string indexText(int i) { return std::to_string(i); }

// Nearest integer, halves away from zero, saturated to the int range.
int roundToInt(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  return static_cast<int>(std::fmax(std::fmin(r, 2147483647.0), -2147483648.0));
}
}  // namespace

json* docRoot(json& doc) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find("root");
  return it != doc.end() && it->is_object() ? &*it : nullptr;
}

json* childNamed(json& node, std::string_view name) { return namedIn(node, "children", name); }
json* propNamed(json& node, std::string_view name) { return namedIn(node, "props", name); }

bool removeProp(json& node, std::string_view name) {
  if (!node.is_object()) return false;
  auto it = node.find("props");
  if (it == node.end() || !it->is_array()) return false;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const json& e = (*it)[i];
    if (!e.is_object()) continue;
    auto n = e.find("name");
    if (n != e.end() && n->is_string() && n->get_ref<const std::string&>() == name) {
      it->erase(i);
      return true;
    }
  }
  return false;
}

float propFloat(const json* prop, float fallback) {
  if (!prop || !prop->is_object()) return fallback;
  auto it = prop->find("fval");
  if (it == prop->end() || !it->is_number()) return fallback;
  return static_cast<float>(it->get<double>());
}

int propInt(const json* prop, int fallback) {
  if (!prop || !prop->is_object()) return fallback;
  auto it = prop->find("fval");
  if (it == prop->end() || !it->is_number()) return fallback;
  return roundToInt(static_cast<float>(it->get<double>()));
}

void putIntProp(json& node, std::string_view name, int value, int max) {
  if (json* p = propNamed(node, name)) {
    (*p)["fval"] = static_cast<double>(value);
    (*p)["max"] = static_cast<double>(max);
    return;
  }
  propsArray(node).push_back({{"name", std::string(name)},
                              {"type", "int"},
                              {"fval", static_cast<double>(value)},
                              {"min", 0.0},
                              {"max", static_cast<double>(max)},
                              {"bindable", true}});
}

void putSizeProp(json& node, std::string_view name, int value) {
  if (json* p = propNamed(node, name)) {
    (*p)["fval"] = static_cast<double>(value);
    return;
  }
  propsArray(node).push_back({{"name", std::string(name)},
                              {"type", "int"},
                              {"fval", static_cast<double>(value)},
                              {"min", 16.0},
                              {"max", 16384.0},
                              {"bindable", false}});
}

ProjectSize takeProjectSize(json& doc) {
  ProjectSize size;
  json* root = docRoot(doc);
  json* project = root ? childNamed(*root, "project") : nullptr;
  if (!project) return size;
  const json* w = propNamed(*project, "width");
  const json* h = propNamed(*project, "height");
  if (!w && !h) return size;
  size.width = roundToInt(propFloat(w, 1280.f));
  size.height = roundToInt(propFloat(h, 720.f));
  removeProp(*project, "width");
  removeProp(*project, "height");
  size.found = size.width > 0 && size.height > 0;
  return size;
}

bool rebindProjectSize(json& node, std::string_view widthPath, std::string_view heightPath) {
  if (!node.is_object()) return false;
  bool changed = false;
  if (auto props = node.find("props"); props != node.end() && props->is_array()) {
    for (json& p : *props) {
      if (!p.is_object()) continue;
      auto binds = p.find("binds");
      if (binds == p.end() || !binds->is_object()) continue;
      for (auto& [cls, source] : binds->items()) {
        (void)cls;
        if (!source.is_string()) continue;
        const std::string& text = source.get_ref<const std::string&>();
        if (text == "project/width") {
          source = std::string(widthPath);
          changed = true;
        } else if (text == "project/height") {
          source = std::string(heightPath);
          changed = true;
        }
      }
    }
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (json& c : *children)
      if (c.is_object() && rebindProjectSize(c, widthPath, heightPath)) changed = true;
  return changed;
}

bool applyProjectSize(json& doc, const ProjectSize& size) {
  json* root = docRoot(doc);
  if (!root) return false;
  bool changed = false;
  json* compositor = childNamed(*root, "compositor");
  if (json* decks = compositor ? childNamed(*compositor, "decks") : nullptr) {
    for (int i = 0; i < 8; ++i) {
      json* deck = childNamed(*decks, indexText(i));
      if (!deck) continue;
      const std::string base = "compositor/decks/" + indexText(i);
      if (rebindProjectSize(*deck, base + "/width", base + "/height")) changed = true;
      if (const json* res = propNamed(*deck, "resMode")) {
        if (propInt(res, 0) != 1 && size.found) {
          putSizeProp(*deck, "width", size.width);
          putSizeProp(*deck, "height", size.height);
        }
        removeProp(*deck, "resMode");
        changed = true;
      }
    }
  }
  if (!size.found) return changed;
  if (json* outputs = childNamed(*root, "outputs")) {
    for (int i = 0; i < 8; ++i) {
      json* output = childNamed(*outputs, indexText(i));
      json* res = output ? propNamed(*output, "resMode") : nullptr;
      if (!res) continue;
      const bool followed = propInt(res, 0) != 1;
      (*res)["options"] = json::array({"Follow deck", "Custom"});
      if (followed) {
        putSizeProp(*output, "width", size.width);  // may move the props array: res is not used after
        putSizeProp(*output, "height", size.height);
      }
      changed = true;
    }
  }
  return changed;
}

bool upgradeLibraryFilter(json& doc) {
  json* root = docRoot(doc);
  json* ui = root ? childNamed(*root, "ui") : nullptr;
  json* library = ui ? childNamed(*ui, "library") : nullptr;
  const json* tech = library ? propNamed(*library, "tech") : nullptr;
  if (!tech) return false;
  const int techValue = propInt(tech, 0);
  const int type = propInt(propNamed(*library, "type"), 0);
  int category = techValue >= 1 && techValue <= 5 ? techValue + 2 : 0;
  if (type == 3 && category == 0) category = 1;
  putIntProp(*library, "type", type == 2 ? 1 : 0, 1);
  putIntProp(*library, "category", category, 23);
  removeProp(*library, "tech");
  return true;
}

bool upgradeTempoSource(json& doc) {
  json* root = docRoot(doc);
  json* tempo = root ? childNamed(*root, "tempo") : nullptr;
  const json* link = tempo ? propNamed(*tempo, "link") : nullptr;
  if (!link) return false;
  const auto fval = link->find("fval");
  const bool on = fval != link->end() && fval->is_number() && fval->get<double>() != 0.0;
  removeProp(*tempo, "link");
  if (on && !propNamed(*tempo, "source"))
    propsArray(*tempo).push_back({{"name", "source"},
                                  {"type", "option"},
                                  {"fval", 1.0},
                                  {"options", json::array({"Internal", "Link", "MIDI"})},
                                  {"bindable", false}});
  return true;
}

}  // namespace ovrak::schema
