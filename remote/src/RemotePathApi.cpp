#include "ovrak/remote/RemotePathApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ovrak/Binds.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/CompactTree.h"

namespace ovrak::remote {
namespace {

constexpr const char* kReadoutRefusal = "readout: Ovrak writes this, a client may only read it";

RemoteAnswer fail(std::string reason) { return {false, std::move(reason)}; }
RemoteAnswer okText(std::string text) { return {true, std::move(text)}; }

std::optional<float> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s(text);
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  // Finite after narrowing: 1e40 would reach the edit as infinity.
  const float f = static_cast<float>(d);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF): a stored text must survive being written as JSON.
bool wellFormedUtf8(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len || b[i + 1] < lo || b[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

float roundHalfAway(float v) { return static_cast<float>(std::round(static_cast<double>(v))); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The version of the node at the path, else of the node holding the property there.
std::uint64_t nodeVersionAt(const StateTree& tree, PathView path) {
  if (const StateNode* n = tree.findNode(path)) return n->version;
  if (path.empty()) return 0;
  const StateNode* parent = tree.findNode(path.first(path.size() - 1));
  return parent ? parent->version : 0;
}

const Property* propAt(const StateTree& tree, PathView path) { return path.empty() ? nullptr : tree.findProp(path); }

void dumpNode(std::string& out, const StateNode& node) {
  out += '{';
  bool first = true;
  for (const auto& [k, prop] : node.props) {
    if (!first) out += ',';
    first = false;
    out += jsonQuote(keys::nameOf(k));
    out += ':';
    out += propValueJson(prop);
  }
  for (const auto& [k, child] : node.children) {
    if (!first) out += ',';
    first = false;
    out += jsonQuote(keys::nameOf(k));
    out += ':';
    dumpNode(out, child);
  }
  out += '}';
}

bool compare(Comparison c, int order) {
  switch (c) {
    case Comparison::Eq: return order == 0;
    case Comparison::Ne: return order != 0;
    case Comparison::Ge: return order >= 0;
    case Comparison::Le: return order <= 0;
    case Comparison::Gt: return order > 0;
    case Comparison::Lt: return order < 0;
  }
  return false;
}

}  // namespace

std::string escapeLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

Path resolve(std::string_view text) {
  if (text.empty() || text == "." || text == "/") return {};
  std::optional<Path> p = paths::find(text);
  if (!p) return Path{Seg(0)};
  return std::move(*p);
}

bool exists(const StateTree& tree, std::string_view text) {
  const Path p = resolve(text);
  return propAt(tree, p) || tree.findNode(p);
}

const Property* findArgument(const StateTree& tree, PathView trigger, std::string_view name, Path& argPath) {
  if (name.empty() || trigger.empty()) return nullptr;
  const Path key = resolve(name);
  if (key.size() != 1 || key[0].key == 0) return nullptr;
  argPath.assign(trigger.begin(), trigger.end());
  argPath.back() = key[0];
  const Property* p = tree.findProp(argPath);
  return p && p->type != PropType::Trigger ? p : nullptr;
}

std::optional<float> parseValue(const Property& prop, std::string_view text) {
  switch (prop.type) {
    case PropType::Bool: {
      if (text == "true" || text == "on" || text == "yes") return 1.f;
      if (text == "false" || text == "off" || text == "no") return 0.f;
      auto v = number(text);
      if (!v) return std::nullopt;
      return *v >= 0.5f ? 1.f : 0.f;
    }
    case PropType::Option: {
      if (prop.optionNames) {
        const auto& names = *prop.optionNames;
        for (std::size_t i = 0; i < names.size(); ++i)
          if (names[i] == text) return static_cast<float>(i);
        for (std::size_t i = 0; i < names.size(); ++i)
          if (iequals(names[i], text)) return static_cast<float>(i);
      }
      auto v = number(text);
      if (!v) return std::nullopt;
      return roundHalfAway(*v);
    }
    case PropType::Int: {
      auto v = number(text);
      if (!v) return std::nullopt;
      return roundHalfAway(*v);
    }
    case PropType::Text: return std::nullopt;
    default: return number(text);
  }
}

std::string formatValue(const Property& prop, TextForm form) {
  auto text = [form](std::string_view s) { return form == TextForm::LineSafe ? escapeLine(s) : std::string(s); };
  switch (prop.type) {
    case PropType::Bool: return prop.fval >= 0.5f ? "true" : "false";
    case PropType::Option: {
      const double index = std::round(static_cast<double>(prop.fval));
      const std::size_t count = prop.optionNames ? prop.optionNames->size() : 0;
      if (index >= 0 && index < static_cast<double>(count))
        return text((*prop.optionNames)[static_cast<std::size_t>(index)]);
      return plainNumber(prop.fval);
    }
    case PropType::Text: return text(prop.sval);
    default: return plainNumber(prop.fval);
  }
}

RemoteAnswer describe(const StateTree& tree, std::string_view text, int depth) {
  depth = std::clamp(depth, 0, 16);
  Path path = resolve(text);
  if (const Property* p = propAt(tree, path)) return okText(compactPropJson(*p));
  const StateNode* node = tree.findNode(path);
  if (!node) return fail("unknown path");
  return okText(compactTreeJson(*node, path, depth, tree.listSchemas.get()));
}

RemoteAnswer get(const StateTree& tree, std::string_view text, bool verbose, TextForm form) {
  const Path path = resolve(text);
  const Property* p = propAt(tree, path);
  if (!p) return fail(tree.findNode(path) ? "not a property (use dump or describe)" : "unknown path");
  std::string out = formatValue(*p, form);
  if (verbose) out += "@" + std::to_string(nodeVersionAt(tree, path));
  return okText(std::move(out));
}

RemoteAnswer dump(const StateTree& tree, std::string_view text) {
  const Path path = resolve(text);
  if (const StateNode* node = tree.findNode(path)) {
    std::string out;
    dumpNode(out, *node);
    return okText(std::move(out));
  }
  if (const Property* p = propAt(tree, path)) return okText(propValueJson(*p));
  return fail("unknown path");
}

RemoteAnswer set(const StateTree& tree, std::string_view text, std::string_view value, TextForm form,
           const EditSink& sink) {
  Path path = resolve(text);
  const Property* p = propAt(tree, path);
  if (!p) return fail("unknown path");
  if (p->readout) return fail(kReadoutRefusal);
  if (p->type == PropType::Trigger) return fail("use fire");
  UiEdit edit;
  edit.path = std::move(path);
  if (p->type == PropType::Text) {
    edit.kind = UiEditKind::setText;
    if (form == TextForm::LineSafe)
      edit.text = value == "\"\"" ? std::string() : RemotePathApi::unescapeText(value);
    else
      edit.text = std::string(value);
    if (!wellFormedUtf8(edit.text)) return fail("bad value");
  } else {
    auto v = parseValue(*p, value);
    if (!v) return fail(p->type == PropType::Option ? "bad option" : "bad value");
    edit.kind = UiEditKind::setFloat;
    edit.value = *v;
  }
  if (sink) sink(edit);
  return okText("ok");
}

RemoteAnswer fire(const StateTree& tree, std::string_view text,
            const std::vector<std::pair<std::string, std::string>>& args, TextForm form, const EditSink& sink) {
  Path path = resolve(text);
  const Property* p = propAt(tree, path);
  if (!p) return fail("unknown path");
  if (p->type != PropType::Trigger) return fail("not a trigger");
  UiEdit edit;
  edit.kind = UiEditKind::fire;
  for (const auto& [name, value] : args) {
    UiArgEdit arg;
    const Property* a = findArgument(tree, path, name, arg.path);
    if (!a) return fail("unknown argument " + name);
    if (a->readout) return fail("readout argument " + name + ": Ovrak writes this, a client may only read it");
    if (a->type == PropType::Text) {
      arg.isText = true;
      arg.text = form == TextForm::LineSafe ? RemotePathApi::unescapeText(value) : value;
      if (!wellFormedUtf8(arg.text)) return fail("bad value for " + keys::nameOf(arg.path.back().key));
    } else {
      auto v = parseValue(*a, value);
      const std::string& key = keys::nameOf(arg.path.back().key);
      if (!v) return fail((a->type == PropType::Option ? "bad option for " : "bad value for ") + key);
      arg.value = *v;
    }
    edit.args.push_back(std::move(arg));
  }
  edit.path = std::move(path);
  if (sink) sink(edit);
  return okText("ok");
}

RemoteAnswer bind(const StateTree& tree, std::string_view target, std::string_view source, const EditSink& sink) {
  Path path = resolve(target);
  const Property* p = propAt(tree, path);
  if (!p) return fail("unknown path");
  if (p->readout) return fail(kReadoutRefusal);
  if (!p->bindable || p->type == PropType::Text) return fail("not bindable");
  if (p->binds[static_cast<std::size_t>(BindClass::Hard)]) return fail("hard-bound");
  const Path src = resolve(source);
  const Property* s = propAt(tree, src);
  if (!s) return fail("unknown source");
  if (!s->signal) return fail("source is not a signal");
  UiEdit edit;
  edit.kind = UiEditKind::bind;
  edit.path = std::move(path);
  edit.text = paths::toText(src);
  if (sink) sink(edit);
  return okText("ok");
}

RemoteAnswer unbind(const StateTree& tree, std::string_view target, const EditSink& sink) {
  Path path = resolve(target);
  const Property* p = propAt(tree, path);
  if (!p) return fail("unknown path");
  if (p->readout) return fail(kReadoutRefusal);
  if (p->binds[static_cast<std::size_t>(BindClass::Hard)]) return fail("hard-bound");
  UiEdit edit;
  edit.kind = UiEditKind::unbind;
  edit.path = std::move(path);
  if (sink) sink(edit);
  return okText("ok");
}

std::optional<Comparison> parseComparison(std::string_view t) {
  if (t == "==" || t == "eq") return Comparison::Eq;
  if (t == "!=" || t == "ne") return Comparison::Ne;
  if (t == ">=" || t == "ge") return Comparison::Ge;
  if (t == "<=" || t == "le") return Comparison::Le;
  if (t == ">" || t == "gt") return Comparison::Gt;
  if (t == "<" || t == "lt") return Comparison::Lt;
  return std::nullopt;
}

bool isMutatingVerb(std::string_view v) { return v == "set" || v == "fire" || v == "bind" || v == "unbind"; }

bool prepareAwait(const StateTree& tree, const AwaitRequest& request, TextForm form, std::int64_t nowNs,
                  const EngineVersionSource& engineVersion, AwaitTrap& trap, std::string& reason) {
  if (!exists(tree, request.path)) {
    reason = "unknown path";
    return false;
  }
  trap = AwaitTrap{};
  trap.path = resolve(request.path);
  trap.kind = request.kind;
  trap.comparison = request.comparison;
  trap.form = form;
  if (request.kind == AwaitKind::Value) {
    const Property* p = propAt(tree, trap.path);
    if (!p) {
      reason = "unknown path";
      return false;
    }
    if (p->type == PropType::Text) {
      trap.numeric = false;
      trap.text = form == TextForm::LineSafe ? RemotePathApi::unescapeText(request.operand) : request.operand;
    } else {
      auto v = parseValue(*p, request.operand);
      if (!v) {
        reason = "bad value";
        return false;
      }
      trap.number = *v;
    }
  } else if (request.kind == AwaitKind::NodeVersion) {
    trap.target = request.version;
  } else {
    trap.target = engineVersion ? engineVersion(tree) : tree.version;
  }
  if (std::isnan(request.timeout)) {
    reason = "bad timeout";
    return false;
  }
  const double seconds = std::clamp(static_cast<double>(request.timeout), 0.0, 600.0);
  trap.deadline = nowNs + static_cast<std::int64_t>(std::llround(seconds * 1000.0)) * 1'000'000;
  return true;
}

std::optional<std::string> evaluate(const AwaitTrap& trap, const StateTree& tree) {
  if (trap.kind == AwaitKind::NodeVersion) {
    const std::uint64_t v = nodeVersionAt(tree, trap.path);
    const int order = v < trap.target ? -1 : (v > trap.target ? 1 : 0);
    if (!compare(trap.comparison, order)) return std::nullopt;
    return std::to_string(v);
  }
  const Property* p = propAt(tree, trap.path);
  if (!p) return std::nullopt;
  bool holds = false;
  if (trap.kind == AwaitKind::EngineVersion) {
    holds = p->fval >= static_cast<float>(trap.target);
  } else if (trap.numeric) {
    const float v = p->fval;
    const float x = trap.number;
    switch (trap.comparison) {
      case Comparison::Eq: holds = std::fabs(v - x) <= std::max(std::fabs(x), 1.f) * 0.000001f; break;
      case Comparison::Ne: holds = !(std::fabs(v - x) <= std::max(std::fabs(x), 1.f) * 0.000001f); break;
      case Comparison::Ge: holds = v >= x; break;
      case Comparison::Le: holds = v <= x; break;
      case Comparison::Gt: holds = v > x; break;
      case Comparison::Lt: holds = v < x; break;
    }
  } else {
    const int c = p->sval.compare(trap.text);
    holds = compare(trap.comparison, c < 0 ? -1 : (c > 0 ? 1 : 0));
  }
  if (!holds) return std::nullopt;
  return formatValue(*p, trap.form);
}

std::string timeoutText(const AwaitTrap& trap, const StateTree& tree) {
  if (trap.kind == AwaitKind::NodeVersion) return "timeout " + std::to_string(nodeVersionAt(tree, trap.path));
  if (const Property* p = propAt(tree, trap.path)) {
    std::string v = formatValue(*p, trap.form);
    if (!v.empty()) return "timeout " + v;
  }
  return "timeout";
}

bool PendingTraps::has(std::uint64_t owner) const {
  return std::any_of(traps_.begin(), traps_.end(), [owner](const auto& t) { return t.first == owner; });
}

void PendingTraps::drop(std::uint64_t owner) {
  std::erase_if(traps_, [owner](const auto& t) { return t.first == owner; });
}

void PendingTraps::complete(const StateTree& tree, std::int64_t nowNs,
                            const std::function<void(std::uint64_t, const std::string&, bool)>& done) {
  for (std::size_t i = 0; i < traps_.size();) {
    const std::uint64_t owner = traps_[i].first;
    if (std::optional<std::string> text = evaluate(traps_[i].second, tree)) {
      traps_.erase(traps_.begin() + static_cast<std::ptrdiff_t>(i));
      done(owner, *text, true);
    } else if (traps_[i].second.deadline <= nowNs) {
      std::string t = timeoutText(traps_[i].second, tree);
      traps_.erase(traps_.begin() + static_cast<std::ptrdiff_t>(i));
      done(owner, t, false);
    } else {
      ++i;
    }
  }
}

}  // namespace ovrak::remote
