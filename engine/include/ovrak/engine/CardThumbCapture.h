#pragma once
// Card and grid-cell thumbnails: reads each deck's request from the tree,
// tells the frame which deck sides to render, copies the pictures letterboxed
// into 160 x 160, reads them back without waiting for the GPU and hands them
// to the CardThumbs exchange. Engine thread only, with its context current.
#include <array>
#include <cstdint>
#include <functional>

namespace ovrak {
class StateTree;
struct CardThumbs;
}  // namespace ovrak

namespace ovrak::engine {

class CardThumbCapture {
 public:
  static constexpr int kSize = 160;
  static constexpr int kRing = 24;
  static constexpr int kBytes = kSize * kSize * 4;
  static constexpr double kPreviewWaitSeconds = 2.0;
  static constexpr double kFadingWaitSeconds = 6.0;

  // The picture of a layer's current content: (deck, bank, row) -> texture or 0.
  using CellProvider = std::function<unsigned(int deck, int bank, int row)>;

  struct Pending {
    bool pending = false;
    std::int32_t id = -1;
    std::int32_t bank = 0;
    std::uint64_t stamp = 0;
    std::uint32_t rows = 0;  // 16 bits used
    std::array<std::int32_t, 16> column{};
    double requestTime = 0.0;
  };

  // Where a picture of aspect w : h lands in the 160 x 160 target.
  struct Letterbox {
    int x0 = 0, y0 = 0, width = kSize, height = kSize;
  };
  static Letterbox letterbox(int aspectW, int aspectH);
  // Composes RGBA over the dark background with alpha 255; `premultiplied`
  // for a deck composite, straight alpha for a cell picture.
  static void composeOverBackground(std::uint8_t* rgba, std::size_t pixels, bool premultiplied);

  CardThumbCapture() = default;
  CardThumbCapture(const CardThumbCapture&) = delete;
  CardThumbCapture& operator=(const CardThumbCapture&) = delete;

  // Set by the top-level object before the engine starts; null disables thumbnails.
  CardThumbs* thumbs = nullptr;

  // Before the frame decides what to render: leaves bank0Decks / bank1Decks.
  // `secondBank`: per deck, whether it renders a preview side.
  void scanRequests(const StateTree& tree, const std::array<bool, 8>& secondBank, double now);
  // After the decks rendered. `deckTextures`: deck + bank * 8; `waitReady`
  // (A) and `waitFading` (B): per deck, the preview's ready and fading flags.
  void serve(const std::array<unsigned, 16>& deckTextures, const std::array<int, 8>& widths,
             const std::array<int, 8>& heights, const std::array<bool, 8>& waitReady,
             const std::array<bool, 8>& waitFading, double now, const CellProvider& cells);
  // Engine finish: every GL object goes; a failed target stays failed.
  void release();

  std::uint32_t bank0Decks = 0;  // bit d: deck d's program side must render this frame
  std::uint32_t bank1Decks = 0;  // bit d: deck d's preview side must render this frame
  const Pending& pending(int deck) const { return pending_[std::size_t(deck)]; }
  std::uint64_t lastServed(int deck) const { return lastServed_[std::size_t(deck)]; }
  int inFlight() const { return inFlight_; }
  bool resourcesFailed() const { return resourcesFailed_; }

 private:
  struct Slot {
    unsigned buffer = 0;
    void* fence = nullptr;
    std::int32_t deck = -1, id = -1, bank = 0, row = -1;
    bool cell = false;
    std::uint64_t stamp = 0;
  };

  void collect();
  void capture(int deck, unsigned texture, int srcW, int srcH, int aspectW, int aspectH, int id, int row, bool cell);
  bool ensureResources();
  void markServed(int deck);

  std::array<Pending, 8> pending_{};
  std::array<std::uint64_t, 8> lastServed_{};
  unsigned targetTexture_ = 0;
  unsigned targetFramebuffer_ = 0;
  unsigned readFramebuffer_ = 0;
  bool resourcesFailed_ = false;
  std::array<Slot, kRing> ring_{};
  int head_ = 0;
  int inFlight_ = 0;
};

}  // namespace ovrak::engine
