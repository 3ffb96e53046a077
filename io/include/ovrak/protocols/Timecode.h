#pragma once
// SMPTE timecode labels, frame counts and seconds, shared by MIDI time code,
// the clocks and the timelines. Rate codes: 0 = 24, 1 = 25, 2 = 29.97
// drop-frame, 3 = 29.97, 4 (and anything else) = 30 frames per second.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrak {

struct Timecode {
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
  std::int32_t seconds = 0;
  std::int32_t frames = 0;

  bool isValid(std::uint8_t rate) const;
  // Drop-frame labels that do not exist count as the first real frame of their minute.
  std::int64_t toFrames(std::uint8_t rate) const;
  friend bool operator==(const Timecode&, const Timecode&) = default;
};

namespace timecode {

// Frames per second written in the labels (24, 25 or 30).
int nominalRate(std::uint8_t rate);
double realRate(std::uint8_t rate);
// Wraps around 24 hours, also for negative counts.
Timecode fromFrames(std::int64_t frames, std::uint8_t rate);
double framesToSeconds(std::int64_t frames, std::uint8_t rate);
std::int64_t secondsToFrames(double seconds, std::uint8_t rate);
// "hh:mm:ss:ff", with ";" before the frames at drop-frame.
std::string format(const Timecode& tc, std::uint8_t rate);
// Four colon- or semicolon-separated fields of one or two digits; frames are
// not range-checked. dropFrame tells whether ";" stood before the frames.
std::optional<Timecode> parse(std::string_view text, bool* dropFrame = nullptr);

}  // namespace timecode
}  // namespace ovrak
