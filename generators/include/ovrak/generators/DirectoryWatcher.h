#pragma once
// Polls watched folders for new and changed files: a snapshot of name,
// modification time and size per folder, listed again at most once a second.
// Used by the generator worker's thread only.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ovrak::generators {

struct FileStamp {
  std::int64_t modified = 0;
  std::int64_t size = 0;
  // Sub-second part of the time, so that a same-second rewrite of equal size still counts.
  std::int64_t nanos = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class WatchKind : std::uint8_t { Plugins = 0, Toxes = 1, Shaders = 2, Clips = 3 };

struct WatchedFolder {
  std::string folder;
  WatchKind kind = WatchKind::Plugins;
  bool operator==(const WatchedFolder&) const = default;
};

// The sixteen clip extensions: eight in lower case, each followed by its upper-case form.
const std::vector<std::string>& videoExtensions();
const std::vector<std::string>& extensionsOf(WatchKind kind);

class DirectoryWatcher {
 public:
  using Clock = std::chrono::steady_clock;

  struct Watch {
    std::string folder;
    std::vector<std::string> extensions;  // empty: every file
    std::map<std::string, FileStamp> files;
  };

  DirectoryWatcher();

  void watch(const std::string& folder, const std::vector<std::string>& extensions);
  void unwatch(const std::string& folder);
  // folder + "/" + name of each new or changed file; empty when polled
  // again within a second of the last poll.
  std::vector<std::string> poll();
  std::vector<std::string> poll(Clock::time_point now);

  static std::map<std::string, FileStamp> listFolder(const std::string& folder,
                                                     const std::vector<std::string>& extensions);
  static FileStamp stampOf(const std::string& folder, const std::string& name);

  const std::vector<Watch>& watches() const { return watches_; }

 private:
  std::vector<Watch> watches_;
  Clock::time_point lastPoll_;
};

}  // namespace ovrak::generators
