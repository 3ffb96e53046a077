// Reads arbitrary text as a cue file and as a steps text: the readers must
// never crash or throw, and whatever they accept must be written and read
// back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/persistence/CueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace ovrak::cues;
  const Result<Cue> cue = readCueFile(text);
  if (cue.ok()) {
    const Result<Cue> again = readCueFile(writeCueFile(*cue.value));
    if (!again.ok() || !(*again.value == *cue.value)) std::abort();
  } else if (cue.error.empty()) {
    std::abort();
  }
  const Result<std::vector<Step>> steps = parseSteps(text);
  if (steps.ok()) {
    const Result<std::vector<Step>> again = parseSteps(stepsToText(*steps.value));
    if (!again.ok() || !(*again.value == *steps.value)) std::abort();
  }
  if (const auto n = parseCueNumber(text)) {
    if (*n < 0 || *n > kMaxCueNumber || parseCueNumber(ovrak::formatMillis(*n)) != n) std::abort();
  }
  return 0;
}
