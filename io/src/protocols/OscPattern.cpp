// OSC address patterns. The walk recurses only at "*" and "{"; a failure is
// remembered per (pattern position, address position) with the smallest depth
// at which it failed (a deeper call has less budget, so it fails too), which
// bounds the work by pattern length x address length x depth limit.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "ovrak/protocols/OscCodec.h"

namespace ovrak::protocols {
namespace {

constexpr int kOscPatternMaxDepth = 32;
constexpr std::uint8_t kOscPatternUnknown = 0xFF;
constexpr std::size_t kOscPatternMaxCells = std::size_t{1} << 24;

struct OscPatternWalk {
  std::string_view pattern;
  std::string_view address;
  std::vector<std::uint8_t>* failedAt = nullptr;  // (pattern+1) x (address+1), or null without branches

  std::uint8_t& memo(std::size_t p, std::size_t a) { return (*failedAt)[p * (address.size() + 1) + a]; }

  // The end of a "[...]" class starting at p (the "]"), or npos when "[" is ordinary.
  std::size_t classEnd(std::size_t p) const {
    if (p + 1 >= pattern.size()) return std::string_view::npos;
    return pattern.find(']', p + 1);
  }

  bool classMatches(std::size_t open, std::size_t close, char c) const {
    std::size_t k = open + 1;
    bool negate = false;
    if (k < close && pattern[k] == '!') {
      negate = true;
      ++k;
    }
    bool member = false;
    for (; k < close; ++k) {
      if (k + 2 < close && pattern[k + 1] == '-') {
        const char lo = std::min(pattern[k], pattern[k + 2]);
        const char hi = std::max(pattern[k], pattern[k + 2]);
        member = member || (c >= lo && c <= hi);
        k += 2;
      } else {
        member = member || pattern[k] == c;
      }
    }
    return member != negate;
  }

  bool match(std::size_t p, std::size_t a, int depth) {
    if (depth > kOscPatternMaxDepth) return false;
    if (failedAt && memo(p, a) <= depth) return false;
    const bool result = walk(p, a, depth);
    if (!result && failedAt) {
      std::uint8_t& m = memo(p, a);
      if (m == kOscPatternUnknown || depth < m) m = static_cast<std::uint8_t>(depth);
    }
    return result;
  }

  // A star at p whose walk from a fails at a depth has failed from every
  // later start in the same run too: the later starts try fewer lengths.
  bool star(std::size_t p, std::size_t a, int depth) {
    if (failedAt && memo(p, a) <= depth) return false;
    std::size_t take = a;
    for (;; ++take) {
      if (take > a && failedAt && memo(p, take) <= depth) break;
      if (match(p + 1, take, depth + 1)) return true;
      if (take >= address.size() || address[take] == '/') break;
    }
    if (failedAt) {
      for (std::size_t t = a; t <= take; ++t) memo(p, t) = std::min<std::uint8_t>(memo(p, t), static_cast<std::uint8_t>(depth));
    }
    return false;
  }

  bool walk(std::size_t p, std::size_t a, int depth) {
    while (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '?') {
        if (a >= address.size() || address[a] == '/') return false;
        ++p, ++a;
      } else if (c == '*') {
        return star(p, a, depth);
      } else if (c == '[' && classEnd(p) != std::string_view::npos) {
        const std::size_t close = classEnd(p);
        if (a >= address.size() || address[a] == '/' || !classMatches(p, close, address[a])) return false;
        p = close + 1;
        ++a;
      } else if (c == '{' && pattern.find('}', p + 1) != std::string_view::npos) {
        const std::size_t close = pattern.find('}', p + 1);
        std::size_t begin = p + 1;
        while (begin <= close) {
          std::size_t end = pattern.find(',', begin);
          if (end == std::string_view::npos || end > close) end = close;
          const std::string_view alternative = pattern.substr(begin, end - begin);
          if (!alternative.empty() && address.substr(a, alternative.size()) == alternative &&
              match(close + 1, a + alternative.size(), depth + 1)) {
            return true;
          }
          begin = end + 1;
        }
        return false;
      } else {
        if (a >= address.size() || address[a] != c) return false;
        ++p, ++a;
      }
    }
    return a == address.size();
  }
};

}  // namespace

bool oscPatternMatch(std::string_view pattern, std::string_view address) {
  OscPatternWalk w{pattern, address};
  if (pattern.find_first_of("*{") == std::string_view::npos) return w.match(0, 0, 0);
  // Reused per thread: a warm match allocates nothing.
  thread_local std::vector<std::uint8_t> failedAt;
  const std::size_t cells = (pattern.size() + 1) * (address.size() + 1);
  // Far beyond any real address: refuse rather than take gigabytes.
  if (cells > kOscPatternMaxCells) return false;
  failedAt.assign(cells, kOscPatternUnknown);
  w.failedAt = &failedAt;
  return w.match(0, 0, 0);
}

}  // namespace ovrak::protocols
