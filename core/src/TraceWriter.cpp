// The trace writer thread: turns a closed capture into a Chrome trace-event
// JSON file, written compactly to a temporary file and then renamed into place.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "ovrak/Dirs.h"
#include "ovrak/PlatformTime.h"
#include "ovrak/TraceRecorder.h"

namespace ovrak::perf {

namespace {
constexpr const char* kThreadNames[kTraceRows] = {"engine", "application", "main", "led"};

// A quote and a backslash get a backslash; the texts are the program's own names.
void putEscaped(std::FILE* f, const char* text) {
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '"' || *c == '\\') std::fputc('\\', f);
    std::fputc(*c, f);
  }
}

void putFlagWords(std::FILE* f, std::uint8_t flags) {
  static constexpr struct {
    std::uint8_t bit;
    const char* word;
  } kWords[] = {{kHitchReload, "reload"}, {kHitchTox, "tox"}, {kHitchResolution, "resolution"}, {kHitchAdopt, "adopt"}};
  bool first = true;
  for (const auto& w : kWords) {
    if (!(flags & w.bit)) continue;
    if (!first) std::fputc(' ', f);
    std::fputs(w.word, f);
    first = false;
  }
}

void writeDocument(std::FILE* f, const TraceRecorder& rec) {
  const TraceMeta& m = rec.meta;
  std::fputs("{\"displayTimeUnit\":\"ms\",\"otherData\":{\"app\":\"ovrak\",\"version\":\"", f);
  putEscaped(f, m.version.c_str());
  std::fputs("\",\"platform\":\"", f);
  putEscaped(f, m.platform.c_str());
  std::fprintf(f, "\",\"canvas\":\"%dx%d\",\"engineFpsTarget\":%.0f,\"captured\":\"", int(m.canvasWidth),
               int(m.canvasHeight), double(m.engineFpsTarget));
  putEscaped(f, m.captured.c_str());
  std::fputs("\"},\"traceEvents\":[", f);

  bool firstEvent = true;
  auto open = [&] {
    if (!firstEvent) std::fputc(',', f);
    firstEvent = false;
  };
  for (int j = 0; j < kTraceRows; ++j) {
    const TraceRow& row = rec.rows[std::size_t(j)];
    if (!row.enabled || row.used == 0) continue;
    const int tid = j + 1;
    const char* thread = kThreadNames[j];
    open();
    std::fprintf(f, "{\"ph\":\"M\",\"pid\":1,\"tid\":%d,\"name\":\"thread_name\",\"args\":{\"name\":\"%s\"}}", tid,
                 thread);
    for (std::uint64_t n = 0; n < row.used; ++n) {
      const TraceSample& s = row.samples[std::size_t(n)];
      const double t0 = s.t * 1e6;
      double running = t0;
      for (int k = 0; k < row.stageCount; ++k) {
        const double dur = double(s.values[std::size_t(k)]) * 1000.0;
        if (!(dur > 0.0)) continue;
        open();
        std::fprintf(f, "{\"ph\":\"X\",\"pid\":1,\"tid\":%d,\"cat\":\"%s\",\"name\":\"", tid, thread);
        putEscaped(f, row.names[std::size_t(k)]);
        std::fprintf(f, "\",\"ts\":%.1f,\"dur\":%.1f}", running, dur);
        running += dur;
      }
      const float frameMs = s.values[kProfileStages];
      if (s.budgetMs > 0.f && double(frameMs) > 1.5 * double(s.budgetMs)) {
        open();
        std::fprintf(f,
                     "{\"ph\":\"i\",\"pid\":1,\"tid\":%d,\"s\":\"t\",\"name\":\"hitch %.1f ms\",\"ts\":%.1f,"
                     "\"args\":{\"budgetMs\":%.1f,\"flags\":\"",
                     tid, double(frameMs), t0, double(s.budgetMs));
        putFlagWords(f, s.flags);
        std::fputs("\"}}", f);
      }
      if (j == 0 && s.gpuMs >= 0.f) {
        open();
        std::fprintf(f, "{\"ph\":\"C\",\"pid\":1,\"tid\":%d,\"name\":\"gpu frame\",\"ts\":%.1f,\"args\":{\"ms\":%.2f}}",
                     tid, t0, double(s.gpuMs));
      }
    }
  }
  std::fputs("]}", f);
}

std::string traceFileName(const std::string& folder) {
  const LocalTime lt = localTimeNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", lt.year, lt.month, lt.day, lt.hour, lt.minute,
                lt.second);
  const std::string base = folder + "/ovrak-trace-" + stamp;
  std::string name = base + ".json";
  std::error_code ec;
  for (int n = 2; n <= 999 && std::filesystem::exists(name, ec); ++n) name = base + "-" + std::to_string(n) + ".json";
  return name;
}

void writeTraceFile(TraceRecorder& rec) {
  const std::string folder = dirs::configDir() + "/traces";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows as the open failure

  const std::string name = traceFileName(folder);
  const std::string temp = name + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    rec.writerError = "could not open " + temp + " for writing";
    return;
  }
  writeDocument(f, rec);
  const bool writeFailed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || writeFailed) {
    rec.writerError = "failed writing " + temp;
    std::filesystem::remove(temp, ec);
    return;
  }
  std::filesystem::rename(temp, name, ec);
  if (ec) {
    rec.writerError = "failed to replace " + name + ": " + ec.message();
    return;
  }
  rec.writerPath = name;
  rec.writerError.clear();
}
}  // namespace

void writeTrace(TraceRecorder& rec) {
  rec.writerPath.clear();
  rec.writerError.clear();
  writeTraceFile(rec);
  rec.writerDone = true;
}

}  // namespace ovrak::perf
