#include "ovrak/TreeJson.h"

#include <algorithm>
#include <array>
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

const Json::array_t* readArray(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && v->is_array() ? &v->get_ref<const Json::array_t&>() : nullptr;
}

inline bool differs(float a, float def) { return !(a == def); }  // a NaN differs from everything

inline bool writtenClass(int c) { return c < 2 || c > 4; }  // MIDI, OSC and Art-Net stay out of documents

BindClass classOfMember(const std::string& name, PathId source) {
  static constexpr const char* fixed[] = {"Value", "Rhythm", "MIDI", "OSC", "Art-Net", "Hard"};
  if (name.empty() || name == "Bind") return bindclasses::forPath(source);
  for (int i = 0; i < 6; ++i)
    if (name == fixed[i]) return static_cast<BindClass>(i);
  return bindclasses::registerEntity(name);
}

// What one read shares: the option lists read last, so that the many
// properties with one list share it as in the declared tree.
class ReadShare {
 public:
  // The same for names already gathered (the streaming reader).
  std::shared_ptr<std::vector<std::string>> options(std::vector<std::string>&& names) {
    for (const auto& known : recent_)
      if (known && *known == names) return known;
    auto made = std::make_shared<std::vector<std::string>>(std::move(names));
    recent_[next_] = made;
    next_ = (next_ + 1) % recent_.size();
    return made;
  }

  std::shared_ptr<std::vector<std::string>> options(const Json::array_t& list) {
    for (const auto& known : recent_)
      if (known && sameStrings(*known, list)) return known;
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(list.size());
    for (const Json& e : list)
      if (e.is_string()) names->push_back(e.get_ref<const std::string&>());
    recent_[next_] = names;
    next_ = (next_ + 1) % recent_.size();
    return names;
  }

 private:
  static bool sameStrings(const std::vector<std::string>& names, const Json::array_t& list) {
    std::size_t i = 0;
    for (const Json& e : list) {
      if (!e.is_string()) continue;
      if (i == names.size() || names[i] != e.get_ref<const std::string&>()) return false;
      ++i;
    }
    return i == names.size();
  }

  std::array<std::shared_ptr<std::vector<std::string>>, 8> recent_;
  std::size_t next_ = 0;
};

void readFloatValue(const Json& v, float& out) {
  if (v.is_number_unsigned()) {
    out = float(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = float(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) <= double(FLT_MAX)) out = float(d);
  }
}

void readBoolValue(const Json& v, bool& out) {
  if (v.is_boolean()) out = v.get<bool>();
}

void readBinds(const Json& binds, Property& p) {
  if (!binds.is_object()) return;
  for (const auto& [name, value] : binds.get_ref<const Json::object_t&>()) {
    if (!value.is_string()) continue;
    const std::string& raw = value.get_ref<const std::string&>();
    const std::optional<std::string> alias = paths::applyAlias(raw);
    const std::string& text = alias ? *alias : raw;
    if (std::count(text.begin(), text.end(), '/') >= kMaxBindPathPieces) continue;
    const PathId source = PathId::fromText(text);
    const BindClass c = classOfMember(name, source);
    p.binds[static_cast<int>(c)] = source;
  }
}

// One pass over the members, in their (byte) order. `name` receives the
// "name" member's key, the empty key without one; `hasScale` whether a
// "scale" member is there.
Property readPropWith(const Json& j, ReadShare& share, KeyId* name, bool* hasScale) {
  Property p;
  if (name) *name = keys::intern(std::string_view());
  if (!j.is_object()) return p;
  const std::string* sval = nullptr;
  for (const auto& [k, v] : j.get_ref<const Json::object_t&>()) {
    if (k.empty()) continue;
    switch (k[0]) {
      case 'b':
        if (k == "bindMax") readFloatValue(v, p.bindMax);
        else if (k == "bindMin") readFloatValue(v, p.bindMin);
        else if (k == "bindThreshold") readFloatValue(v, p.bindThreshold);
        else if (k == "bindable") readBoolValue(v, p.bindable);
        else if (k == "binds") readBinds(v, p);
        break;
      case 'f':
        if (k == "fval") readFloatValue(v, p.fval);
        break;
      case 'm':
        if (k == "max") readFloatValue(v, p.maxValue);
        else if (k == "min") readFloatValue(v, p.minValue);
        break;
      case 'n':
        if (name && k == "name" && v.is_string()) *name = keys::intern(v.get_ref<const std::string&>());
        break;
      case 'o':
        if (k == "options" && v.is_array() && !v.empty()) p.optionNames = share.options(v.get_ref<const Json::array_t&>());
        break;
      case 's':
        if (k == "scale") {
          if (hasScale) *hasScale = true;
          if (v.is_string()) p.scale = v.get_ref<const std::string&>() == "log" ? 1 : 0;
        } else if (k == "signal") {
          readBoolValue(v, p.signal);
        } else if (k == "sval" && v.is_string()) {
          sval = &v.get_ref<const std::string&>();
        }
        break;
      case 't':
        if (k == "type" && v.is_string()) {
          const std::string& t = v.get_ref<const std::string&>();
          for (PropType type : {PropType::Int, PropType::Bool, PropType::Option, PropType::Text, PropType::Trigger})
            if (t == propTypeName(type)) p.type = type;
        }
        break;
      case 'v':
        if (k == "visible") readBoolValue(v, p.visible);
        break;
      default:
        break;
    }
  }
  if (sval) {
    std::optional<std::string> alias;
    if (p.type == PropType::Text && !sval->empty()) alias = paths::applyAlias(*sval);
    p.sval = alias ? std::move(*alias) : *sval;
  }
  return p;
}

// The "children" and "props" arrays of a node object, and its name.
struct NodeMembers {
  const Json::array_t* children = nullptr;
  const Json::array_t* props = nullptr;
  KeyId name = 0;
};

NodeMembers nodeMembers(const Json& value) {
  NodeMembers m;
  m.name = keys::intern(std::string_view());
  if (!value.is_object()) return m;
  for (const auto& [k, v] : value.get_ref<const Json::object_t&>()) {
    if (k == "children") {
      if (v.is_array()) m.children = &v.get_ref<const Json::array_t&>();
    } else if (k == "name") {
      if (v.is_string()) m.name = keys::intern(v.get_ref<const std::string&>());
    } else if (k == "props") {
      if (v.is_array()) m.props = &v.get_ref<const Json::array_t&>();
    }
  }
  return m;
}

void readNodeAt(StateNode& node, const NodeMembers& m, int depth, ReadShare& share) {
  if (m.props) {
    node.props.reserve(m.props->size());
    for (const Json& e : *m.props) {
      if (!e.is_object()) continue;
      auto& entry = node.props.emplace_back();
      entry.second = readPropWith(e, share, &entry.first, nullptr);
    }
  }
  if (depth >= kMaxReadDepth || !m.children) return;
  node.children.reserve(m.children->size());
  for (const Json& e : *m.children) {
    if (!e.is_object()) continue;
    const NodeMembers cm = nodeMembers(e);
    auto& entry = node.children.emplace_back();
    entry.first = cm.name;
    readNodeAt(entry.second, cm, depth + 1, share);
  }
}

bool mergeNodeAt(StateNode& node, const NodeMembers& m, std::uint64_t v, int depth, ReadShare& share) {
  bool own = false;
  bool below = false;
  if (m.props) {
    for (const Json& e : *m.props) {
      if (!e.is_object()) continue;
      KeyId key = 0;
      bool hasScale = false;
      Property read = readPropWith(e, share, &key, &hasScale);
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
        if (!hasScale) read.scale = existing->scale;
        if (existing->optionNames && !existing->optionNames->empty()) read.optionNames = existing->optionNames;
        *existing = std::move(read);
        own = true;
      }
    }
  }
  if (depth < kMaxReadDepth && m.children) {
    for (const Json& e : *m.children) {
      if (!e.is_object()) continue;
      const NodeMembers cm = nodeMembers(e);
      StateNode* child = node.child(cm.name);
      const bool appended = !child;
      if (appended) {
        child = &node.addChild(cm.name);
        own = true;
      }
      if (mergeNodeAt(*child, cm, v, depth + 1, share)) below = true;
      if (appended) {
        child->version = v;
        child->ownVersion = v;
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

// ---- the streaming reader: the text straight into a tree ----

// Reads what fromJson reads from the parsed document, event by event, with
// no document in between. A member seen twice counts as its last value, as
// in the document; bind members apply in key order, as the document's map
// holds them. Values of another type than expected are skipped whole.
class TreeSax {
 public:
  using string_t = Json::string_t;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using binary_t = Json::binary_t;

  explicit TreeSax(StateTree& tree) : tree_(tree), emptyKey_(keys::intern(std::string_view())) {}

  bool isObject() const { return sawObject_; }

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool b) {
    Scalar v;
    v.type = Scalar::Bool;
    v.b = b;
    return scalar(v);
  }
  bool number_integer(number_integer_t i) {
    Scalar v;
    v.type = Scalar::Int;
    v.i = i;
    return scalar(v);
  }
  bool number_unsigned(number_unsigned_t u) {
    Scalar v;
    v.type = Scalar::Uint;
    v.u = u;
    return scalar(v);
  }
  bool number_float(number_float_t d, const string_t&) {
    Scalar v;
    v.type = Scalar::Float;
    v.d = d;
    return scalar(v);
  }
  bool string(string_t& text) {
    Scalar v;
    v.type = Scalar::String;
    v.s = &text;
    return scalar(v);
  }
  bool binary(binary_t&) { return scalar(Scalar{}); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    Frame& f = top();
    f.member = Member::Other;
    switch (f.kind) {
      case Kind::Doc:
        if (k == "root") f.member = Member::Root;
        else if (k == "version") f.member = Member::Version;
        if (f.member == Member::Root) tree_.root = StateNode{};
        else if (f.member == Member::Version) tree_.version = 0;
        break;
      case Kind::Node:
        if (k == "children") {
          f.member = Member::Children;
          f.node->children.clear();
        } else if (k == "props") {
          f.member = Member::Props;
          f.node->props.clear();
        } else if (k == "name") {
          f.member = Member::Name;
          if (f.entry) f.entry->first = emptyKey_;
        }
        break;
      case Kind::Prop:
        propKey(f, k);
        break;
      case Kind::Binds:
        bindKey(k);
        break;
      default:
        break;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Kind : std::uint8_t { Doc, Node, Children, Props, Prop, Binds, Options, Skip };
  enum class Member : std::uint8_t {
    Other, Root, Version, Children, Props, Name,
    Fval, Min, Max, BindMin, BindMax, BindThreshold, Bindable, Visible, Signal, Scale, Sval, Type, Options, Binds,
  };

  struct Scalar {
    enum Type : std::uint8_t { Null, Bool, Int, Uint, Float, String } type = Null;
    bool b = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0.0;
    std::string* s = nullptr;
  };

  struct Frame {
    Kind kind = Kind::Skip;
    Member member = Member::Other;
    int depth = 0;  // a node's depth below the root; a skipped value's open containers
    StateNode* node = nullptr;
    std::pair<KeyId, StateNode>* entry = nullptr;  // the node's entry in its parent, null for the root
    std::pair<KeyId, Property>* prop = nullptr;
  };

  // A prop's members that take effect when it closes.
  struct PropExtra {
    bool hasSval = false;
    std::string sval;
    std::vector<std::pair<std::string, std::optional<std::string>>> binds;
    std::vector<std::string> options;
    std::size_t optionCount = 0;  // elements of any type: a list of none is no list
    bool hasOptions = false;
  };

  Frame& top() { return stack_.back(); }

  void push(Kind kind) {
    Frame f;
    f.kind = kind;
    stack_.push_back(f);
  }

  void skipValue(bool opens) {
    if (!opens) return;
    Frame f;
    f.kind = Kind::Skip;
    f.depth = 1;
    stack_.push_back(f);
  }

  static void readNumber(const Scalar& v, float& out) {
    if (v.type == Scalar::Uint) {
      out = float(v.u);
    } else if (v.type == Scalar::Int) {
      out = float(v.i);
    } else if (v.type == Scalar::Float) {
      if (std::isfinite(v.d) && std::fabs(v.d) <= double(FLT_MAX)) out = float(v.d);
    }
  }

  static void readFlag(const Scalar& v, bool& out) {
    if (v.type == Scalar::Bool) out = v.b;
  }

  void propKey(Frame& f, const std::string& k) {
    Property& p = f.prop->second;
    const Property fresh;
    Member m = Member::Other;
    if (k == "bindMax") {
      m = Member::BindMax;
      p.bindMax = fresh.bindMax;
    } else if (k == "bindMin") {
      m = Member::BindMin;
      p.bindMin = fresh.bindMin;
    } else if (k == "bindThreshold") {
      m = Member::BindThreshold;
      p.bindThreshold = fresh.bindThreshold;
    } else if (k == "bindable") {
      m = Member::Bindable;
      p.bindable = fresh.bindable;
    } else if (k == "binds") {
      m = Member::Binds;
      extra_.binds.clear();
    } else if (k == "fval") {
      m = Member::Fval;
      p.fval = fresh.fval;
    } else if (k == "max") {
      m = Member::Max;
      p.maxValue = fresh.maxValue;
    } else if (k == "min") {
      m = Member::Min;
      p.minValue = fresh.minValue;
    } else if (k == "name") {
      m = Member::Name;
      f.prop->first = emptyKey_;
    } else if (k == "options") {
      m = Member::Options;
      extra_.options.clear();
      extra_.optionCount = 0;
      extra_.hasOptions = false;
    } else if (k == "scale") {
      m = Member::Scale;
      p.scale = fresh.scale;
    } else if (k == "signal") {
      m = Member::Signal;
      p.signal = fresh.signal;
    } else if (k == "sval") {
      m = Member::Sval;
      extra_.hasSval = false;
    } else if (k == "type") {
      m = Member::Type;
      p.type = fresh.type;
    } else if (k == "visible") {
      m = Member::Visible;
      p.visible = fresh.visible;
    }
    f.member = m;
  }

  void bindKey(const std::string& k) {
    // A repeated name counts once, with its last value.
    auto& binds = extra_.binds;
    const auto it = std::find_if(binds.begin(), binds.end(), [&](const auto& b) { return b.first == k; });
    if (it != binds.end()) binds.erase(it);
    binds.emplace_back(k, std::nullopt);
  }

  void propValue(Frame& f, const Scalar& v) {
    Property& p = f.prop->second;
    switch (f.member) {
      case Member::BindMax: readNumber(v, p.bindMax); break;
      case Member::BindMin: readNumber(v, p.bindMin); break;
      case Member::BindThreshold: readNumber(v, p.bindThreshold); break;
      case Member::Bindable: readFlag(v, p.bindable); break;
      case Member::Fval: readNumber(v, p.fval); break;
      case Member::Max: readNumber(v, p.maxValue); break;
      case Member::Min: readNumber(v, p.minValue); break;
      case Member::Signal: readFlag(v, p.signal); break;
      case Member::Visible: readFlag(v, p.visible); break;
      case Member::Name:
        if (v.type == Scalar::String) f.prop->first = keys::intern(*v.s);
        break;
      case Member::Scale:
        if (v.type == Scalar::String) p.scale = *v.s == "log" ? 1 : 0;
        break;
      case Member::Sval:
        if (v.type == Scalar::String) {
          extra_.hasSval = true;
          extra_.sval.swap(*v.s);
        }
        break;
      case Member::Type:
        if (v.type == Scalar::String)
          for (PropType type : {PropType::Int, PropType::Bool, PropType::Option, PropType::Text, PropType::Trigger})
            if (*v.s == propTypeName(type)) p.type = type;
        break;
      default:
        break;
    }
  }

  void endProp(Frame& f) {
    Property& p = f.prop->second;
    if (!extra_.binds.empty()) {
      std::stable_sort(extra_.binds.begin(), extra_.binds.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [name, value] : extra_.binds) {
        if (!value) continue;
        const std::optional<std::string> alias = paths::applyAlias(*value);
        const std::string& text = alias ? *alias : *value;
        if (std::count(text.begin(), text.end(), '/') >= kMaxBindPathPieces) continue;
        const PathId source = PathId::fromText(text);
        p.binds[static_cast<int>(classOfMember(name, source))] = source;
      }
    }
    if (extra_.hasOptions && extra_.optionCount > 0) p.optionNames = share_.options(std::move(extra_.options));
    if (extra_.hasSval) {
      std::optional<std::string> alias;
      if (p.type == PropType::Text && !extra_.sval.empty()) alias = paths::applyAlias(extra_.sval);
      p.sval = alias ? std::move(*alias) : std::move(extra_.sval);
    }
  }

  // A value where the top frame expects one; `opens` for an object or array.
  bool value(const Scalar& v, bool opens, bool object) {
    if (stack_.empty()) {
      // The document itself.
      if (object) {
        sawObject_ = true;
        push(Kind::Doc);
      } else {
        skipValue(opens);
      }
      return true;
    }
    Frame& f = top();
    switch (f.kind) {
      case Kind::Skip:
        if (opens) ++f.depth;
        return true;
      case Kind::Doc:
        if (f.member == Member::Root && object) {
          Frame n;
          n.kind = Kind::Node;
          n.node = &tree_.root;
          stack_.push_back(n);
          return true;
        }
        if (f.member == Member::Version && v.type == Scalar::Uint) tree_.version = v.u;
        skipValue(opens);
        return true;
      case Kind::Node:
        if (f.member == Member::Children && opens && !object && f.depth < kMaxReadDepth) {
          Frame c;
          c.kind = Kind::Children;
          c.node = f.node;
          c.depth = f.depth;
          stack_.push_back(c);
          return true;
        }
        if (f.member == Member::Props && opens && !object) {
          Frame c;
          c.kind = Kind::Props;
          c.node = f.node;
          stack_.push_back(c);
          return true;
        }
        if (f.member == Member::Name && f.entry && v.type == Scalar::String) f.entry->first = keys::intern(*v.s);
        skipValue(opens);
        return true;
      case Kind::Children:
        if (object) {
          auto& entry = f.node->children.emplace_back();
          entry.first = emptyKey_;
          Frame n;
          n.kind = Kind::Node;
          n.node = &entry.second;
          n.entry = &entry;
          n.depth = f.depth + 1;
          stack_.push_back(n);
          return true;
        }
        skipValue(opens);
        return true;
      case Kind::Props:
        if (object) {
          auto& entry = f.node->props.emplace_back();
          entry.first = emptyKey_;
          extra_.hasSval = false;
          extra_.sval.clear();
          extra_.binds.clear();
          extra_.options.clear();
          extra_.optionCount = 0;
          extra_.hasOptions = false;
          Frame n;
          n.kind = Kind::Prop;
          n.prop = &entry;
          stack_.push_back(n);
          return true;
        }
        skipValue(opens);
        return true;
      case Kind::Prop:
        if (f.member == Member::Binds && object) {
          push(Kind::Binds);
          return true;
        }
        if (f.member == Member::Options && opens && !object) {
          extra_.hasOptions = true;
          push(Kind::Options);
          return true;
        }
        propValue(f, v);
        skipValue(opens);
        return true;
      case Kind::Binds:
        if (v.type == Scalar::String && !extra_.binds.empty()) extra_.binds.back().second = std::move(*v.s);
        skipValue(opens);
        return true;
      case Kind::Options:
        ++extra_.optionCount;
        if (v.type == Scalar::String) extra_.options.push_back(std::move(*v.s));
        skipValue(opens);
        return true;
    }
    return true;
  }

  bool scalar(const Scalar& v) { return value(v, false, false); }
  bool open(bool object) { return value(Scalar{}, true, object); }

  bool close() {
    if (stack_.empty()) return true;
    Frame& f = top();
    if (f.kind == Kind::Skip && --f.depth > 0) return true;
    if (f.kind == Kind::Prop) endProp(f);
    stack_.pop_back();
    return true;
  }

  StateTree& tree_;
  const KeyId emptyKey_;
  std::vector<Frame> stack_;
  PropExtra extra_;
  ReadShare share_;
  bool sawObject_ = false;
};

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

// Transient properties stay out of documents, but for a bindable trigger with
// a written bind.
bool propWritten(const Property& p) {
  if (!p.transient) return true;
  if (!(p.bindable && p.type == PropType::Trigger)) return false;
  for (int c = 0; c < kBindSlots; ++c)
    if (p.binds[c] && writtenClass(c)) return true;
  return false;
}

// ---- the JSON values, built member by member in key order ----

// Object members go in at the end, in byte order, so that each insert is
// constant time; nothing is built that the document does not hold.
class SortedObject {
 public:
  SortedObject() : value_(Json::value_t::object), members_(value_.get_ref<Json::object_t&>()) {}
  template <class V>
  void add(const char* key, V&& v) {
    members_.emplace_hint(members_.end(), key, std::forward<V>(v));
  }
  void add(const std::string& key, Json v) { members_.emplace_hint(members_.end(), key, std::move(v)); }
  Json take() { return std::move(value_); }

 private:
  Json value_;
  Json::object_t& members_;
};

// A property's written binds by class name in byte order, as the document's
// "binds" object holds them: of two classes with one name the later wins.
using NamedBinds = std::array<std::pair<std::string, int>, kBindSlots>;

std::size_t namedBinds(const Property& p, NamedBinds& named) {
  std::size_t n = 0;
  for (int c = 0; c < kBindSlots; ++c)
    if (p.binds[c] && writtenClass(c)) named[n++] = {bindclasses::name(static_cast<BindClass>(c)), c};
  std::stable_sort(named.begin(), named.begin() + n, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (i + 1 == n || named[i + 1].first != named[i].first) std::swap(named[kept++], named[i]);
  return kept;
}

Json bindsObject(const Property& p) {
  NamedBinds named;
  const std::size_t n = namedBinds(p, named);
  if (n == 0) return Json();
  SortedObject o;
  for (std::size_t i = 0; i < n; ++i) o.add(named[i].first, Json(PathId::text(p.binds[named[i].second])));
  return o.take();
}

Json propObject(const Property& p, const std::string* name) {
  SortedObject o;
  if (differs(p.bindMax, 1.f)) o.add("bindMax", double(p.bindMax));
  if (differs(p.bindMin, 0.f)) o.add("bindMin", double(p.bindMin));
  if (differs(p.bindThreshold, 0.5f)) o.add("bindThreshold", double(p.bindThreshold));
  if (!p.bindable) o.add("bindable", false);
  if (Json binds = bindsObject(p); !binds.is_null()) o.add("binds", std::move(binds));
  if (p.type != PropType::Text && !p.transient) o.add("fval", double(p.fval));
  if (differs(p.maxValue, 1.f)) o.add("max", double(p.maxValue));
  if (differs(p.minValue, 0.f)) o.add("min", double(p.minValue));
  if (name) o.add("name", *name);
  if (p.optionNames && !p.optionNames->empty()) o.add("options", *p.optionNames);
  if (p.scale != 0) o.add("scale", scaleName(p.scale));
  if (p.signal) o.add("signal", true);
  if (p.type == PropType::Text && !p.sval.empty()) o.add("sval", p.sval);
  o.add("type", propTypeName(p.type));
  if (!p.visible) o.add("visible", false);
  return o.take();
}

// A node's value, with "name" when given; null when it has nothing to hold.
Json nodeValue(const StateNode& node, const std::string* name) {
  Json children;
  if (!node.children.empty()) {
    Json::array_t list;
    list.reserve(node.children.size());
    for (const auto& [key, c] : node.children) list.push_back(nodeValue(c, &keys::nameOf(key)));
    children = std::move(list);
  }
  Json props;
  for (const auto& [key, p] : node.props) {
    if (!propWritten(p)) continue;
    if (props.is_null()) props = Json::array_t();
    props.get_ref<Json::array_t&>().push_back(propObject(p, &keys::nameOf(key)));
  }
  if (children.is_null() && props.is_null() && !name) return Json();
  SortedObject o;
  if (!children.is_null()) o.add("children", std::move(children));
  if (name) o.add("name", *name);
  if (!props.is_null()) o.add("props", std::move(props));
  return o.take();
}

// ---- the document text, written straight from the tree ----

// Writes what documentText(toJsonExcept(...)) would, byte for byte, without
// the JSON values in between: nlohmann's own serializer writes the strings
// and numbers (through one reused value each), the structure is written here.
class TreeTextWriter {
 public:
  // `compact`: the form of dump() without indent, as card looks are stored.
  explicit TreeTextWriter(std::string& out, bool compact = false)
      : out_(out),
        ser_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace),
        compact_(compact) {}

  // What writeNode(node).dump() gives; null when there is nothing to write.
  void node(const StateNode& n) {
    levels_.clear();
    level(0);
    if (!hasContent(n, 0)) {
      out_ += "null";
      return;
    }
    beginObject();
    writeNodeMembers(n, 0);
    endObject();
  }

  void document(const StateNode& root, std::int64_t formatVersion, const std::vector<Path>& removed) {
    std::vector<const Path*>& top = level(0);
    for (const Path& p : removed)
      if (!p.empty()) top.push_back(&p);
    beginObject();
    key("formatVersion");
    integer(formatVersion);
    key("root");
    if (!hasContent(root, 0)) {
      out_ += "null";
    } else {
      beginObject();
      writeNodeMembers(root, 0);
      endObject();
    }
    endObject();
    out_ += '\n';
  }

 private:
  // Paths of `removed` still matching at this depth; one reused list per depth.
  std::vector<const Path*>& level(std::size_t depth) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    levels_[depth].clear();
    return levels_[depth];
  }

  // A path that ends at this depth removes every child and property with its key.
  bool removedHere(KeyId key, std::size_t depth) const {
    for (const Path* p : levels_[depth])
      if (p->size() == depth + 1 && (*p)[depth].key == key) return true;
    return false;
  }

  bool hasContent(const StateNode& node, std::size_t depth) const {
    for (const auto& [k, c] : node.children)
      if (!removedHere(k, depth)) return true;
    for (const auto& [k, p] : node.props)
      if (propWritten(p) && !removedHere(k, depth)) return true;
    return false;
  }

  // The members of a node object other than its own "name", in key order.
  void writeNodeMembers(const StateNode& node, std::size_t depth, KeyId name = 0, bool named = false) {
    bool anyChild = false;
    for (const auto& [k, c] : node.children) {
      if (removedHere(k, depth)) continue;
      if (!anyChild) {
        key("children");
        beginArray();
        anyChild = true;
      }
      item();
      child(node, k, c, depth);
    }
    if (anyChild) endArray();
    if (named) {
      key("name");
      string(keys::nameOf(name));
    }
    bool any = false;
    for (const auto& [k, p] : node.props) {
      if (!propWritten(p) || removedHere(k, depth)) continue;
      if (!any) {
        key("props");
        beginArray();
        any = true;
      }
      item();
      prop(p, k);
    }
    if (any) endArray();
  }

  void child(const StateNode& parent, KeyId k, const StateNode& c, std::size_t depth) {
    // Longer removed paths go on through the first child with their key only.
    std::vector<const Path*>& below = level(depth + 1);
    for (const Path* p : levels_[depth])
      if (p->size() > depth + 1 && (*p)[depth].key == k && parent.child(k) == &c) below.push_back(p);
    beginObject();
    writeNodeMembers(c, depth + 1, k, true);
    endObject();
  }

  void prop(const Property& p, KeyId name) {
    beginObject();
    if (differs(p.bindMax, 1.f)) number("bindMax", p.bindMax);
    if (differs(p.bindMin, 0.f)) number("bindMin", p.bindMin);
    if (differs(p.bindThreshold, 0.5f)) number("bindThreshold", p.bindThreshold);
    if (!p.bindable) boolean("bindable", false);
    binds(p);
    if (p.type != PropType::Text && !p.transient) number("fval", p.fval);
    if (differs(p.maxValue, 1.f)) number("max", p.maxValue);
    if (differs(p.minValue, 0.f)) number("min", p.minValue);
    key("name");
    string(keys::nameOf(name));
    if (p.optionNames && !p.optionNames->empty()) {
      key("options");
      beginArray();
      for (const std::string& o : *p.optionNames) {
        item();
        string(o);
      }
      endArray();
    }
    if (p.scale != 0) {
      key("scale");
      string(scaleName(p.scale));
    }
    if (p.signal) boolean("signal", true);
    if (p.type == PropType::Text && !p.sval.empty()) {
      key("sval");
      string(p.sval);
    }
    key("type");
    string(propTypeName(p.type));
    if (!p.visible) boolean("visible", false);
    endObject();
  }

  void binds(const Property& p) {
    const std::size_t n = namedBinds(p, bindNames_);
    if (n == 0) return;
    key("binds");
    beginObject();
    for (std::size_t i = 0; i < n; ++i) {
      key(bindNames_[i].first);
      string(PathId::text(p.binds[bindNames_[i].second]));
    }
    endObject();
  }

  // ---- the pretty form: indent 2, "{}" and "[]" when empty ----
  void beginObject() { begin('{'); }
  void endObject() { end('}'); }
  void beginArray() { begin('['); }
  void endArray() { end(']'); }

  void begin(char c) {
    out_ += c;
    first_.push_back(true);
  }
  void end(char c) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty && !compact_) {
      out_ += '\n';
      out_.append(2 * first_.size(), ' ');
    }
    out_ += c;
  }
  void item() {
    if (compact_) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
      return;
    }
    out_ += first_.back() ? "\n" : ",\n";
    first_.back() = false;
    out_.append(2 * first_.size(), ' ');
  }
  void key(std::string_view k) {
    item();
    string(k);
    out_ += compact_ ? ":" : ": ";
  }

  void string(std::string_view text) {
    scratchText_.get_ref<std::string&>().assign(text);
    ser_.dump(scratchText_, false, false, 0);
  }
  void number(std::string_view k, float v) {
    key(k);
    scratchNumber_.get_ref<double&>() = double(v);
    ser_.dump(scratchNumber_, false, false, 0);
  }
  void integer(std::int64_t v) {
    scratchInteger_.get_ref<std::int64_t&>() = v;
    ser_.dump(scratchInteger_, false, false, 0);
  }
  void boolean(std::string_view k, bool v) {
    key(k);
    out_ += v ? "true" : "false";
  }

  std::string& out_;
  nlohmann::detail::serializer<Json> ser_;
  Json scratchText_ = std::string();
  Json scratchNumber_ = 0.0;
  Json scratchInteger_ = std::int64_t(0);
  std::vector<bool> first_;
  std::vector<std::vector<const Path*>> levels_;
  NamedBinds bindNames_;
  bool compact_ = false;
};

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

Json writeProp(const Property& p) { return propObject(p, nullptr); }

Property readProp(const Json& j) {
  ReadShare share;
  return readPropWith(j, share, nullptr, nullptr);
}

// ---- nodes ----

Json writeNode(const StateNode& node) { return nodeValue(node, nullptr); }

StateNode readNode(const Json& value) {
  StateNode node;
  ReadShare share;
  readNodeAt(node, nodeMembers(value), 0, share);
  return node;
}

std::string tooDeepReason() { return "nested deeper than " + std::to_string(kMaxReadDepth) + " levels"; }

bool fitsReadDepth(const Json& value) {
  // Iterative: the document may be nested far deeper than the stack allows.
  std::vector<std::pair<const Json*, int>> open;
  open.emplace_back(&value, 0);
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    const auto* children = readArray(*node, "children");
    if (!children) continue;
    for (const Json& c : *children) {
      if (!c.is_object()) continue;
      if (depth >= kMaxReadDepth) return false;
      open.emplace_back(&c, depth + 1);
    }
  }
  return true;
}

bool mergeNode(StateNode& node, const Json& value, std::uint64_t v) {
  ReadShare share;
  return mergeNodeAt(node, nodeMembers(value), v, 0, share);
}

// ---- whole trees ----

Json toJson(const StateTree& tree) { return document(tree, tree.root); }

Json toJsonExcept(const StateTree& tree, const std::vector<Path>& removed) {
  StateNode copy = tree.root;
  for (const Path& p : removed) copy.removeKey(p);
  return document(tree, copy);
}

void writeStoreText(std::string& out, const StateNode& root, std::int64_t formatVersion,
                    const std::vector<Path>& removed) {
  out.clear();
  TreeTextWriter(out).document(root, formatVersion, removed);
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

bool readTreeText(std::string_view text, StateTree& out) {
  StateTree read;
  TreeSax sax(read);
  if (!Json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false))
    return false;
  if (!sax.isObject()) return false;
  out = std::move(read);
  return true;
}

void mergeJson(StateTree& tree, const Json& doc) {
  const std::uint64_t v = ++tree.version;
  if (const Json* r = member(doc, "root")) mergeNode(tree.root, *r, v);
  if (tree.listSchemas) tree.reconcileLists({});
}

void appendNodeText(std::string& out, const StateTree& tree, PathView path) {
  const StateNode* n = tree.findNode(path);
  if (!n) {
    out += "{}";
    return;
  }
  TreeTextWriter(out, true).node(*n);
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
