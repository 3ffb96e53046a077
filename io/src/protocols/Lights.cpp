// Lights texts and their pacing memo.
#include "ovrak/protocols/Lights.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ovrak::protocols {
namespace {

constexpr LightTable kLightsDefaults{{{0.f, 0}, {0.f, 0}, {0.f, 0}, {0.f, 0}, {127.f, 0}, {127.f, 0}, {127.f, 0}}};

bool lightsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// 1..31 characters of digits, '+', '-', '.', read in full as a finite number.
bool lightsValue(std::string_view s, float& out) {
  if (s.empty() || s.size() > 31) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  char buffer[32];
  s.copy(buffer, s.size());
  buffer[s.size()] = '\0';
  char* end = nullptr;
  const double v = std::strtod(buffer, &end);
  if (end != buffer + s.size() || !std::isfinite(v) || !std::isfinite(float(v))) return false;
  out = float(v);
  return true;
}

// An optional '-' and digits within 32 bits; 1..16 is a channel, the rest 0.
int lightsChannel(std::string_view s) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) i = 1;
  if (i == s.size()) return 0;
  std::int64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + (s[i] - '0');
    if (n > (std::int64_t(1) << 31)) return 0;
  }
  if (negative) n = -n;
  return n >= 1 && n <= 16 ? int(n) : 0;
}

}  // namespace

LightTable parseLights(std::string_view text) {
  LightTable table = kLightsDefaults;
  std::size_t i = 0, token = 0;
  while (token < table.size()) {
    while (i < text.size() && lightsSeparator(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !lightsSeparator(text[i])) ++i;
    const std::string_view t = text.substr(start, i - start);
    const std::size_t slash = t.find('/');
    float value = 0.f;
    if (lightsValue(t.substr(0, slash), value)) {
      table[token].value = value;
      table[token].channel = slash == std::string_view::npos ? 0 : lightsChannel(t.substr(slash + 1));
    }
    ++token;
  }
  return table;
}

LightDecision decideLight(LightsRecord& record, std::string_view mapId, std::string_view route,
                          std::string_view lightsText, int state, bool resendAll, double now) {
  auto it = record.memos.find(mapId);
  if (it == record.memos.end()) it = record.memos.emplace(std::string(mapId), LightMemo{}).first;
  LightMemo& memo = it->second;
  const bool tableChanged = !memo.parsed || memo.text != lightsText;
  if (tableChanged) {
    memo.text.assign(lightsText);
    memo.table = parseLights(lightsText);
    memo.parsed = true;
  }
  const LightEntry entry = state >= 0 && state < int(memo.table.size()) ? memo.table[std::size_t(state)] : memo.table[0];
  if (memo.sentOnce && !tableChanged && memo.route == route && !resendAll &&
      (entry == memo.lastEntry || now - memo.lastTime < record.interval))
    return {entry, false};
  memo.sentOnce = true;
  memo.route.assign(route);
  memo.lastTime = now;
  memo.lastEntry = entry;
  return {entry, true};
}

void forgetLight(LightsRecord& record, std::string_view mapId) {
  if (auto it = record.memos.find(mapId); it != record.memos.end()) record.memos.erase(it);
}

}  // namespace ovrak::protocols
