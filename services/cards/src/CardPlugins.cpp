// Plug-in references in cards: an iterative walk (a stored look may nest
// deeper than the stack allows), and the two hooks over every deck's cards.
#include "ovrak/cards/CardPlugins.h"

#include <algorithm>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/Looks.h"

namespace ovrak::cards {

namespace {

using Json = nlohmann::json;

bool pluginsCounted(const Json& value, bool allKinds) {
  return isTextParamNamed(value, "plugin") ||
         (allKinds && (isTextParamNamed(value, "paramsFor") || isTextParamNamed(value, "pluginId")));
}

// Depth first in document order (object members in key order); `at` is
// called on every object before its members.
template <class JsonRef, class At>
void pluginsWalk(JsonRef& root, At&& at) {
  std::vector<JsonRef*> open{&root};
  while (!open.empty()) {
    JsonRef* v = open.back();
    open.pop_back();
    if (v->is_object()) at(*v);
    if (!v->is_structured()) continue;
    const std::size_t mark = open.size();
    for (auto& child : *v)
      if (child.is_structured()) open.push_back(&child);
    std::reverse(open.begin() + static_cast<std::ptrdiff_t>(mark), open.end());
  }
}

std::uint64_t gPluginParses = 0;

nlohmann::json pluginsParse(const std::string& state) {
  ++gPluginParses;
  return Json::parse(state, nullptr, false);
}

// A state worth parsing: longer than 7 characters and naming "plugin".
bool pluginsMayName(const std::string& state) {
  return state.size() > 7 && state.find("\"plugin\"") != std::string::npos;
}

}  // namespace

bool isTextParamNamed(const Json& value, std::string_view name) {
  if (!value.is_object()) return false;
  const auto n = value.find("name");
  const auto s = value.find("sval");
  return n != value.end() && n->is_string() && n->get_ref<const std::string&>() == name && s != value.end() &&
         s->is_string();
}

void pluginParams(const Json& value, const std::function<void(const std::string&)>& visit, bool allKinds) {
  pluginsWalk(value, [&](const Json& o) {
    if (!pluginsCounted(o, allKinds)) return;
    const std::string& v = o.find("sval")->get_ref<const std::string&>();
    if (!v.empty() && visit) visit(v);
  });
}

void retargetPluginParams(Json& value, const PluginRetargets& pairs, int& changed, bool allKinds) {
  pluginsWalk(value, [&](Json& o) {
    if (!pluginsCounted(o, allKinds)) return;
    const bool clip = isTextParamNamed(o, "pluginId");
    std::string& v = o.find("sval")->get_ref<std::string&>();
    for (const auto& [from, to] : pairs) {
      if (from.empty()) continue;
      if (v == (clip ? "video:" + from : from)) {
        v = clip ? "video:" + to : to;
        ++changed;
        break;
      }
    }
  });
}

void generatorKeys(const Json& doc, std::vector<std::string>& identities, bool& referencesDeck) {
  pluginsWalk(doc, [&](const Json& o) {
    const auto name = o.find("name");
    if (name == o.end() || !name->is_string()) return;
    const std::string& n = name->get_ref<const std::string&>();
    if (n == "plugin") {
      const auto s = o.find("sval");
      if (s == o.end() || !s->is_string()) return;
      const std::string& id = s->get_ref<const std::string&>();
      if (!id.empty() && std::find(identities.begin(), identities.end(), id) == identities.end())
        identities.push_back(id);
    } else if (n == "deck") {
      const auto type = o.find("type");
      const auto value = o.find("fval");
      if (type != o.end() && type->is_string() && type->get_ref<const std::string&>() == "int" &&
          value != o.end() && value->is_number() && value->get<double>() >= 0.0)
        referencesDeck = true;
    }
  });
}

void visitCardPlugins(const StateTree& tree, const std::function<void(const std::string&)>& visit) {
  static const KeyId stateKey = keys::intern("state");
  for (int d = 0; d < 8; ++d) {
    const StateNode* list = tree.findNode(schema::cardsListPath(d));
    if (!list) continue;
    for (const auto& [key, card] : list->children) {
      const Property* state = card.prop(stateKey);
      if (!state || !pluginsMayName(state->sval)) continue;
      const Json doc = pluginsParse(state->sval);
      if (!doc.is_discarded()) pluginParams(doc, visit, false);
    }
  }
}

std::uint64_t cardPluginParses() { return gPluginParses; }

int retargetCardPlugins(StateTree& tree, const PluginRetargets& pairs) {
  if (pairs.empty()) return 0;
  static const KeyId stateKey = keys::intern("state");
  int cards = 0;
  for (int d = 0; d < 8; ++d) {
    const StateNode* list = tree.findNode(schema::cardsListPath(d));
    if (!list) continue;
    for (std::size_t i = 0; i < list->children.size(); ++i) {
      const Path path = paths::withSeg(paths::withSeg(schema::cardsListPath(d), Seg(keys::index(static_cast<int>(i)))), Seg(stateKey));
      const Property* state = tree.findProp(path);
      if (!state || !pluginsMayName(state->sval)) continue;
      Json doc = pluginsParse(state->sval);
      if (doc.is_discarded() || !schema::withinDepth(doc, schema::kMaxLookDepth)) continue;
      int changed = 0;
      retargetPluginParams(doc, pairs, changed, true);
      if (changed == 0) continue;
      tree.setText(path, contentText(doc));
      ++cards;
    }
  }
  return cards;
}

}  // namespace ovrak::cards
