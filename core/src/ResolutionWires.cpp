#include "ovrak/ResolutionWires.h"

#include <cctype>
#include <charconv>

#include "ovrak/StateTree.h"

namespace ovrak {

namespace {

bool isNumeric(PropType t) { return t == PropType::Float || t == PropType::Int; }

const Property* propByText(const StateNode& node, const std::string& keyText) {
  const auto key = keys::find(keyText);  // adds no key
  return key ? node.prop(*key) : nullptr;
}

}  // namespace

std::vector<std::string> splitTrimmedLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

std::string normalizeWireName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::pair<std::string, std::int32_t> splitIndexSuffix(std::string_view keyName) {
  const std::size_t dot = keyName.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == keyName.size()) return {std::string(keyName), 0};
  const std::string_view digits = keyName.substr(dot + 1);
  for (char c : digits)
    if (c < '0' || c > '9') return {std::string(keyName), 0};
  std::int32_t v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec != std::errc()) return {std::string(keyName), 0};
  return {std::string(keyName.substr(0, dot)), v};
}

std::string findScalarParam(const StateNode& params, std::string_view wanted) {
  for (const auto& [key, p] : params.props) {
    if (!isNumeric(p.type)) continue;
    const std::string& name = keys::nameOf(key);
    auto [base, index] = splitIndexSuffix(name);
    if (index == 0 && normalizeWireName(base) == wanted) return name;
  }
  return {};
}

std::optional<std::pair<std::string, std::string>> findTupleParams(const StateNode& params, std::string_view wanted) {
  for (const auto& [key, p] : params.props) {
    auto [base, index] = splitIndexSuffix(keys::nameOf(key));
    if (index != 1 || normalizeWireName(base) != wanted) continue;
    const std::string first = base + ".1";
    const std::string second = base + ".2";
    const Property* a = propByText(params, first);
    const Property* b = propByText(params, second);
    const Property* c = propByText(params, base + ".3");
    if (a && b && !c && isNumeric(a->type) && isNumeric(b->type)) return std::make_pair(first, second);
  }
  return std::nullopt;
}

std::vector<ResolutionWire> resolveResolutionWires(const StateNode& params, const std::vector<std::string>& names) {
  std::vector<ResolutionWire> out;
  bool widthFound = false;
  bool heightFound = false;
  for (const std::string& name : names) {
    const std::string w = normalizeWireName(name);
    if (w.empty()) continue;
    int rule;  // 0 width, 1 height, 2 pair
    if (w.ends_with("width"))
      rule = 0;
    else if (w.ends_with("height"))
      rule = 1;
    else if (w.ends_with('x') || w.ends_with('w'))
      rule = 0;
    else if (w.ends_with('y') || w.ends_with('h'))
      rule = 1;
    else
      rule = 2;
    if (rule < 2) {
      bool& found = rule == 0 ? widthFound : heightFound;
      if (!found) {
        std::string key = findScalarParam(params, w);
        if (!key.empty()) {
          out.push_back({std::move(key), std::uint8_t(rule)});
          found = true;
        }
      }
    } else if (!widthFound && !heightFound) {
      if (auto pair = findTupleParams(params, w)) {
        out.push_back({std::move(pair->first), 0});
        out.push_back({std::move(pair->second), 1});
        widthFound = heightFound = true;
      }
    }
    if (widthFound && heightFound) break;
  }
  return out;
}

}  // namespace ovrak
