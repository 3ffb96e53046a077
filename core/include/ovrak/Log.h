#pragma once
// The log tee: std::cout, std::cerr and std::clog keep writing to the console
// as before, and every finished line is also kept, with its time, level and the
// writing thread's tag, in a process-wide ring of the newest 5000 entries.
// Only the C++ streams are teed; text written with printf goes to the console only.
#include <cstdint>
#include <deque>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak {

// Stored as int32; a value outside these prints as INFO.
enum class LogLevel : std::int32_t { Info = 0, Warn = 1, Error = 2 };

struct LogEntry {
  std::uint64_t seq = 0;  // 1 for the process's first entry
  std::int64_t time = 0;  // ms since 1970-01-01 UTC, when the line was finished
  LogLevel level = LogLevel::Info;
  std::string tag;   // the writing thread's tag, may be empty
  std::string text;  // without its line break
};

// The newest entries, oldest first. Thread-safe: one mutex guards everything.
class LogRing {
 public:
  static constexpr std::uint64_t capacity = 5000;

  void push(LogLevel level, std::string tag, std::string text, std::int64_t time);
  // Removes every entry and zeroes dropped; sequence numbers continue.
  void clear();
  // Entries evicted since the last clear.
  std::uint64_t dropped() const;
  // Copies of the entries whose seq is greater than `after`, oldest first.
  std::vector<LogEntry> since(std::uint64_t after) const;

 private:
  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;
  std::uint64_t nextSeq_ = 1;
  std::uint64_t dropped_ = 0;
};

namespace log {

// A stream buffer without a put area: every character passes straight to the
// stream's former buffer and is collected into the calling thread's line buffer
// for its slot. Safe from any thread as long as the former buffer is.
class TeeBuf : public std::streambuf {
 public:
  // slot: 0 std::cout, 1 std::cerr, 2 std::clog; `real` may be null.
  TeeBuf(std::streambuf* real, bool warnByDefault, int slot);
  ~TeeBuf() override;

  std::streambuf* real() const { return real_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  void append(const char* s, std::size_t n);
  void emitLine(std::string& line, const std::string& tag) const;

  std::streambuf* real_;
  bool warnByDefault_;
  int slot_;
};

// Installs the tees over std::cout, std::cerr and std::clog; later calls do nothing.
void install();
// Sets the calling thread's tag ("main" or "ui" on the main thread, a worker's name on a worker).
void setThreadTag(std::string_view tag);
// Records one line at `level`, unclassified, and writes it to the console past the tee.
void write(LogLevel level, std::string_view text);
// The process's ring, created on first use and never destroyed.
LogRing& ring();
// "[YYYY-MM-DD ]HH:MM:SS.mmm  LEVEL  tag       text", local time.
std::string formatEntry(const LogEntry& entry, bool withDate);
// The header's lines as "# " comments, then every entry formatted with date.
std::string exportText(const std::vector<LogEntry>& entries, std::string_view header);
// Writes `text` to path + ".tmp" and renames it over `path`; on failure sets *error.
bool saveText(const std::string& path, std::string_view text, std::string* error = nullptr);
// Milliseconds since 1970-01-01 UTC (system clock).
std::int64_t nowMs();

}  // namespace log
}  // namespace ovrak
