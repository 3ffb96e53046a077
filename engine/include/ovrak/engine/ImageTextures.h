#pragma once
// Picture files as GL textures for ISF shaders: one cache entry per
// normalised path, decoded on a background worker, uploaded on the engine
// thread, dropped 5 s after its last user left, reloaded when its file
// changes. Engine thread only (with its context current); only the decode
// runs elsewhere and shares nothing but its future.
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ovrak::engine {

// Linear filtering and clamp-to-edge wrapping on the bound 2D texture.
void setTextureParams();

// Steady-clock nanoseconds; caches take one so that tests can move time.
using NanoClock = std::function<std::int64_t()>;
std::int64_t steadyNowNs();

class ImageTextures {
 public:
  static constexpr std::int64_t kEvictDelayNs = 5'000'000'000;  // idle time before an entry is dropped
  static constexpr std::int64_t kCollectIntervalNs = 1'000'000'000;

  struct Decoded {
    bool ok = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA8, rows bottom-up
  };

  struct Entry {
    std::int32_t uses = 0;
    bool loading = false;
    std::int64_t fileTime = 0;    // last-write time when the decode started; 0 unknown
    std::int64_t releasedAt = 0;  // when uses last dropped to 0
    unsigned texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::future<Decoded> job;
  };

  struct Picture {
    unsigned texture = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    bool ready = false;  // false: the transparent 1 x 1 fallback
  };

  explicit ImageTextures(NanoClock now = steadyNowNs);
  // Abandons pending decodes; GL objects must have gone through clear() first.
  ~ImageTextures() = default;
  ImageTextures(const ImageTextures&) = delete;
  ImageTextures& operator=(const ImageTextures&) = delete;

  // The key of the path (empty: ignored); a new key starts decoding.
  std::string acquire(std::string_view path, std::string_view baseFolder);
  void release(const std::string& key);
  // Never waits: the fallback until the picture is uploaded (and after a failed decode).
  Picture texture(const std::string& key);
  void pollAll();
  // Evicts idle entries and reloads changed files; works at most once a second.
  void collect();
  // Abandons every job, deletes every texture and the fallback.
  void clear();

  bool empty() const { return entries_.empty(); }
  const std::unordered_map<std::string, Entry>& entries() const { return entries_; }

  // Relative paths are joined to the base folder; without one only rooted
  // paths are accepted. "." and ".." are resolved without the disk; backslashes
  // count as separators. Empty when the path is not accepted.
  static std::string normalizePath(std::string_view path, std::string_view baseFolder);
  // Background worker: the file as RGBA8 with rows bottom-up.
  static Decoded decode(const std::string& path);

 private:
  void startDecode(const std::string& key, Entry& entry);
  bool poll(const std::string& key, Entry& entry);

  NanoClock now_;
  std::unordered_map<std::string, Entry> entries_;
  unsigned fallbackTexture_ = 0;
  std::int64_t lastCollect_ = 0;
  bool collected_ = false;
};

}  // namespace ovrak::engine
