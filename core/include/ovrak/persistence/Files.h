#pragma once
// The file-system calls of the stores, in one place so that every platform
// difference lives in one source file. Paths are UTF-8 with '/' separators.
// Stateless; safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::files {

enum class Kind { None, File, Folder, Other };

// What is at the path; None when nothing is there or its status cannot be read.
Kind kindOf(const std::string& path);
bool exists(const std::string& path);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> readWhole(const std::string& path);

enum class WriteStatus { Ok, CannotOpen, ShortWrite };
// Creates or truncates the file, writes the text and flushes it to the disk
// before closing, so that a later rename publishes complete contents.
WriteStatus writeDurable(const std::string& path, std::string_view text);

// Renames `from` over `to`, replacing a file there, then flushes the folder
// entry. On failure fills `error` with the system's message.
bool replace(const std::string& from, const std::string& to, std::string* error);

// Creates the folder and every missing folder above it; answers how many it created.
int createFolders(const std::string& path);

// Removes a file or an empty folder; false when nothing was removed.
bool removeFile(const std::string& path);
// Removes a file, or a folder with everything in it; false when nothing was removed.
bool removeAll(const std::string& path);

struct Entry {
  std::string name;  // the entry's own name, not the full path
  Kind kind = Kind::None;
};
// The entries of a folder ("." and ".." left out) in no particular order;
// empty when the folder cannot be read, and then `ok` (when given) is false.
std::vector<Entry> listFolder(const std::string& path, bool* ok = nullptr);

// Last-write time in 100-nanosecond ticks since 1601-01-01 UTC; nothing when unknown.
std::optional<std::uint64_t> lastWriteTime(const std::string& path);

// Copies a folder and everything in it to `to`, overwriting files there;
// false with the system's message when something could not be copied.
bool copyFolder(const std::string& from, const std::string& to, std::string* error);
// The folder itself, not a link to one.
bool isRealFolder(const std::string& path);
// The absolute path with links and ".." resolved as far as it exists; empty on failure.
std::string weaklyCanonical(const std::string& path);

// The running program's own file name; empty when it cannot be read.
std::string executablePath();

// The system's message for an error number.
std::string systemMessage(int error);

// The path without its last component and the separators before it; a root
// keeps its separator; empty when the path has no separator.
std::string parentOf(std::string_view path);

}  // namespace ovrak::files
