// Timecode arithmetic. Drop-frame skips labels ;00 and ;01 at the start of
// every minute that is not a multiple of ten.
#include "ovrak/protocols/Timecode.h"

#include <cmath>
#include <cstdio>

namespace ovrak {
namespace {

constexpr std::int64_t kTcDropDay = 2589408;  // frames of 24 hours at 29.97 drop-frame
constexpr std::int64_t kTcDropTenMinutes = 17982;
constexpr std::int64_t kTcDropMinute = 1798;

}  // namespace

bool Timecode::isValid(std::uint8_t rate) const {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return false;
  if (frames < 0 || frames >= timecode::nominalRate(rate)) return false;
  if (rate == 2 && seconds == 0 && frames < 2 && minutes % 10 != 0) return false;
  return true;
}

std::int64_t Timecode::toFrames(std::uint8_t rate) const {
  const std::int64_t n = timecode::nominalRate(rate);
  std::int64_t result = n * (std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds) + frames;
  if (rate == 2) {
    const std::int64_t m = std::int64_t{hours} * 60 + minutes;
    result -= 2 * (m - m / 10);
    if (seconds == 0 && frames < 2 && minutes % 10 != 0) result += 2 - frames;
  }
  return result;
}

namespace timecode {

int nominalRate(std::uint8_t rate) {
  switch (rate) {
    case 0: return 24;
    case 1: return 25;
    default: return 30;
  }
}

double realRate(std::uint8_t rate) {
  switch (rate) {
    case 0: return 24.0;
    case 1: return 25.0;
    case 2:
    case 3: return 30000.0 / 1001.0;
    default: return 30.0;
  }
}

Timecode fromFrames(std::int64_t frames, std::uint8_t rate) {
  std::int64_t c = 0;
  if (rate == 2) {
    c = frames % kTcDropDay;
    if (c < 0) c += kTcDropDay;
    const std::int64_t d = c / kTcDropTenMinutes;
    const std::int64_t e = c % kTcDropTenMinutes;
    c += 18 * d;
    if (e > 1) c += 2 * ((e - 2) / kTcDropMinute);
  } else {
    const std::int64_t day = rate == 0 ? 2073600 : rate == 1 ? 2160000 : 2592000;
    c = frames % day;
    if (c < 0) c += day;
  }
  const std::int64_t n = nominalRate(rate);
  Timecode tc;
  tc.frames = static_cast<std::int32_t>(c % n);
  tc.seconds = static_cast<std::int32_t>((c / n) % 60);
  tc.hours = static_cast<std::int32_t>(c / n / 3600);
  tc.minutes = static_cast<std::int32_t>(c / n / 60 - std::int64_t{tc.hours} * 60);
  return tc;
}

double framesToSeconds(std::int64_t frames, std::uint8_t rate) { return static_cast<double>(frames) / realRate(rate); }

std::int64_t secondsToFrames(double seconds, std::uint8_t rate) {
  return static_cast<std::int64_t>(std::floor(realRate(rate) * seconds + 0.000001));
}

std::string format(const Timecode& tc, std::uint8_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", tc.hours, tc.minutes, tc.seconds, rate == 2 ? ';' : ':',
                tc.frames);
  return text;
}

std::optional<Timecode> parse(std::string_view text, bool* dropFrame) {
  if (text.empty()) return std::nullopt;
  std::int32_t fields[4] = {};
  int digits = 0;
  int separators = 0;
  bool drop = false;
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9') {
      if (++digits > 2) return std::nullopt;
      fields[separators] = fields[separators] * 10 + (ch - '0');
    } else if (ch == ':' || ch == ';') {
      if (digits == 0 || separators == 3) return std::nullopt;
      if (++separators == 3) drop = ch == ';';
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (separators != 3 || digits == 0) return std::nullopt;
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  if (dropFrame) *dropFrame = drop;
  return Timecode{fields[0], fields[1], fields[2], fields[3]};
}

}  // namespace timecode
}  // namespace ovrak
