#include "ovrak/ui/FileTextureCache.h"

#include <utility>

#include "ovrak/Dirs.h"
#include "ovrak/engine/ImageTextures.h"

namespace ovrak::ui {

namespace {

void ftcAppendInt(std::string& out, int v) {
  char digits[16];
  int n = 0;
  unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out.push_back('-');
  while (n) out.push_back(digits[--n]);
}

}  // namespace

void appendShowPicturePath(std::string& out, std::string_view configFolder, std::string_view show, int deck, int id,
                           int row) {
  out.append(configFolder).append("/shows/").append(show).append(".cards/");
  ftcAppendInt(out, deck);
  out.push_back('-');
  ftcAppendInt(out, id);
  if (row >= 0) {
    out.append("-r");
    ftcAppendInt(out, row);
  }
  out.append(".png");
}

FileTextureCache::FileTextureCache(std::string configFolder, const TextureCallbacks& gl)
    : folder_(std::move(configFolder)), gl_(gl) {
  scratch_.reserve(256);
}

FileTextureCache::~FileTextureCache() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (gl_.release)
    for (auto& [path, e] : entries_) gl_.release(e.texture);
}

const std::string& FileTextureCache::folder() {
  if (folder_.empty()) folder_ = dirs::configDir();
  return folder_;
}

void FileTextureCache::beginFrame(double now) {
  now_ = now;
  budget_ = kDecodesPerFrame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.swap(done_);
  }
  for (Done& d : taken_) {
    const auto it = entries_.find(d.path);
    // Forgotten meanwhile, or a newer stamp has been asked for since.
    if (it == entries_.end() || it->second.requested != d.stamp) continue;
    Entry& e = it->second;
    e.loaded = d.stamp;
    if (!d.pixels.empty() && gl_.upload)
      e.texture = gl_.upload(e.texture, d.width, d.height, d.pixels.data());
  }
  taken_.clear();
  sweep(now);
}

void FileTextureCache::sweep(double now) {
  if (now - lastSweep_ < kSweepEvery) return;
  lastSweep_ = now;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->second.lastAsked > kForgetAfter) {
      if (gl_.release) gl_.release(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint32_t FileTextureCache::get(std::string_view path, std::int32_t stamp) {
  if (path.empty()) return 0;
  if (path.data() != scratch_.data()) scratch_.assign(path);
  auto it = entries_.find(scratch_);
  if (it == entries_.end()) {
    if (budget_ <= 0) return 0;
    it = entries_.try_emplace(scratch_).first;
  }
  Entry& e = it->second;
  e.lastAsked = now_;
  if (e.requested != stamp && budget_ > 0) {
    --budget_;
    ++decodesStarted_;
    e.requested = stamp;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(Job{scratch_, stamp});
      if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }
  return e.texture;
}

void FileTextureCache::buildPath(std::string_view show, int deck, int id, int row) {
  scratch_.clear();
  appendShowPicturePath(scratch_, folder(), show, deck, id, row);
}

std::uint32_t FileTextureCache::cardThumbnail(std::string_view show, int deck, int cardId, std::int32_t stamp) {
  if (stamp <= 0 || show.empty()) return 0;
  buildPath(show, deck, cardId, -1);
  return get(scratch_, stamp);
}

std::uint32_t FileTextureCache::cellPicture(std::string_view show, int deck, int column, int row, std::int32_t stamp) {
  if (stamp <= 0 || show.empty()) return 0;
  buildPath(show, deck, column, row);
  return get(scratch_, stamp);
}

void FileTextureCache::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FileTextureCache::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    engine::ImageTextures::Decoded decoded = engine::ImageTextures::decode(job.path);
    Done done{std::move(job.path), job.stamp, decoded.width, decoded.height, {}};
    if (decoded.ok) done.pixels = std::move(decoded.pixels);
    lock.lock();
    done_.push_back(std::move(done));
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace ovrak::ui
