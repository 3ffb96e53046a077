#pragma once
// The pool through which the engine hands pictures to the interface: each
// requested surface is blitted into one of three pool textures per slot, and a
// pool texture is reused only once an acknowledgement shows it consumed.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ovrak/PreviewPacing.h"
#include "ovrak/UiFrameSurface.h"

namespace ovrak::engine {

// Engine thread, with the engine's context current; except `ack` (the
// consumer's thread) and `enabled`, which the top-level object sets before start.
class PublishPool final : public AckSink {
 public:
  static constexpr int kTexturesPerSlot = 3;

  struct PublishAck {
    std::uint64_t frame = 0;
    void* fence = nullptr;  // GL sync object of the consumer, may be null
    std::vector<FrameRequest> requests;
    std::uint64_t ackSeq = 0;
  };
  struct PoolTexture {
    unsigned texture = 0;
    std::uint64_t stamp = 0;  // engine frame at which it was last handed out
  };
  struct PublishSlot {
    std::array<PoolTexture, kTexturesPerSlot> entries{};
    int width = 0;  // of the current allocation, 0 = none
    int height = 0;
    unsigned current = 0;  // last handed out
    // What `current` was blitted from, and the content serial then.
    unsigned source = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::uint64_t sourceSerial = 0;
  };
  struct Retired {
    std::uint64_t frame = 0;
    unsigned texture = 0;
    void* fence = nullptr;
  };
  struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };

  PublishPool();
  ~PublishPool() override;  // deletes no GL object: releaseAll must have run
  PublishPool(const PublishPool&) = delete;
  PublishPool& operator=(const PublishPool&) = delete;

  // Consumer thread: frame n drawn; blocks only on the mailbox mutex. Only the
  // newest ack is kept: a replaced one's fence is deleted.
  void ack(std::uint64_t frame, void* fence, std::vector<FrameRequest> requests,
           std::uint64_t ackSeq) override;

  // Once per engine frame before the first publish; now in steady seconds.
  // `picturesRepeat`: every texture the frame publishes holds what it held in
  // the previous frame, so a slot already copied from it is not copied again.
  void beginPublish(std::uint64_t frame, double now, bool picturesRepeat = false);
  // The texture to show for the slot this frame (0: nothing). readFbo and
  // drawFbo are framebuffer names the engine keeps for these blits.
  unsigned publish(int slot, unsigned texture, int width, int height, unsigned readFbo, unsigned drawFbo);
  unsigned blitToSlot(int slot, unsigned src, int srcWidth, int srcHeight, int width, int height, unsigned readFbo,
                      unsigned drawFbo);
  // Frees what acknowledgements showed consumed or what is older than 32 frames.
  void collectRetired();
  // Deletes every GL object of the pool; needs the engine context.
  void releaseAll();

  static Size fitSize(float requestedWidth, float requestedHeight, int srcWidth, int srcHeight, int currentWidth);

  // The top-level object sets it at boot: an interface exists to consume pictures.
  bool enabled = true;
  ThumbRateGovernor governor;
  ThumbSchedule stagger;  // refresh phases of the preview slots, by ack sequence
  SurfaceTable surfaces;  // the request table: valid = requested, alwaysFresh = live

  // Counters, per frame unless noted.
  std::uint64_t frame = 0;
  std::uint64_t consumed = 0;  // highest frame any ack reported
  std::uint64_t highestAckSeq = 0;
  std::uint32_t blits = 0;
  std::uint32_t starved = 0;
  std::uint32_t reuses = 0;
  std::uint32_t previewBlits = 0;
  std::uint32_t outputBlits = 0;
  std::uint64_t previewBytes = 0;
  std::uint64_t outputBytes = 0;
  std::uint32_t lastRequestCount = 0;
  std::uint64_t consumedAtPublish = 0;
  std::uint64_t resizes = 0;  // cumulative
  std::uint64_t contentSerial = 1;  // raised by every frame whose pictures may differ from the last

  const PublishSlot& slot(int s) const { return slots_[std::size_t(s)]; }
  bool served(int s) const { return served_[std::size_t(s)]; }
  std::size_t retiredTextures() const { return retiredTextures_.size(); }
  std::size_t retiredFences() const { return retiredFences_.size(); }

 private:
  std::optional<PublishAck> takeAck();
  void mergeRequests(const std::vector<FrameRequest>& requests, double now);
  void noteServed(int s);
  void retireSlot(PublishSlot& slot);
  static void dropAck(PublishAck& a);

  std::mutex ackMutex_;
  std::optional<PublishAck> ackMailbox_;  // consumer -> engine, newest only

  std::array<PublishSlot, kSurfaceSlots> slots_{};
  std::array<bool, kSurfaceSlots> served_{};
  std::array<bool, kSurfaceSlots> seenInAck_{};
  std::array<double, kSurfaceSlots> releasedAt_{};
  std::vector<std::uint16_t> requested_;  // unordered
  std::vector<std::uint16_t> servedList_;  // unordered
  std::deque<Retired> retiredTextures_;
  std::deque<Retired> retiredFences_;
};

}  // namespace ovrak::engine
