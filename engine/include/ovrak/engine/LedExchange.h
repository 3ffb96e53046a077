#pragma once
// The hand-over between the LED engine part (which posts tap lists and takes
// samples) and the engine's LED sampler (which takes lists and posts samples).
// Each mailbox holds only the newest value under its own mutex.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ovrak/LedTaps.h"

namespace ovrak::engine {

// The colours of one drawn list: 4 half floats (premultiplied RGBA) per tap, in list order.
struct LedSampleResult {
  std::uint64_t listIdentity = 0;
  std::uint64_t renderCount = 0;
  std::int32_t tapCount = 0;
  std::vector<std::uint16_t> values;
};

// Thread-safe: the LED engine part and the engine thread each take a mutex
// only to move a value in or out.
class LedExchange {
 public:
  // LED engine part: the newest list (null: no taps); replaces one not yet taken.
  void putTaps(std::shared_ptr<const LedTapList> list) {
    std::lock_guard<std::mutex> lock(tapMutex_);
    taps_ = std::move(list);
    tapsFresh_ = true;
  }
  // Engine thread: true with the list when a new one was put since the last take.
  bool takeTaps(std::shared_ptr<const LedTapList>& out) {
    std::lock_guard<std::mutex> lock(tapMutex_);
    if (!tapsFresh_) return false;
    tapsFresh_ = false;
    out = std::move(taps_);
    return true;
  }
  // Engine thread: replaces a result not yet taken.
  void putResult(LedSampleResult result) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    std::swap(result_, result);
    resultFresh_ = true;
  }
  // Engine thread: as putResult, and `result` comes back holding the slot's
  // previous buffer, so a warm sampler reuses what the reader handed back.
  void swapResult(LedSampleResult& result) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    std::swap(result_, result);
    resultFresh_ = true;
  }
  // LED engine part: true with the newest result in `into`, whose old buffer
  // goes back to the slot for the sampler's next read-back.
  bool takeResult(LedSampleResult& into) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (!resultFresh_) return false;
    resultFresh_ = false;
    std::swap(result_, into);
    return true;
  }
  // LED engine part.
  std::optional<LedSampleResult> takeResult() {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (!resultFresh_) return std::nullopt;
    resultFresh_ = false;
    return std::move(result_);
  }

  std::atomic<bool> active{false};             // written by the LED engine part each frame
  std::atomic<std::uint32_t> groupsDrawn{0};   // written by the sampler each frame
  std::atomic<std::uint64_t> dropped{0};       // read-backs not started or not collected

 private:
  std::mutex tapMutex_;
  std::shared_ptr<const LedTapList> taps_;
  bool tapsFresh_ = false;
  std::mutex resultMutex_;
  LedSampleResult result_;
  bool resultFresh_ = false;
};

}  // namespace ovrak::engine
