// Any byte stream into both MIDI sync readers (times grow by the low bits of
// each byte), and any text through timecode parse, format and frame counts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/protocols/MidiSyncReaders.h"
#include "ovrak/protocols/Timecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ovrak::protocols::MidiSyncReader reader;
  double time = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    // Steps of 0..7 ms, and now and then a step back in time.
    time += (data[i] & 7) * 0.001 - ((data[i] & 0x78) == 0x78 ? 0.01 : 0.0);
    reader.clock.feed(data[i], time);
    reader.timecode.feed(data[i], time);
    if (const auto c = reader.clock.take()) {
      if (!std::isfinite(c->bpm) || c->bpm < 0.0 || !std::isfinite(c->jitterMs) || c->beats < 0.0) std::abort();
    }
    if (const auto t = reader.timecode.take()) {
      if (t->frames < 0 || t->frames >= 2592000 || (t->rate != 0 && t->rate != 1 && t->rate != 2 && t->rate != 4)) {
        std::abort();
      }
      const ovrak::Timecode tc = ovrak::timecode::fromFrames(t->frames, t->rate);
      if (!tc.isValid(t->rate) || tc.toFrames(t->rate) != t->frames) std::abort();
    }
  }
  bool drop = false;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto tc = ovrak::timecode::parse(text, &drop)) {
    const std::uint8_t rate = drop ? 2 : 4;
    const auto again = ovrak::timecode::parse(ovrak::timecode::format(*tc, rate));
    if (!again || !(*again == *tc)) std::abort();
    if (tc->isValid(rate) && !(ovrak::timecode::fromFrames(tc->toFrames(rate), rate) == *tc)) std::abort();
  }
  return 0;
}
