// MIDI beat clock and MIDI time code readers.
#include "ovrak/protocols/MidiSyncReaders.h"

#include <algorithm>
#include <cmath>

#include "ovrak/protocols/Timecode.h"

namespace ovrak::protocols {
namespace {

// Time code type bits 0..3 -> rate codes 24, 25, 29.97 drop-frame, 30.
std::uint8_t syncRateFromBits(int bits) {
  static constexpr std::uint8_t kRates[4] = {0, 1, 2, 4};
  return kRates[bits & 3];
}

}  // namespace

void TempoEstimator::tick(double time) {
  if (count_ > 0 && (time - lastTick_ > gap || time <= lastTick_)) {
    head_ = 0;
    count_ = 0;
  }
  if (count_ < kSize) {
    ticks_[(head_ + count_) % kSize] = time;
    ++count_;
  } else {
    ticks_[head_] = time;
    head_ = (head_ + 1) % kSize;
  }
  lastTick_ = time;
  if (count_ < 2) return;

  const int n = count_ - 1;
  std::array<double, kSize - 1> intervals{};
  for (int i = 0; i < n; ++i) intervals[i] = ticks_[(head_ + i + 1) % kSize] - ticks_[(head_ + i) % kSize];
  std::array<double, kSize - 1> sorted = intervals;
  std::sort(sorted.begin(), sorted.begin() + n);
  const double m = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  if (m <= 0.0) return;
  bool steady = true;
  for (int i = 0; i < n; ++i) steady = steady && intervals[i] >= 0.5 * m && intervals[i] <= 1.5 * m;

  double s = 0.0;
  double u = 0.0;
  double t = 0.0;
  if (steady) {
    const double first = ticks_[head_];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < count_; ++i) {
      const double x = i;
      const double y = ticks_[(head_ + i) % kSize] - first;
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
    }
    const double k = count_;
    const double sxxCentred = sxx - sx * sx / k;
    s = (sxy - sx * sy / k) / sxxCentred;
    const double b = (sy - s * sx) / k;
    double squares = 0.0;
    for (int i = 0; i < count_; ++i) {
      const double r = ticks_[(head_ + i) % kSize] - first - (s * i + b);
      squares += r * r;
    }
    u = std::sqrt(squares / k);
    t = u / std::sqrt(sxxCentred);
  } else {
    std::array<double, kSize - 1> deviations{};
    for (int i = 0; i < n; ++i) deviations[i] = std::fabs(intervals[i] - m);
    std::sort(deviations.begin(), deviations.begin() + n);
    s = m;
    u = t = deviations[n / 2];
  }
  if (s <= 0.0) return;
  double v = 60.0 / (24.0 * s);
  const double w = bpm;
  if (n >= kSize - 1 && w > 0.0) {
    const double band = 3.0 * v * t / s;
    const double change = std::fabs(v - w);
    const double weight = band > change ? alpha : band > 0.0 ? std::min(change * alpha / band, 1.0) : 1.0;
    v = w + (v - w) * weight;
  }
  bpm = v;
  jitterMs = u * 1000.0;
}

void MidiClockReader::publish(double time) {
  pending_.beats = static_cast<double>(clocks_) / 24.0;
  pending_.running = running_;
  pending_.bpm = tempo_.bpm;
  pending_.jitterMs = tempo_.jitterMs;
  pending_.time = time;
  ++pending_.sequence;
  fresh_ = true;
}

void MidiClockReader::feed(std::uint8_t byte, double time) {
  switch (byte) {
    case 0xF2: sppState_ = 1; return;
    case 0xF8:
      tempo_.tick(time);
      if (running_) {
        if (skipNextClock_) skipNextClock_ = false;
        else ++clocks_;
      }
      publish(time);
      return;
    case 0xFA:
      clocks_ = 0;
      running_ = true;
      skipNextClock_ = true;
      publish(time);
      return;
    case 0xFB:
      running_ = true;
      skipNextClock_ = true;
      publish(time);
      return;
    case 0xFC:
      running_ = false;
      skipNextClock_ = false;
      publish(time);
      return;
    default: break;
  }
  if (byte > 0xF7) return;  // other real-time bytes leave a song position alone
  if (byte >= 0x80) {
    sppState_ = 0;
    return;
  }
  if (sppState_ == 1) {
    sppLsb_ = byte;
    sppState_ = 2;
  } else if (sppState_ == 2) {
    sppState_ = 0;
    clocks_ = (std::int64_t{sppLsb_} + 128 * std::int64_t{byte}) * 6;
    publish(time);
  }
}

std::optional<MidiClockReading> MidiClockReader::take() {
  if (!fresh_) return std::nullopt;
  fresh_ = false;
  return pending_;
}

void TimecodeReader::feed(std::uint8_t byte, double time) {
  if (byte > 0xF7) return;
  if (inSysEx_) {
    if (byte == 0xF7) {
      inSysEx_ = false;
      endSysEx(time);
      return;
    }
    if (byte >= 0x80) {
      inSysEx_ = false;
      status(byte);
      return;
    }
    if (sysExLength_ < static_cast<int>(sysEx_.size())) sysEx_[sysExLength_] = byte;
    ++sysExLength_;
    return;
  }
  if (byte >= 0x80) {
    status(byte);
    return;
  }
  if (awaitingPiece_) {
    awaitingPiece_ = false;
    piece(byte, time);
  }
}

void TimecodeReader::status(std::uint8_t byte) {
  if (byte == 0xF0) {
    inSysEx_ = true;
    sysExLength_ = 0;
    awaitingPiece_ = false;
  } else {
    awaitingPiece_ = byte == 0xF1;
  }
}

void TimecodeReader::endSysEx(double time) {
  if (sysExLength_ != 8 || sysEx_[0] != 0x7F || sysEx_[2] != 0x01 || sysEx_[3] != 0x01) return;
  const std::uint8_t hr = sysEx_[4];
  const std::uint8_t rate = syncRateFromBits(hr >> 5);
  const Timecode tc{hr & 0x1F, sysEx_[5] & 0x3F, sysEx_[6] & 0x3F, sysEx_[7] & 0x1F};
  if (!tc.isValid(rate)) return;
  run_ = 0;
  direction_ = 0;
  lastPiece_ = -1;
  pending_ = TimecodeReading{tc.toFrames(rate), rate, time, 0, true};
  fresh_ = true;
  ++count_;
}

void TimecodeReader::piece(std::uint8_t b, double time) {
  const int p = (b >> 4) & 7;
  if (run_ >= 1 && p == (lastPiece_ + 1) % 8 && direction_ >= 0) {
    direction_ = 1;
    ++run_;
  } else if (run_ >= 1 && p == (lastPiece_ + 7) % 8 && direction_ <= 0) {
    direction_ = -1;
    ++run_;
  } else {
    direction_ = 0;
    run_ = 1;
  }
  lastPiece_ = p;
  pieces_[p] = b & 0x0F;
  pieceTimes_[p] = time;
  if (run_ < 8 || !((direction_ == 1 && p == 7) || (direction_ == -1 && p == 0))) return;
  const Timecode tc{(pieces_[7] & 1) << 4 | pieces_[6], (pieces_[5] & 3) << 4 | pieces_[4],
                    (pieces_[3] & 3) << 4 | pieces_[2], (pieces_[1] & 1) << 4 | pieces_[0]};
  const std::uint8_t rate = syncRateFromBits(pieces_[7] >> 1);
  if (!tc.isValid(rate)) return;
  pending_ = TimecodeReading{tc.toFrames(rate), rate, direction_ == 1 ? pieceTimes_[0] : pieceTimes_[7], direction_,
                             false};
  fresh_ = true;
  ++count_;
}

std::optional<TimecodeReading> TimecodeReader::take() {
  if (!fresh_) return std::nullopt;
  fresh_ = false;
  return pending_;
}

}  // namespace ovrak::protocols
