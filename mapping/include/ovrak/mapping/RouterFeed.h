#pragma once
// The router feed: for the mapping that drives the first live output in
// Mapping mode, every slice's input rect in its deck's pixels, as one line of
// JSON at mapping/feed. Rebuilt, with a new revision, only when what it reads
// changed. Application thread only.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

struct RouterFeedKey {
  int output = -1;
  int slot = -1;
  std::uint64_t slicesVersion = ~std::uint64_t(0);
  int sliceCount = -1;
  int canvasWidth = -1, canvasHeight = -1;
  std::array<std::pair<int, int>, 8> deckSizes{};
  friend bool operator==(const RouterFeedKey&, const RouterFeedKey&) = default;
};

// The first live output whose routing is Mapping; -1 when none.
int routerFeedOutput(const StateTree& tree);
RouterFeedKey routerFeedKey(const StateTree& tree, int output);
std::string buildRouterFeed(const StateTree& tree, const RouterFeedKey& key, std::uint64_t rev);

class RouterFeed {
 public:
  // True when the feed was rebuilt.
  bool update(const StateTree& tree);
  const std::string& text() const { return text_; }
  std::uint64_t rev() const { return rev_; }

 private:
  RouterFeedKey key_;
  std::uint64_t rev_ = 0;
  std::string text_;
};

}  // namespace ovrak::mapping
