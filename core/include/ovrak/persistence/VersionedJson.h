#pragma once
// Versioned JSON documents on disk: every document is an object with an
// integer "formatVersion"; a reader accepts a range of versions and moves an
// unusable file aside to its name + ".old". Every write goes through
// writeFileAtomic, so a crash leaves either the old or the new document.
// Plain values and functions; safe on any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ovrak {

class VersionedJsonFile {
 public:
  // `oldest` counts only when 0 < oldest < formatVersion; else only formatVersion is read.
  VersionedJsonFile(std::string path, int formatVersion, std::string name, int oldest = 0);

  // 0 no readable file (nothing logged, `out` untouched), 1 read, 2 unusable
  // (moved aside, or the move was tried). The current version's
  // "formatVersion" member is removed; an older accepted one stays.
  int read(nlohmann::json& out) const;
  // The document's text with "formatVersion" set; a non-object becomes {}.
  std::string stamp(nlohmann::json document) const;
  // stamp, then writeFileAtomic; false when stamping or writing failed.
  bool write(nlohmann::json document) const;
  bool writeText(std::string_view text) const;

  // Moves the file or folder at `path` to path + ".old" (an older ".old" is
  // removed first) and logs why; false when nothing is there or the move failed.
  static bool moveAside(const std::string& path, std::string_view name, std::string_view reason);

  std::string path;
  std::int32_t formatVersion;
  std::int32_t oldestFormatVersion;
  std::string name;
};

// Writes text to path + ".tmp", flushes it to the disk and renames it over
// `path`, creating missing folders on the way. True when `path` now holds
// exactly `text`; failures are logged with `name` in front.
bool writeFileAtomic(const std::string& path, std::string_view text, std::string_view name);

// UTC text "YYYY-MM-DDTHH:MM:SS.mmmZ" of 100-nanosecond ticks since 1970.
std::string isoTimestamp(std::int64_t ticks);
// Now as isoTimestamp, strictly later than every earlier result in this process.
std::string createdNow();
// isoTimestamp of a file time (100-nanosecond ticks since 1601).
std::string fileTimeIso(std::uint64_t fileTime);

// The JSON value of a document's text; discarded when the text is not JSON
// (comments are not allowed). Lean on the indentation of deep documents.
nlohmann::json parseDocumentText(std::string_view text);

// The document text every store writes: indent 2, keys in byte order, UTF-8
// unescaped, a final line feed; bytes that are not UTF-8 are written as U+FFFD.
std::string documentText(const nlohmann::json& document);

}  // namespace ovrak
