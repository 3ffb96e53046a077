#include "ovrak/persistence/SignalLabels.h"

#include <algorithm>
#include <cctype>

#include "ovrak/SignalNumbers.h"
#include "ovrak/StateTree.h"

namespace ovrak {

namespace entities {

std::vector<std::string> uniqueTags(const std::vector<std::string>& hints) { return signals::assignPrefixes(hints); }

std::string tagLetters(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) out.push_back(static_cast<char>(std::toupper(u)));
  }
  return out;
}

void numberSignals(const StateNode& node, PathId base) { node.numberSignals(base); }

int signalNumber(PathId id) { return signals::numberOf(id); }

std::string pathLabel(const std::string& tag, PathId id, std::size_t start) {
  const Path& keys = PathId::entry(id).segs;
  std::string result = tag + "\xC2\xB7";
  std::string pending;
  bool first = true;
  auto append = [&](const std::string& piece) {
    if (!first) result.push_back('.');
    result += piece;
    first = false;
  };
  for (std::size_t j = start; j + 1 < keys.size(); ++j) {
    const std::string& name = keys::nameOf(keys[j].key);
    const bool digits = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      // Lists are shown counted from 1.
      std::string number = name;
      int carry = 1;
      for (auto it = number.rbegin(); it != number.rend() && carry; ++it) {
        if (*it == '9') {
          *it = '0';
        } else {
          ++*it;
          carry = 0;
        }
      }
      if (carry) number.insert(number.begin(), '1');
      number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
      append(pending + number);
      pending.clear();
    } else {
      if (!pending.empty()) append(pending);
      pending = name.empty() ? std::string("?")
                             : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    }
  }
  if (!pending.empty()) append(pending);
  return result;
}

}  // namespace entities

std::string withNumber(const std::string& text, unsigned n) { return signals::label(text, static_cast<int>(n)); }

std::size_t keepIndexChildren(StateNode& node, std::size_t n) {
  return std::erase_if(node.children, [n](const auto& c) {
    const int idx = keys::indexOf(c.first);
    return idx < 0 || static_cast<std::size_t>(idx) >= n;
  });
}

}  // namespace ovrak
