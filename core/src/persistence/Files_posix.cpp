// POSIX implementation of the stores' file-system calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "ovrak/persistence/Files.h"

namespace ovrak::files {

namespace {

Kind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return Kind::File;
  if (S_ISDIR(mode)) return Kind::Folder;
  return Kind::Other;
}

int openRetry(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Makes a rename durable: the folder's entry list reaches the disk too.
void syncFolderOf(const std::string& path) {
  std::string folder = parentOf(path);
  if (folder.empty()) folder = ".";
  const int fd = openRetry(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Kind kindOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Kind::None;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // A dangling link is still something at the path.
    if (::stat(path.c_str(), &target) != 0) return Kind::Other;
    return kindOfMode(target.st_mode);
  }
  return kindOfMode(st.st_mode);
}

bool exists(const std::string& path) { return kindOf(path) != Kind::None; }

std::optional<std::string> readWhole(const std::string& path) {
  const int fd = openRetry(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  if (st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

WriteStatus writeDurable(const std::string& path, std::string_view text) {
  const int fd = openRetry(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return WriteStatus::CannotOpen;
  std::size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok ? WriteStatus::Ok : WriteStatus::ShortWrite;
}

bool replace(const std::string& from, const std::string& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    if (error) *error = systemMessage(errno);
    return false;
  }
  syncFolderOf(to);
  return true;
}

int createFolders(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return 0;
  int created = 0;
  const std::string parent = parentOf(path);
  if (!parent.empty() && parent != path) created += createFolders(parent);
  if (::mkdir(path.c_str(), 0755) == 0) ++created;
  return created;
}

bool removeFile(const std::string& path) { return ::remove(path.c_str()) == 0; }

bool removeAll(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    for (const Entry& e : listFolder(path)) removeAll(path + "/" + e.name);
    return ::rmdir(path.c_str()) == 0;
  }
  return ::unlink(path.c_str()) == 0;
}

std::vector<Entry> listFolder(const std::string& path, bool* ok) {
  std::vector<Entry> out;
  if (ok) *ok = false;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return out;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) {
      if (ok) *ok = errno == 0;
      break;
    }
    const char* n = d->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    Entry e;
    e.name = n;
    struct stat st {};
    const std::string full = path + "/" + e.name;
    // Links are followed: a link to a folder lists as a folder.
    e.kind = ::stat(full.c_str(), &st) == 0 ? kindOfMode(st.st_mode) : Kind::Other;
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  return out;
}

std::optional<std::uint64_t> lastWriteTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  constexpr std::int64_t kEpochTicks = 116444736000000000LL;  // 1601 to 1970
  const std::int64_t ticks =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 10000000LL + st.st_mtim.tv_nsec / 100 + kEpochTicks;
  if (ticks < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ticks);
}

namespace {
std::filesystem::path fsPath(const std::string& p) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(p.data()), p.size()));
}
}  // namespace

bool copyFolder(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  std::filesystem::copy(fsPath(from), fsPath(to),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

bool isRealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string weaklyCanonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(fsPath(path), ec);
  if (ec) return {};
  std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
  if (ec) return {};
  std::u8string text = canon.generic_u8string();
  std::string out(reinterpret_cast<const char*>(text.data()), text.size());
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string executablePath() {
  std::string buf(PATH_MAX, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
  return {};
}

std::string systemMessage(int error) {
  char buf[256];
  // The GNU form returns the text, which may or may not live in buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return std::string(::strerror_r(error, buf, sizeof buf));
#else
  if (::strerror_r(error, buf, sizeof buf) != 0) return "error " + std::to_string(error);
  return std::string(buf);
#endif
}

std::string parentOf(std::string_view path) {
  std::size_t cut = path.find_last_of('/');
  if (cut == std::string_view::npos) return {};
  std::size_t end = cut;
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return "/";  // a root keeps its separator
  return std::string(path.substr(0, end));
}

}  // namespace ovrak::files
