// Console lines of the frame profiler: hitch lines and the summary of the
// ones held back by the rate limit.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "ovrak/ProfileHistory.h"

namespace ovrak::perf {

namespace {
bool isSpecialColumn(int i, const TickColumns& c) {
  return i == c.sleepRequestedColumn || i == c.sleepActualColumn || i == c.waitColumn;
}

void appendf(std::string& out, const char* fmt, double v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, fmt, v);
  if (n > 0) out.append(buf, std::size_t(std::min<int>(n, int(sizeof buf) - 1)));
}

// Built completely, then written in one call so lines of several threads do not interleave.
void writeLine(const std::string& line) {
  std::cout.write(line.data(), std::streamsize(line.size()));
  std::cout.flush();
}
}  // namespace

int dominantStage(const float* values, int count, const TickColumns& columns) {
  int best = -1;
  const int n = std::min(count, kProfileStages);
  for (int i = 0; i < n; ++i) {
    if (isSpecialColumn(i, columns) || !(values[i] > 0.f)) continue;
    if (best < 0 || values[i] > values[best]) best = i;
  }
  return best;
}

void logHitch(PerfLogState& state, const ProfileHistory& history, const HitchEntry& entry, double now) {
  if (state.summaryStart == 0.0) state.summaryStart = now;
  if (now - state.lastLineTime < 0.2) {
    ++state.suppressed;
    state.suppressedWorstMs = std::max(state.suppressedWorstMs, entry.frameMs);
    return;
  }
  state.lastLineTime = now;

  std::string line = "ovrak: hitch [";
  line += history.name ? history.name : "";
  line += "] ";
  appendf(line, "%.1f", entry.frameMs);
  line += " ms (budget ";
  appendf(line, "%.1f", entry.budgetMs);
  line += ")";

  // The three largest stages, largest first.
  const int n = std::min<int>(history.stageCount, kProfileStages);
  bool taken[kProfileStages] = {};
  for (int rank = 0; rank < 3; ++rank) {
    int best = -1;
    for (int i = 0; i < n; ++i) {
      if (!taken[i] && (best < 0 || entry.stages[std::size_t(i)] > entry.stages[std::size_t(best)])) best = i;
    }
    if (best < 0 || !(entry.stages[std::size_t(best)] > 0.f)) break;
    taken[best] = true;
    line += rank == 0 ? ": " : ", ";
    const char* stage = history.stageNames[std::size_t(best)];
    line += stage ? stage : "";
    line += " ";
    appendf(line, "%.1f", entry.stages[std::size_t(best)]);
  }

  int sub = -1;
  for (int i = 0; i < kProfileSubs; ++i) {
    if (!(entry.sub.mask & (1u << i))) continue;
    if (sub < 0 || entry.sub.values[std::size_t(i)] > entry.sub.values[std::size_t(sub)]) sub = i;
  }
  if (sub >= 0 && sub < history.subCount && history.subNames[std::size_t(sub)] &&
      entry.sub.values[std::size_t(sub)] > 0.f) {
    line += " (sub ";
    line += history.subNames[std::size_t(sub)];
    line += " ";
    appendf(line, "%.1f", entry.sub.values[std::size_t(sub)]);
    line += ")";
  }

  if (entry.ui.workMs >= 0.f) {
    line += " work=";
    appendf(line, "%.1f", entry.ui.workMs);
    if (entry.ui.panel[0] != '\0') {
      line += " panel=";
      line.append(entry.ui.panel, std::find(std::begin(entry.ui.panel), std::end(entry.ui.panel), '\0'));
      line += ":";
      appendf(line, "%.1f", entry.ui.panelMs);
    }
  }

  if (entry.flags != 0) {
    static constexpr struct {
      std::uint8_t bit;
      const char* word;
    } kWords[] = {{kHitchReload, "reload"},
                  {kHitchTox, "tox"},
                  {kHitchResolution, "resolution"},
                  {kHitchAdopt, "adopt"},
                  {kHitchGpu, "gpu"}};
    line += " [";
    bool first = true;
    for (const auto& w : kWords) {
      if (!(entry.flags & w.bit)) continue;
      if (!first) line += " ";
      line += w.word;
      first = false;
    }
    line += "]";
  }
  line += "\n";
  writeLine(line);
}

void logFrame(PerfLogState& state, const char* name, double now) {
  if (state.suppressed <= 0 || now - state.summaryStart < 10.0) return;
  std::string line = "ovrak: hitch [";
  line += name ? name : "";
  line += "] \u00d7";
  line += std::to_string(state.suppressed);
  line += " in ";
  appendf(line, "%.1f", now - state.summaryStart);
  line += " s, worst ";
  appendf(line, "%.1f", state.suppressedWorstMs);
  line += " ms\n";
  writeLine(line);
  state.suppressed = 0;
  state.suppressedWorstMs = 0.f;
  state.summaryStart = now;
}

}  // namespace ovrak::perf
