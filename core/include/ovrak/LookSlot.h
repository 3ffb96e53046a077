#pragma once
// The remote-control look tool's single request slot, shared by the MCP
// server's thread (which asks) and the engine thread (which answers). Its
// mutex guards state, request and answer; nothing else is shared.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ovrak {

// The engine's answer to one look request.
struct LookCaptureResult {
  enum Code : std::int32_t { kPicture = 0, kUnavailable = 1, kFailed = 2 };
  std::int32_t code = kFailed;
  std::int32_t width = 0;         // the picture delivered
  std::int32_t height = 0;
  std::int32_t sourceWidth = 0;   // the engine picture it was scaled from
  std::int32_t sourceHeight = 0;
  std::uint64_t frame = 0;        // engine frame number at capture
  std::shared_ptr<std::vector<std::uint8_t>> pixels;  // RGBA, rows top to bottom, alpha 255; code 0 only
};

}  // namespace ovrak

namespace ovrak::mcp {

struct LookRequest {
  std::uint64_t id = 0;
  std::int32_t targetKind = 2;   // an ovrak::MonitorTarget kind
  std::int32_t targetIndex = 0;
  std::int32_t maxEdge = 768;    // longest edge of the picture, pixels
  float timeoutSeconds = 1.5f;
};

class LookSlot {
 public:
  enum State : std::int32_t { kIdle = 0, kRequested = 1, kAnswered = 2 };

  // The waiting request; present only while the state is kRequested.
  std::optional<LookRequest> take();
  // The state is kRequested and the waiting request is `id`.
  bool stillWanted(std::uint64_t id);
  // Stores the result when the slot still waits for `id`; otherwise drops it.
  void answer(std::uint64_t id, LookCaptureResult result);

  // Guarded by mutex; the server writes a request and sets kRequested, and
  // takes the result back once the state is kAnswered.
  std::mutex mutex;
  State state = kIdle;
  LookRequest request;
  LookCaptureResult result;
};

}  // namespace ovrak::mcp
