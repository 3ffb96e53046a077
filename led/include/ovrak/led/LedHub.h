#pragma once
// The process-wide meeting point of the LED code on its four threads: latest-
// value mailboxes, each under its own mutex, held only to move one value.
// Producers and consumers: taps "app" -> "engine"; sampled frames "engine" ->
// "led"; output settings "engine" -> "led"; live preview "led" -> main thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ovrak/LedTaps.h"

namespace ovrak {

struct LedSampledFrame {
  std::uint64_t planSerial = 0;
  std::int32_t pixelCount = 0;
  std::vector<float> samples;  // four planes: all red, all green, all blue, all alpha
};

struct LedLookSlot {
  float level = 1.f, red = 0.f, green = 0.f, blue = 0.f, white = 0.f;
  std::int32_t colourMode = 0;  // 1: the group shows the slot's own colour
};

struct LedOutputSettings {
  std::int32_t mode = 0;  // 0 Off, 1 Setup, 2 Live
  float master = 1.f;
  float blackout = 0.f;
  bool freeze = false;
  float colourTemperature = 0.f;
  std::array<LedLookSlot, 32> look{};
};

struct LedLivePreview {
  std::uint64_t planSerial = 0;
  std::int32_t pixelCount = 0;
  std::vector<std::uint8_t> rgba;
};

class LedHub {
 public:
  template <class T>
  class Mailbox {
   public:
    // Returns the unread value it replaced, for the caller to release unlocked.
    std::optional<T> put(T value) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!slot_) {
        slot_ = std::move(value);
        return std::nullopt;
      }
      std::swap(*slot_, value);
      return std::optional<T>(std::move(value));
    }
    std::optional<T> take() {
      std::lock_guard<std::mutex> lock(mutex_);
      std::optional<T> out = std::move(slot_);
      slot_.reset();
      return out;
    }
    // Whether a value waits unread.
    bool pending() {
      std::lock_guard<std::mutex> lock(mutex_);
      return slot_.has_value();
    }

   private:
    std::mutex mutex_;
    std::optional<T> slot_;
  };

  static LedHub& instance();

  Mailbox<std::shared_ptr<const LedTapList>> taps;
  Mailbox<LedSampledFrame> sampled;
  // Frames the worker is done with, back to the engine part to refill.
  Mailbox<LedSampledFrame> sampledBack;
  Mailbox<LedLivePreview> preview;

  void writeOutputSettings(const LedOutputSettings& s) {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings_ = s;
    settingsFresh_ = true;
    settingsWritten_ = true;
  }
  // The settings, whether they are fresh (cleared by this read) and whether any were written.
  LedOutputSettings readOutputSettings(bool& fresh, bool& written) {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    fresh = settingsFresh_;
    written = settingsWritten_;
    settingsFresh_ = false;
    return settings_;
  }

  std::atomic<bool> liveView{false};
  std::atomic<std::uint64_t> droppedSampleFrames{0};
  std::atomic<std::int32_t> sampledGroups{0};

 private:
  std::mutex settingsMutex_;
  LedOutputSettings settings_;
  bool settingsFresh_ = false;
  bool settingsWritten_ = false;
};

}  // namespace ovrak
