#pragma once
// The library's preview: a request block that the library writes and the
// engine answers, and the engine's probe that reads a picture back without
// waiting for the GPU and tells whether it shows anything.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace ovrak::engine {

// Shared by the library (any thread, asks) and the engine thread (answers);
// the mutex guards every field.
struct LibraryPreviewRequest {
  std::mutex mutex;
  // The ask. Raise `serial` for every new request.
  std::uint64_t serial = 0;
  bool active = false;
  std::int32_t mode = 0;   // 0 a generator slot's on-air picture, 1 the generator `generatorId` played
  std::int32_t slot = -1;  // mode 0: the generator slot 0..255
  std::string generatorId;
  float timeoutSeconds = 3.f;
  // The answer, for the request `answered`.
  std::uint64_t answered = 0;
  std::int32_t result = 0;  // 0 none yet, 1 success, 2 failure
  std::int32_t kind = 0;    // a component's, once it plays: 1 source, 2 effect; 0 otherwise
  std::string error;
  std::int32_t width = 0;   // of `pixels`
  std::int32_t height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA rows top to bottom; null without a picture
  unsigned texture = 0;  // the preview player's picture (engine context), 0 when it plays nothing
};

// The built-in picture an effect is previewed over: RGBA rows top first,
// width x height (each at least 1), drawn from a 320 x 240 design.
std::vector<std::uint8_t> testPicturePixels(int width, int height);
// The same as a GL texture (linear, clamped to the edge); 0 when none could be made.
unsigned makeTestPicture(int width, int height);

// Reads a picture back at 160 x 120 for the request being served: success
// as soon as it holds more than one colour; at the time-out, a picture that
// could be read, even of one colour, still succeeds. Engine thread.
class LibraryPreviewProbe {
 public:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  // The size a previewed generator is played at.
  static constexpr int kPlayWidth = 320;
  static constexpr int kPlayHeight = 240;

  LibraryPreviewProbe() = default;
  LibraryPreviewProbe(const LibraryPreviewProbe&) = delete;
  LibraryPreviewProbe& operator=(const LibraryPreviewProbe&) = delete;

  // The slot request: `pictures` holds the on-air picture of each slot (0 none), `count` of them used.
  void serveSlot(LibraryPreviewRequest& request, std::span<const unsigned> pictures, int count, int width, int height);

  // For the preview player: starts serving the request `serial`.
  void begin(std::uint64_t serial, float timeoutSeconds);
  // One frame of the served request with its picture (0 when it has none yet).
  void observe(LibraryPreviewRequest& request, unsigned texture, int width, int height);
  // Answers failure with `error` unless the request is answered already.
  void fail(LibraryPreviewRequest& request, const std::string& error);
  bool answered() const { return answered_; }
  std::uint64_t serial() const { return serial_; }
  void release();

 private:
  void answer(LibraryPreviewRequest& request, int result, const std::string& error);
  bool oneColour() const;

  std::uint64_t serial_ = 0;
  bool serving_ = false;
  bool answered_ = false;
  double start_ = 0.0;
  float timeout_ = 0.f;
  bool pending_ = false;
  bool havePicture_ = false;
  void* fence_ = nullptr;
  unsigned target_ = 0, targetFramebuffer_ = 0, readFramebuffer_ = 0, packBuffer_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace ovrak::engine
