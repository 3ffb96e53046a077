#include "ovrak/persistence/VersionedJson.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "ovrak/Log.h"
#include "ovrak/persistence/Files.h"

namespace ovrak {

using json = nlohmann::json;

namespace {

void logError(std::string_view name, std::string_view text) {
  std::string line(name);
  line += ": ";
  line += text;
  log::write(LogLevel::Error, line);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

VersionedJsonFile::VersionedJsonFile(std::string p, int version, std::string n, int oldest)
    : path(std::move(p)),
      formatVersion(version),
      oldestFormatVersion(oldest > 0 && oldest < version ? oldest : version),
      name(std::move(n)) {}

json parseDocumentText(std::string_view text) {
  // The parser spends more on the indentation of a deep document than on its
  // content, so the white space between tokens goes first. One blank stays
  // between two tokens that would otherwise run together ("1 2", "tr ue"), so
  // that a text the parser refuses is still refused.
  std::string packed;
  packed.reserve(text.size() / 2);
  const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  const auto isMark = [](char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',' || c == '"';
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // A run of tokens other than strings, copied whole.
    std::size_t j = i;
    while (j < n && !isBlank(text[j]) && text[j] != '"') ++j;
    packed.append(text.data() + i, j - i);
    i = j;
    if (i == n) break;
    if (text[i] == '"') {
      // A string, escapes and all, up to its closing quote.
      j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      packed.append(text.data() + i, j - i);
      i = j;
      continue;
    }
    while (j < n && isBlank(text[j])) ++j;
    if (!packed.empty() && j < n && !isMark(packed.back()) && !isMark(text[j])) packed += ' ';
    i = j;
  }
  return json::parse(packed, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

int VersionedJsonFile::read(json& out) const {
  std::optional<std::string> text = files::readWhole(path);
  if (!text) return 0;
  json doc = parseDocumentText(*text);
  if (doc.is_discarded() || !doc.is_object()) {
    moveAside(path, name, "not a JSON object");
    return 2;
  }
  std::int64_t v = 0;
  auto it = doc.find("formatVersion");
  if (it != doc.end()) {
    if (it->is_number_unsigned()) {
      const std::uint64_t u = it->get<std::uint64_t>();
      v = u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    } else if (it->is_number_integer()) {
      v = it->get<std::int64_t>();
    }
  }
  if (v < oldestFormatVersion || v > formatVersion) {
    moveAside(path, name,
              "formatVersion " + std::to_string(v) + ", this build writes " + std::to_string(formatVersion));
    return 2;
  }
  if (v == formatVersion) doc.erase("formatVersion");
  out = std::move(doc);
  return 1;
}

std::string documentText(const json& document) {
  // Text that is not UTF-8 can reach the tree by paths that never checked it;
  // writing it with U+FFFD keeps every later save possible.
  std::string text = document.dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
  text.push_back('\n');
  return text;
}

std::string VersionedJsonFile::stamp(json document) const {
  if (!document.is_object()) document = json::object();
  document["formatVersion"] = formatVersion;
  return documentText(document);
}

bool VersionedJsonFile::write(json document) const {
  std::string text;
  try {
    text = stamp(std::move(document));
  } catch (const std::exception& e) {
    logError(name, "cannot serialize " + path + ": " + e.what());
    return false;
  }
  return writeFileAtomic(path, text, name);
}

bool VersionedJsonFile::writeText(std::string_view text) const { return writeFileAtomic(path, text, name); }

bool VersionedJsonFile::moveAside(const std::string& path, std::string_view name, std::string_view reason) {
  if (!files::exists(path)) return false;
  const std::string old = path + ".old";
  if (files::exists(old)) files::removeAll(old);
  std::string error;
  if (!files::replace(path, old, &error)) {
    logError(name, "cannot move " + path + " aside: " + error);
    return false;
  }
  logError(name, "moved " + path + " aside to " + old + " (" + std::string(reason) + "); starting fresh");
  return true;
}

bool writeFileAtomic(const std::string& path, std::string_view text, std::string_view name) {
  const std::string tmp = path + ".tmp";
  files::WriteStatus st = files::writeDurable(tmp, text);
  if (st == files::WriteStatus::CannotOpen) {
    const std::string parent = files::parentOf(path);
    if (!parent.empty() && files::createFolders(parent) > 0) st = files::writeDurable(tmp, text);
  }
  if (st == files::WriteStatus::CannotOpen) {
    logError(name, "cannot write " + tmp);
    return false;
  }
  if (st == files::WriteStatus::ShortWrite) {
    logError(name, "short write to " + tmp);
    return false;
  }
  std::string error;
  if (!files::replace(tmp, path, &error)) {
    logError(name, "cannot replace " + path + ": " + error);
    files::removeFile(tmp);
    return false;
  }
  return true;
}

std::string isoTimestamp(std::int64_t ticks) {
  const std::int64_t m = ticks / 10000;
  const std::int64_t s = floorDiv(m, 1000);
  const std::int64_t ms = m - s * 1000;
  const std::int64_t days = floorDiv(s, 86400);
  const std::int64_t secOfDay = s - days * 86400;
  std::int64_t y = 0;
  unsigned mo = 0, d = 0;
  civilFromDays(days, y, mo, d);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", static_cast<int>(y), static_cast<int>(mo),
                static_cast<int>(d), static_cast<int>(secOfDay / 3600), static_cast<int>(secOfDay / 60 % 60),
                static_cast<int>(secOfDay % 60), static_cast<long long>(ms));
  return buf;
}

std::string createdNow() {
  static std::mutex mutex;
  static std::int64_t last = INT64_MIN;
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  {
    std::lock_guard lock(mutex);
    if (now <= last) now = last + 1;
    last = now;
  }
  return isoTimestamp(now * 10000);
}

std::string fileTimeIso(std::uint64_t fileTime) {
  return isoTimestamp(static_cast<std::int64_t>(fileTime) - 116444736000000000LL);
}

}  // namespace ovrak
