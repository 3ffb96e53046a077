#include "ovrak/persistence/CompactTree.h"

#include <cmath>
#include <cstdio>

#include "ovrak/Binds.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"

namespace ovrak {

namespace {

std::string printG(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(value));
  return buf;
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void appendNode(std::string& out, const StateNode& node, Path& path, int depth, const ListSchemas* lists) {
  out += "{\"t\":\"node\",\"ver\":";
  out += std::to_string(node.version);
  if (depth <= 0) {
    out += ",\"n\":";
    out += std::to_string(node.props.size() + node.children.size());
    out += '}';
    return;
  }
  const ListSchema* schema = lists ? lists->match(path) : nullptr;
  out += ",\"c\":{";
  bool first = true;
  auto key = [&](std::string_view text) {
    if (!first) out += ',';
    first = false;
    appendQuoted(out, text);
    out += ':';
  };
  for (const auto& [k, prop] : node.props) {
    key(keys::nameOf(k));
    out += compactPropJson(prop);
  }
  for (const auto& [k, child] : node.children) {
    if (schema && keys::indexOf(k) >= 0) continue;
    key(keys::nameOf(k));
    path.push_back(Seg(k));
    appendNode(out, child, path, depth - 1, lists);
    path.pop_back();
  }
  if (schema) {
    key("<i>");
    path.push_back(keys::indexPlaceholder());
    appendNode(out, schema->itemTemplate, path, depth - 1, lists);
    path.pop_back();
  }
  out += "}}";
}

}  // namespace

std::string jsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

std::string jsonNumber(float value) {
  if (!std::isfinite(value)) return "null";
  return plainNumber(value);
}

std::string plainNumber(float value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    return buf;
  }
  return printG(value);
}

std::string propValueJson(const Property& prop) {
  switch (prop.type) {
    case PropType::Bool:
      return prop.fval >= 0.5f ? "true" : "false";
    case PropType::Option: {
      if (!std::isfinite(prop.fval)) return "null";
      const double index = std::round(static_cast<double>(prop.fval));
      const std::size_t count = prop.optionNames ? prop.optionNames->size() : 0;
      if (index >= 0 && index < static_cast<double>(count))
        return jsonQuote((*prop.optionNames)[static_cast<std::size_t>(index)]);
      return jsonNumber(prop.fval);
    }
    case PropType::Text:
      return jsonQuote(prop.sval);
    default:
      return jsonNumber(prop.fval);
  }
}

std::string compactPropJson(const Property& prop) {
  std::string out = "{\"t\":";
  appendQuoted(out, treejson::propTypeName(prop.type));
  out += ",\"v\":";
  out += propValueJson(prop);
  if (prop.type != PropType::Text && prop.type != PropType::Trigger) {
    // NaN compares unequal, so it is written too.
    if (!(prop.minValue == 0.f)) out += ",\"min\":" + jsonNumber(prop.minValue);
    if (!(prop.maxValue == 1.f)) out += ",\"max\":" + jsonNumber(prop.maxValue);
  }
  if (prop.optionNames) {
    out += ",\"opts\":[";
    for (std::size_t i = 0; i < prop.optionNames->size(); ++i) {
      if (i) out += ',';
      appendQuoted(out, (*prop.optionNames)[i]);
    }
    out += ']';
  }
  if (prop.scale != 0) {
    out += ",\"scale\":";
    appendQuoted(out, treejson::scaleName(prop.scale));
  }
  if (!prop.visible) out += ",\"visible\":false";
  if (!prop.bindable) out += ",\"bindable\":false";
  if (prop.signal) out += ",\"signal\":true";
  if (prop.readout) out += ",\"readout\":true";
  bool anyBind = false;
  for (int slot = 0; slot < kBindSlots; ++slot) {
    const PathId source = prop.binds[static_cast<std::size_t>(slot)];
    if (!source) continue;
    out += anyBind ? "," : ",\"binds\":{";
    anyBind = true;
    appendQuoted(out, bindclasses::name(static_cast<BindClass>(slot)));
    out += ':';
    appendQuoted(out, PathId::text(source));
  }
  if (anyBind) out += '}';
  out += '}';
  return out;
}

std::string compactTreeJson(const StateNode& node, Path& path, int depth, const ListSchemas* lists) {
  std::string out;
  appendNode(out, node, path, depth, lists);
  return out;
}

std::string compactTreeJsonAt(const StateTree& tree, PathView path, int depth) {
  const StateNode* node = tree.findNode(path);
  if (!node) return {};
  Path p(path.begin(), path.end());
  return compactTreeJson(*node, p, depth, tree.listSchemas.get());
}

}  // namespace ovrak
