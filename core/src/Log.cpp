#include "ovrak/Log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <utility>

namespace ovrak {

void LogRing::push(LogLevel level, std::string tag, std::string text, std::int64_t time) {
  std::lock_guard lock(mutex_);
  LogEntry entry;
  entry.seq = nextSeq_++;
  entry.time = time;
  entry.level = level;
  entry.tag = std::move(tag);
  entry.text = std::move(text);
  if (entries_.size() >= capacity) {
    entries_.pop_front();
    ++dropped_;
  }
  entries_.push_back(std::move(entry));
}

void LogRing::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  dropped_ = 0;
}

std::uint64_t LogRing::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::vector<LogEntry> LogRing::since(std::uint64_t after) const {
  std::lock_guard lock(mutex_);
  std::vector<LogEntry> out;
  if (entries_.empty() || after >= entries_.back().seq) return out;
  // Sequence numbers in the ring are consecutive, so the start is an index.
  std::uint64_t oldest = entries_.front().seq;
  std::size_t first = after < oldest ? 0 : static_cast<std::size_t>(after - oldest + 1);
  out.assign(entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end());
  return out;
}

namespace log {
namespace {

constexpr std::size_t kMaxLine = 8192;
constexpr int kSlots = 3;

struct ThreadState {
  std::string lines[kSlots];
  std::string tag;
};

// Plain pointers so that writes during thread or process teardown (after the
// state is gone) still reach the console instead of touching a dead object.
thread_local ThreadState* tState = nullptr;
thread_local bool tStateGone = false;

struct ThreadStateReaper {
  ~ThreadStateReaper() {
    delete tState;
    tState = nullptr;
    tStateGone = true;
  }
};
thread_local ThreadStateReaper tReaper;

ThreadState* threadState() {
  if (tState) return tState;
  if (tStateGone) return nullptr;
  tState = new ThreadState;
  (void)&tReaper;  // registers the reaper for this thread's exit
  return tState;
}

bool containsNoCase(std::string_view text, std::string_view lowerWord) {
  auto it = std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(),
                        [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
                        });
  return it != text.end();
}

LogLevel classify(std::string_view line, bool warnByDefault) {
  for (std::string_view word : {"error", "failed", "fatal", "crash", "exception"}) {
    if (containsNoCase(line, word)) return LogLevel::Error;
  }
  if (warnByDefault || containsNoCase(line, "warn")) return LogLevel::Warn;
  return LogLevel::Info;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
    default: return "INFO";
  }
}

bool localCalendar(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

constinit std::mutex gInstallMutex;
std::atomic<bool> gInstalled{false};
TeeBuf* gOutTee = nullptr;
TeeBuf* gErrTee = nullptr;

}  // namespace

TeeBuf::TeeBuf(std::streambuf* real, bool warnByDefault, int slot)
    : real_(real), warnByDefault_(warnByDefault), slot_(std::clamp(slot, 0, kSlots - 1)) {}

TeeBuf::~TeeBuf() = default;

TeeBuf::int_type TeeBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  char ch = traits_type::to_char_type(c);
  if (real_) real_->sputc(ch);
  append(&ch, 1);
  return c;
}

std::streamsize TeeBuf::xsputn(const char_type* s, std::streamsize n) {
  if (n <= 0) return 0;
  if (real_) real_->sputn(s, n);
  append(s, static_cast<std::size_t>(n));
  return n;
}

int TeeBuf::sync() { return real_ ? real_->pubsync() : 0; }

void TeeBuf::append(const char* s, std::size_t n) {
  ThreadState* st = threadState();
  if (!st) return;
  std::string& line = st->lines[slot_];
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '\n') {
      emitLine(line, st->tag);
    } else if (c != '\r') {
      line.push_back(c);
      if (line.size() >= kMaxLine) emitLine(line, st->tag);
    }
  }
}

void TeeBuf::emitLine(std::string& line, const std::string& tag) const {
  if (line.empty()) return;
  LogLevel level = classify(line, warnByDefault_);
  ring().push(level, tag, std::move(line), nowMs());
  line.clear();
}

void install() {
  std::lock_guard lock(gInstallMutex);
  if (gInstalled.load(std::memory_order_acquire)) return;
  // Never freed: the streams may be written until the process ends.
  gOutTee = new TeeBuf(std::cout.rdbuf(), false, 0);
  gErrTee = new TeeBuf(std::cerr.rdbuf(), true, 1);
  auto* logTee = new TeeBuf(std::clog.rdbuf(), true, 2);
  std::cout.rdbuf(gOutTee);
  std::cerr.rdbuf(gErrTee);
  std::clog.rdbuf(logTee);
  gInstalled.store(true, std::memory_order_release);
}

void setThreadTag(std::string_view tag) {
  if (ThreadState* st = threadState()) st->tag.assign(tag);
}

void write(LogLevel level, std::string_view text) {
  ThreadState* st = threadState();
  ring().push(level, st ? st->tag : std::string(), std::string(text), nowMs());
  std::string line(text);
  line.push_back('\n');
  bool toErr = level != LogLevel::Info;
  if (gInstalled.load(std::memory_order_acquire)) {
    std::streambuf* real = (toErr ? gErrTee : gOutTee)->real();
    if (real) {
      real->sputn(line.data(), static_cast<std::streamsize>(line.size()));
      real->pubsync();
    }
  } else {
    std::ostream& os = toErr ? std::cerr : std::cout;
    os << line;
    os.flush();
  }
}

LogRing& ring() {
  static LogRing* instance = new LogRing;  // never destroyed: written until exit
  return *instance;
}

std::string formatEntry(const LogEntry& entry, bool withDate) {
  std::int64_t secs = entry.time / 1000;
  std::int64_t ms = entry.time % 1000;
  if (ms < 0) {
    ms += 1000;
    secs -= 1;
  }
  std::tm tm{};
  localCalendar(static_cast<std::time_t>(secs), tm);
  char when[96];
  if (withDate) {
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  } else {
    std::snprintf(when, sizeof when, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
  }
  // A fixed 64-byte column block: a very long tag is cut.
  char middle[64];
  std::snprintf(middle, sizeof middle, "  %-5s  %-8s  ", levelName(entry.level),
                entry.tag.empty() ? "-" : entry.tag.c_str());
  std::string out(when);
  out += middle;
  out += entry.text;
  return out;
}

std::string exportText(const std::vector<LogEntry>& entries, std::string_view header) {
  std::string out;
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find('\n', pos);
    if (end == std::string_view::npos) end = header.size();
    out += "# ";
    out += header.substr(pos, end - pos);
    out += '\n';
    pos = end + 1;
  }
  for (const LogEntry& e : entries) {
    out += formatEntry(e, true);
    out += '\n';
  }
  return out;
}

bool saveText(const std::string& path, std::string_view text, std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  std::filesystem::path target;
  std::filesystem::path tmp;
  try {
    target = pathFromUtf8(path);
    tmp = pathFromUtf8(path + ".tmp");
  } catch (const std::exception&) {
    return fail("cannot open " + path + " for writing");
  }
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot open " + path + " for writing");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out.fail()) {
      std::filesystem::remove(tmp, ec);
      return fail("writing " + path + " failed");
    }
  }
  // Replacing in one step leaves either the old export or the whole new one.
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return fail("writing " + path + " failed");
  }
  return true;
}

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace log
}  // namespace ovrak
