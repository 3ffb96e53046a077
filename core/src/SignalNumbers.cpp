#include "ovrak/SignalNumbers.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "ovrak/StateTree.h"

namespace ovrak {
namespace {

std::vector<int>& numberTable() {
  static std::vector<int> table;
  return table;
}

// Numbering runs on the application thread while windows read numbers on the
// main thread; the lock keeps a reader from seeing the table mid-resize.
std::shared_mutex& numberLock() {
  static std::shared_mutex lock;
  return lock;
}

bool allCapitals(const std::string& s) {
  for (char c : s)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

std::string normalise(const std::string& request) {
  if (!request.empty() && allCapitals(request)) return request;
  std::string out;
  for (char c : request) {
    if (c >= 'a' && c <= 'z')
      out += char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      out += c;
  }
  return out;
}

void numberWalk(const StateNode& node, PathId id, int& counter) {
  std::vector<int>& table = numberTable();
  for (const auto& [key, p] : node.props) {
    if (!p.signal) continue;
    const PathId pid = PathId::child(id, key);
    if (pid.value >= table.size()) table.resize(std::size_t(pid.value) + 1, -1);
    table[pid.value] = ++counter;
  }
  for (const auto& [key, child] : node.children) numberWalk(child, PathId::child(id, key), counter);
}

}  // namespace

void StateNode::numberSignals(PathId id) const {
  std::unique_lock guard(numberLock());
  int counter = 0;
  numberWalk(*this, id, counter);
}

namespace signals {

std::vector<std::string> assignPrefixes(const std::vector<std::string>& requested) {
  std::vector<std::string> norm;
  norm.reserve(requested.size());
  std::set<std::string> wanted;
  for (const std::string& r : requested) {
    norm.push_back(normalise(r));
    if (!norm.back().empty()) wanted.insert(norm.back());
  }
  std::set<std::string> assigned;
  std::vector<std::string> out;
  out.reserve(requested.size());
  auto free = [&](const std::string& s) { return !wanted.count(s) && !assigned.count(s); };
  for (const std::string& r : norm) {
    std::string chosen;
    if (r.empty()) {
    } else if (!assigned.count(r)) {
      chosen = r;
    } else {
      for (char x = 'A'; x <= 'Z' && chosen.empty(); ++x)
        if (free(r + x)) chosen = r + x;
      for (char x = 'A'; x <= 'Z' && chosen.empty(); ++x)
        for (char y = 'A'; y <= 'Z' && chosen.empty(); ++y)
          if (free(r + x + y)) chosen = r + x + y;
    }
    if (!chosen.empty()) assigned.insert(chosen);
    out.push_back(std::move(chosen));
  }
  return out;
}

int numberOf(PathId id) {
  std::shared_lock guard(numberLock());
  const std::vector<int>& table = numberTable();
  return id.value < table.size() ? table[id.value] : -1;
}

std::string label(const std::string& prefix, int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", number);
  return prefix + buf;
}

}  // namespace signals
}  // namespace ovrak
