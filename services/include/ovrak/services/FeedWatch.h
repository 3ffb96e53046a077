#pragma once
// Keeps the "Host Slices" text parameters of playing components equal to the
// mapping's router feed (mapping/feed): the callback runs when the feed text
// or anything under "compositor" changed since its last pass. Application thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {
class StateTree;
}

namespace ovrak {

struct FeedWatch {
  using Callback = int (*)(StateTree& tree, std::string_view feed);
  Callback callback = nullptr;
  std::string lastText;
  std::uint64_t lastVersion = ~std::uint64_t(0);

  // The callback's count, or 0 when there is no feed or nothing moved.
  int run(StateTree& tree);
};

namespace deck {
// Appends the generator slots of one bank whose "Host Slices" differs from the feed.
void hostSlicesTargets(const StateTree& tree, int bank, std::string_view feed, std::vector<int>& out);
// Writes the feed into the generator slots' "Host Slices"; returns how many.
int feedHostSlices(StateTree& tree, std::string_view feed);
}  // namespace deck

}  // namespace ovrak
