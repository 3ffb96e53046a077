#pragma once
// Card and grid-cell pictures handed from the engine thread (writer) to the
// Cards service (reader). The mutex guards the entries; the counters rise
// after each delivery so that a reader notices new pictures without locking.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ovrak {

struct CardThumbs {
  struct Entry {
    std::int32_t id = -1;      // the card, or for a cell picture its column
    std::uint64_t stamp = 0;   // the request's stamp
    std::int32_t bank = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::shared_ptr<std::vector<std::uint8_t>> pixels;  // RGBA, rows top to bottom
    std::int32_t row = -1;     // -1 for a card picture
  };

  static constexpr int kDecks = 8;
  static constexpr int kRows = 16;

  std::mutex mutex;
  std::array<Entry, kDecks> cards{};
  std::array<Entry, kDecks * kRows> cells{};  // deck * 16 + row
  // Both rise by one after every delivery; each reader compares one of them
  // with the value it saw last.
  std::atomic<std::uint64_t> serial{0};
  std::atomic<std::uint64_t> deliveries{0};

  // Stores a card picture (row -1) or a cell picture, then raises both
  // counters. Deck above 7 or row above 15: nothing.
  void deliver(int deck, Entry entry);
};

}  // namespace ovrak
