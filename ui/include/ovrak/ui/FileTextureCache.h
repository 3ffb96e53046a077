#pragma once
// Picture files (card and cell thumbnails) as GL textures, rows bottom-up
// like the engine's pictures. A file is decoded on a worker thread when first
// asked for or when its version stamp moves; the main thread uploads the
// decoded pixels at the next frame. A frame that
// asks only for what is loaded allocates nothing. Main thread, with the
// interface's GL context current for `beginFrame` and the destructor.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ovrak/ui/SharedAccessors.h"

namespace ovrak::ui {

// Appends <config>/shows/<show>.cards/<deck>-<id>.png, or with "-r<row>"
// before ".png" for a row of 0 or more (a Grid cell's picture).
void appendShowPicturePath(std::string& out, std::string_view configFolder, std::string_view show, int deck, int id,
                           int row);

class FileTextureCache {
 public:
  static constexpr int kDecodesPerFrame = 2;
  static constexpr double kForgetAfter = 20.0;  // seconds not asked for
  static constexpr double kSweepEvery = 2.0;

  // `configFolder` empty: the process's configuration folder, looked up on
  // first use. Textures are made and freed through `gl`.
  explicit FileTextureCache(std::string configFolder = {}, const TextureCallbacks& gl = imageTextureCallbacks());
  ~FileTextureCache();
  FileTextureCache(const FileTextureCache&) = delete;
  FileTextureCache& operator=(const FileTextureCache&) = delete;

  // Once per interface frame before any `get`: uploads what the worker has
  // decoded, opens the frame's decode budget and sweeps entries gone stale.
  void beginFrame(double now);
  // Frees the pictures not asked for in the last 20 s; does nothing within 2 s of the last sweep.
  void sweep(double now);
  // The texture of the file at `path` for version `stamp`; while a new
  // version decodes the old picture stays. 0 while nothing is loaded or when
  // the path is empty or the file cannot be read as a picture.
  std::uint32_t get(std::string_view path, std::int32_t stamp);
  // <config>/shows/<show>.cards/<deck>-<id>.png; 0 when the stamp is 0 or below or the show empty.
  std::uint32_t cardThumbnail(std::string_view show, int deck, int cardId, std::int32_t stamp);
  // <config>/shows/<show>.cards/<deck>-<column>-r<row>.png, likewise.
  std::uint32_t cellPicture(std::string_view show, int deck, int column, int row, std::int32_t stamp);

  // Blocks until the worker has nothing queued (tests and shutdown).
  void waitIdle();
  std::size_t size() const { return entries_.size(); }
  int decodesStarted() const { return decodesStarted_; }

 private:
  struct Entry {
    std::uint32_t texture = 0;
    std::int32_t loaded = 0;     // the stamp of the picture in `texture`
    std::int32_t requested = INT32_MIN;  // the stamp asked of the worker
    double lastAsked = 0.0;
  };
  struct Job {
    std::string path;
    std::int32_t stamp = 0;
  };
  struct Done {
    std::string path;
    std::int32_t stamp = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA8, rows bottom-up; empty when unreadable
  };

  const std::string& folder();
  void buildPath(std::string_view show, int deck, int id, int row);
  void run();

  std::string folder_;
  TextureCallbacks gl_;
  std::string scratch_;
  std::unordered_map<std::string, Entry> entries_;
  std::vector<Done> taken_;  // swapped with the worker's finished list each frame
  double now_ = 0.0;
  double lastSweep_ = 0.0;
  int budget_ = kDecodesPerFrame;
  int decodesStarted_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace ovrak::ui
