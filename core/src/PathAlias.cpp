#include "ovrak/PathAlias.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

namespace ovrak::paths {
namespace {

struct Rule {
  std::vector<std::string> from;
  std::vector<std::string> to;
  std::string prefix;  // first "from" segment and "/"
};

struct AliasTable {
  std::shared_mutex lock;
  std::vector<Rule> rules;
};

AliasTable& table() {
  static AliasTable* t = new AliasTable;  // lives for the process
  return *t;
}

// Split at "/", keeping empty segments.
std::vector<std::string_view> splitRaw(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

bool isIndexSeg(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> applyAlias(std::string_view text) {
  AliasTable& t = table();
  std::shared_lock g(t.lock);
  if (t.rules.empty()) return std::nullopt;
  std::vector<std::string_view> segs;
  std::vector<std::string_view> captures;
  for (const Rule& r : t.rules) {
    if (!text.starts_with(r.prefix)) continue;
    if (segs.empty()) segs = splitRaw(text);
    if (segs.size() < r.from.size()) continue;
    captures.clear();
    bool match = true;
    for (std::size_t i = 0; i < r.from.size() && match; ++i) {
      if (r.from[i] == "*") {
        if (isIndexSeg(segs[i]))
          captures.push_back(segs[i]);
        else
          match = false;
      } else {
        match = r.from[i] == segs[i];
      }
    }
    if (!match) continue;
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < r.to.size(); ++i) {
      if (i) out += '/';
      if (r.to[i] == "*" && next < captures.size())
        out += captures[next++];
      else
        out += r.to[i];
    }
    for (std::size_t i = r.from.size(); i < segs.size(); ++i) {
      out += '/';
      out += segs[i];
    }
    return out;
  }
  return std::nullopt;
}

void registerAlias(std::string_view from, std::string_view to) {
  Rule rule;
  for (std::string_view s : splitRaw(from)) rule.from.emplace_back(s);
  for (std::string_view s : splitRaw(to)) rule.to.emplace_back(s);
  rule.prefix = rule.from.front() + "/";
  AliasTable& t = table();
  std::unique_lock g(t.lock);
  for (const Rule& r : t.rules)
    if (r.from == rule.from) return;
  t.rules.push_back(std::move(rule));
}

}  // namespace ovrak::paths
