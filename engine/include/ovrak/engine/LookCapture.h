#pragma once
// The remote-control look tool's picture: takes one request at a time from
// the MCP server's look slot, checks that its target exists, adds it to the
// frame's monitor demand and, after rendering, reads the picture back scaled
// to the request's longest edge without waiting for the GPU. Engine thread
// only, with its context current; the slot is shared under its own mutex.
#include <cstdint>

#include "ovrak/LookSlot.h"
#include "ovrak/MonitorDemand.h"
#include "ovrak/engine/ReadbackTarget.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::engine {

class LookCapture {
 public:
  struct Size {
    int width = 1;
    int height = 1;
  };
  // The read size of a srcW x srcH picture whose longest edge may not exceed maxEdge.
  static Size fitToEdge(int srcW, int srcH, int maxEdge);

  LookCapture() = default;
  LookCapture(const LookCapture&) = delete;
  LookCapture& operator=(const LookCapture&) = delete;

  // Set by the top-level object before the engine starts; null: no MCP server.
  mcp::LookSlot* slot = nullptr;

  // Before the frame decides what to render; may answer at once (code 1).
  void accept(const StateTree& tree, int activeDeck, MonitorDemand& demand, double now);
  // After rendering, with the picture the frame resolved for target() (0: none).
  void capture(unsigned texture, int width, int height, std::uint64_t frame, double now);
  // Engine finish.
  void release();

  bool pending() const { return pending_; }
  bool inFlight() const { return inFlight_; }
  const MonitorTarget& target() const { return target_; }
  // The active deck when the request was last checked; -1 none.
  int activeDeck() const { return activeDeck_; }

 private:
  bool startReadback(unsigned texture, int srcW, int srcH, std::uint64_t frame);
  void poll();
  void finish(LookCaptureResult result);
  void resetRequest();

  bool pending_ = false;
  bool inFlight_ = false;
  std::uint64_t id_ = 0;
  MonitorTarget target_{2, 0};
  int activeDeck_ = -1;
  int maxEdge_ = 768;
  float timeout_ = 1.5f;
  double requestTime_ = 0.0;
  int readWidth_ = 0, readHeight_ = 0;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  std::uint64_t frame_ = 0;

  ReadbackTarget readback_;
};

}  // namespace ovrak::engine
