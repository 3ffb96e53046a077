// The capture's moves between recording, writing and idle, on the application thread.
#include "ovrak/TraceRecorder.h"

namespace ovrak::perf {

namespace {
constexpr int kStepMainRow = 2;
constexpr int kStepLedRow = 3;
}  // namespace

void TraceRecorder::step() {
  const std::int32_t s = state.load();
  if (s == kTraceRecording) {
    if (!rows[0].full || !rows[1].full || !rows[kStepMainRow].full) return;
    // Closed first, so that the LED thread takes no further frame while we wait for it.
    rows[kStepLedRow].full.exchange(true);
    if (rows[kStepLedRow].busy) return;  // mid-sample: try again next step
    state = kTraceWriting;
    if (writer.joinable()) writer.join();
    writer = std::thread(writeTrace, std::ref(*this));
  } else if (s == kTraceWriting) {
    if (!writerDone) return;
    // A capture held at writing by begin() has no writer yet; never join nothing.
    if (writer.joinable()) writer.join();
    lastPath = writerPath;
    lastError = writerError;
    for (TraceRow& row : rows) {
      std::vector<TraceSample>().swap(row.samples);
      row.used = 0;
    }
    stopRequested = false;
    started = false;
    state = kTraceIdle;
  }
}

}  // namespace ovrak::perf
