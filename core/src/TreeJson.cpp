#include "ovrak/TreeJson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include "ovrak/Binds.h"
#include "ovrak/PathAlias.h"

namespace ovrak::treejson {
namespace {

// ---- typed member access: never throws, other JSON types read as missing ----

const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

void readNumber(const Json& obj, const char* key, float& out) {
  const Json* v = member(obj, key);
  if (!v) return;
  if (v->is_number_unsigned()) {
    out = float(v->get<std::uint64_t>());
  } else if (v->is_number_integer()) {
    out = float(v->get<std::int64_t>());
  } else if (v->is_number_float()) {
    const double d = v->get<double>();
    if (std::isfinite(d) && std::fabs(d) <= double(FLT_MAX)) out = float(d);
  }
}

void readBool(const Json& obj, const char* key, bool& out) {
  const Json* v = member(obj, key);
  if (v && v->is_boolean()) out = v->get<bool>();
}

const std::string* readString(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

KeyId readName(const Json& obj) {
  const std::string* n = readString(obj, "name");
  return keys::intern(n ? std::string_view(*n) : std::string_view());
}

const Json::array_t* readArray(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && v->is_array() ? &v->get_ref<const Json::array_t&>() : nullptr;
}

inline bool differs(float a, float def) { return !(a == def); }  // a NaN differs from everything

inline bool writtenClass(int c) { return c < 2 || c > 4; }  // MIDI, OSC and Art-Net stay out of documents

std::string aliased(const std::string& text) {
  if (auto r = paths::applyAlias(text)) return std::move(*r);
  return text;
}

BindClass classOfMember(const std::string& name, PathId source) {
  static constexpr const char* fixed[] = {"Value", "Rhythm", "MIDI", "OSC", "Art-Net", "Hard"};
  if (name.empty() || name == "Bind") return bindclasses::forPath(source);
  for (int i = 0; i < 6; ++i)
    if (name == fixed[i]) return static_cast<BindClass>(i);
  return bindclasses::registerEntity(name);
}

StateNode readNodeAt(const Json& value, int depth) {
  StateNode node;
  if (!value.is_object()) return node;
  if (const auto* props = readArray(value, "props")) {
    for (const Json& e : *props) {
      if (!e.is_object()) continue;
      Property p = readProp(e);
      node.props.emplace_back(readName(e), std::move(p));
    }
  }
  if (depth >= kMaxReadDepth) return node;
  if (const auto* children = readArray(value, "children")) {
    for (const Json& e : *children) {
      if (!e.is_object()) continue;
      StateNode c = readNodeAt(e, depth + 1);
      node.children.emplace_back(readName(e), std::move(c));
    }
  }
  return node;
}

bool mergeNodeAt(StateNode& node, const Json& value, std::uint64_t v, int depth) {
  bool own = false;
  bool below = false;
  if (const auto* props = readArray(value, "props")) {
    for (const Json& e : *props) {
      if (!e.is_object()) continue;
      const KeyId key = readName(e);
      Property read = readProp(e);
      Property* existing = node.prop(key);
      if (!existing) {
        node.props.emplace_back(key, std::move(read));
        own = true;
      } else if (existing->transient) {
        if (existing->bindable && existing->type == PropType::Trigger && read.type == PropType::Trigger) {
          existing->binds = read.binds;
          existing->bindThreshold = read.bindThreshold;
          own = true;
        }
      } else {
        if (!member(e, "scale")) read.scale = existing->scale;
        if (existing->optionNames && !existing->optionNames->empty()) read.optionNames = existing->optionNames;
        *existing = std::move(read);
        own = true;
      }
    }
  }
  if (depth < kMaxReadDepth) {
    if (const auto* children = readArray(value, "children")) {
      for (const Json& e : *children) {
        if (!e.is_object()) continue;
        const KeyId key = readName(e);
        StateNode* child = node.child(key);
        const bool appended = !child;
        if (appended) {
          child = &node.addChild(key);
          own = true;
        }
        if (mergeNodeAt(*child, e, v, depth + 1)) below = true;
        if (appended) {
          child->version = v;
          child->ownVersion = v;
        }
      }
    }
  }
  if (own || below) {
    node.version = v;
    node.syncStamp = kSyncAgain;
    if (own) node.ownVersion = v;
  }
  return own || below;
}

// First child with `key`, appended empty when missing.
StateNode& childOrAppend(StateNode& parent, KeyId key) {
  if (StateNode* c = parent.child(key)) return *c;
  return parent.addChild(key);
}

Json document(const StateTree& tree, const StateNode& root) {
  Json doc = Json::object();
  doc["version"] = tree.version;
  doc["root"] = writeNode(root);
  return doc;
}

}  // namespace

std::string_view propTypeName(PropType type) {
  switch (type) {
    case PropType::Int: return "int";
    case PropType::Bool: return "bool";
    case PropType::Option: return "option";
    case PropType::Text: return "text";
    case PropType::Trigger: return "trigger";
    default: return "float";
  }
}

std::string_view scaleName(std::int32_t scale) { return scale == 1 ? "log" : "linear"; }

// ---- properties ----

Json writeProp(const Property& p) {
  Json j = Json::object();
  j["type"] = propTypeName(p.type);
  if (p.type == PropType::Text) {
    if (!p.sval.empty()) j["sval"] = p.sval;
  } else if (!p.transient) {
    j["fval"] = double(p.fval);
  }
  if (differs(p.minValue, 0.f)) j["min"] = double(p.minValue);
  if (differs(p.maxValue, 1.f)) j["max"] = double(p.maxValue);
  if (p.optionNames && !p.optionNames->empty()) j["options"] = *p.optionNames;
  if (!p.visible) j["visible"] = false;
  if (!p.bindable) j["bindable"] = false;
  if (p.signal) j["signal"] = true;
  if (p.scale != 0) j["scale"] = scaleName(p.scale);
  if (differs(p.bindMin, 0.f)) j["bindMin"] = double(p.bindMin);
  if (differs(p.bindMax, 1.f)) j["bindMax"] = double(p.bindMax);
  if (differs(p.bindThreshold, 0.5f)) j["bindThreshold"] = double(p.bindThreshold);
  Json binds = Json::object();
  for (int c = 0; c < kBindSlots; ++c)
    if (p.binds[c] && writtenClass(c)) binds[bindclasses::name(static_cast<BindClass>(c))] = PathId::text(p.binds[c]);
  if (!binds.empty()) j["binds"] = std::move(binds);
  return j;
}

Property readProp(const Json& j) {
  Property p;
  if (!j.is_object()) return p;
  if (const std::string* t = readString(j, "type")) {
    for (PropType type : {PropType::Int, PropType::Bool, PropType::Option, PropType::Text, PropType::Trigger})
      if (*t == propTypeName(type)) p.type = type;
  }
  if (const std::string* s = readString(j, "sval")) {
    p.sval = *s;
    if (p.type == PropType::Text && !p.sval.empty()) p.sval = aliased(p.sval);
  }
  readNumber(j, "fval", p.fval);
  readNumber(j, "min", p.minValue);
  readNumber(j, "max", p.maxValue);
  if (const auto* opts = readArray(j, "options"); opts && !opts->empty()) {
    auto names = std::make_shared<std::vector<std::string>>();
    for (const Json& e : *opts)
      if (e.is_string()) names->push_back(e.get_ref<const std::string&>());
    p.optionNames = std::move(names);
  }
  readBool(j, "visible", p.visible);
  readBool(j, "bindable", p.bindable);
  readBool(j, "signal", p.signal);
  if (const std::string* s = readString(j, "scale")) p.scale = *s == "log" ? 1 : 0;
  readNumber(j, "bindMin", p.bindMin);
  readNumber(j, "bindMax", p.bindMax);
  readNumber(j, "bindThreshold", p.bindThreshold);
  if (const Json* binds = member(j, "binds"); binds && binds->is_object()) {
    for (const auto& [name, value] : binds->items()) {
      if (!value.is_string()) continue;
      const std::string text = aliased(value.get_ref<const std::string&>());
      if (std::count(text.begin(), text.end(), '/') >= kMaxBindPathPieces) continue;
      const PathId source = PathId::fromText(text);
      const BindClass c = classOfMember(name, source);
      p.binds[static_cast<int>(c)] = source;
    }
  }
  return p;
}

// ---- nodes ----

Json writeNode(const StateNode& node) {
  Json out;
  Json props = Json::array();
  for (const auto& [key, p] : node.props) {
    if (p.transient) {
      bool keep = false;
      if (p.bindable && p.type == PropType::Trigger)
        for (int c = 0; c < kBindSlots && !keep; ++c) keep = p.binds[c] && writtenClass(c);
      if (!keep) continue;
    }
    Json pj = writeProp(p);
    pj["name"] = keys::nameOf(key);
    props.push_back(std::move(pj));
  }
  Json children = Json::array();
  for (const auto& [key, c] : node.children) {
    Json cj = writeNode(c);
    cj["name"] = keys::nameOf(key);  // turns a null child into an object
    children.push_back(std::move(cj));
  }
  if (!props.empty()) out["props"] = std::move(props);
  if (!children.empty()) out["children"] = std::move(children);
  return out;
}

StateNode readNode(const Json& value) { return readNodeAt(value, 0); }

bool mergeNode(StateNode& node, const Json& value, std::uint64_t v) { return mergeNodeAt(node, value, v, 0); }

// ---- whole trees ----

Json toJson(const StateTree& tree) { return document(tree, tree.root); }

Json toJsonExcept(const StateTree& tree, const std::vector<Path>& removed) {
  StateNode copy = tree.root;
  for (const Path& p : removed) copy.removeKey(p);
  return document(tree, copy);
}

Json toJsonFiltered(const StateTree& tree, const std::vector<Path>& include, const std::vector<Path>& exclude) {
  StateNode result;
  for (const Path& path : include) {
    if (path.empty()) continue;
    const PathView parentPath = PathView(path).first(path.size() - 1);
    const KeyId key = path.back().key;
    const StateNode* parent = tree.findNode(parentPath);
    if (!parent) continue;
    const StateNode* child = parent->child(key);
    const Property* prop = child ? nullptr : parent->prop(key);
    if (!child && !prop) continue;
    StateNode* dst = &result;
    for (Seg s : parentPath) dst = &childOrAppend(*dst, s.key);
    if (child) {
      childOrAppend(*dst, key) = *child;
    } else {
      Property* existing = dst->prop(key);
      if (!existing) existing = &dst->props.emplace_back(key, Property(prop->type)).second;
      *existing = *prop;
    }
  }
  for (const Path& p : exclude) result.removeKey(p);
  return document(tree, result);
}

StateTree fromJson(const Json& doc) {
  StateTree tree;
  if (!doc.is_object()) return tree;
  if (const Json* v = member(doc, "version"); v && v->is_number_unsigned()) tree.version = v->get<std::uint64_t>();
  if (const Json* r = member(doc, "root")) tree.root = readNode(*r);
  return tree;
}

void mergeJson(StateTree& tree, const Json& doc) {
  const std::uint64_t v = ++tree.version;
  if (const Json* r = member(doc, "root")) mergeNode(tree.root, *r, v);
  if (tree.listSchemas) tree.reconcileLists({});
}

Json nodeJsonAt(const StateTree& tree, PathView path) {
  const StateNode* n = tree.findNode(path);
  if (!n) return Json::object();
  return writeNode(*n);
}

void replaceNode(StateTree& tree, PathView path, const Json& value) {
  StateNode read = readNode(value);
  StateNode& n = tree.ensureNode(path);
  n = std::move(read);
  const std::uint64_t v = ++tree.version;
  tree.markPath(path, v);
  StateTree::markSubtree(n, v, tree.markNew);
  if (tree.listSchemas) tree.reconcileLists(path);
}

}  // namespace ovrak::treejson

namespace ovrak {

void StateTree::importSubtree(const StateTree& other, PathView path) {
  if (path.empty()) return;
  const PathView parentPath = path.first(path.size() - 1);
  const KeyId key = path.back().key;

  const StateNode* srcParent = other.findNode(parentPath);
  const StateNode* srcChild = srcParent ? srcParent->child(key) : nullptr;
  const Property* srcProp = srcParent && !srcChild ? srcParent->prop(key) : nullptr;
  if (srcChild || srcProp) {
    // Copy first: `other` may be this tree.
    std::optional<StateNode> childCopy;
    std::optional<Property> propCopy;
    if (srcChild)
      childCopy.emplace(*srcChild);
    else
      propCopy.emplace(*srcProp);

    StateNode* parent = &root;
    bool appended = false;
    for (Seg s : parentPath) {
      StateNode* c = parent->child(s.key);
      if (!c) {
        c = &parent->addChild(s.key);
        ++version;
        appended = true;
      }
      parent = c;
    }
    if (appended) markAlong(parentPath, version);
    const std::uint64_t v = ++version;
    if (childCopy) {
      StateNode* dst = parent->child(key);
      if (!dst) dst = &parent->addChild(key);
      *dst = std::move(*childCopy);
      markSubtree(*dst, v, markNew);
    } else {
      Property* dst = parent->prop(key);
      if (!dst) dst = &parent->addProp(key, propCopy->type);
      *dst = std::move(*propCopy);
    }
    if (StateNode* p = markAlong(parentPath, v)) p->ownVersion = v;
    if (childCopy && listSchemas) reconcileLists(path);
    return;
  }

  StateNode* parent = findNode(parentPath);
  if (!parent || (!parent->child(key) && !parent->prop(key))) return;
  parent->removeKey(path.last(1));
  const std::uint64_t v = ++version;
  markAlong(parentPath, v);
  parent->ownVersion = v;
  markSubtreeVersion(*parent, v);
  if (listSchemas) reconcileLists(parentPath);
}

}  // namespace ovrak
