// The user's notes beside help pages: one file per note, written through a
// temporary file so a note is never left half-written.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ovrak/persistence/Files.h"
#include "ovrak/remote/Help.h"

namespace ovrak::help {
namespace {

namespace stdfs = std::filesystem;

// Keys name files below the notes folder; one that is absolute, climbs out
// with "..", or holds a NUL (which would cut the path short) names none.
bool keyStaysInside(std::string_view key) {
  if (key.empty() || key.front() == '/' || key.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = key.find('/', start);
    if (key.substr(start, slash == std::string_view::npos ? slash : slash - start) == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string notePath(const std::string& folder, std::string_view key) {
  return (stdfs::path(folder) / noteFileName(key)).string();
}

bool blankNote(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
  return true;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::string noteFileName(std::string_view key) {
  constexpr std::string_view prefix = "glossary#";
  if (key.substr(0, prefix.size()) == prefix) return "glossary--" + std::string(key.substr(prefix.size())) + ".md";
  return std::string(key) + ".md";
}

std::string readNote(const std::string& folder, std::string_view key) {
  if (!keyStaysInside(key)) return {};
  return files::readWhole(notePath(folder, key)).value_or(std::string());
}

bool saveNote(const std::string& folder, std::string_view key, std::string_view text, std::string* error) {
  const std::string path = notePath(folder, key);
  if (!keyStaysInside(key)) {
    setError(error, "cannot write " + path);
    return false;
  }
  if (blankNote(text)) {
    std::error_code ec;
    stdfs::remove(path, ec);
    if (ec) {
      setError(error, "cannot remove " + path);
      return false;
    }
    return true;
  }
  return writeTextAtomically(path, text, error);
}

bool writeTextAtomically(const std::string& path, std::string_view text, std::string* error) {
  const stdfs::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(target.parent_path(), ec);  // a failure shows as the open failing below
  }
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      setError(error, "cannot write " + temp);
      return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      setError(error, "cannot write " + temp);
      return false;
    }
  }
  std::error_code ec;
  stdfs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(temp, ignored);
    setError(error, "cannot replace " + path);
    return false;
  }
  return true;
}

}  // namespace ovrak::help
