#include "ovrak/engine/ImageTextures.h"

#include <GL/glew.h>
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "BackgroundTasks.h"
#include "ovrak/FileWriteTime.h"

namespace ovrak::engine {

void setTextureParams() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ImageTextures::ImageTextures(NanoClock now) : now_(now ? std::move(now) : NanoClock(steadyNowNs)) {}

std::string ImageTextures::normalizePath(std::string_view path, std::string_view baseFolder) {
  if (path.empty()) return {};
  auto slashes = [](std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  const std::string p = slashes(path);
  // A drive letter counts as a root name only with a separator after its colon.
  const bool rootName = p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '/';
  const bool rooted = p[0] == '/';
  std::string joined;
  if (rootName || rooted) {
    joined = p;
  } else if (!baseFolder.empty()) {
    joined = slashes(baseFolder) + "/" + p;
  } else {
    return {};
  }
  return std::filesystem::path(joined).lexically_normal().string();
}

ImageTextures::Decoded ImageTextures::decode(const std::string& path) {
  Decoded d;
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (data && w > 0 && h > 0) {
    const std::size_t rowBytes = std::size_t(w) * 4;
    d.pixels.resize(rowBytes * std::size_t(h));
    // The file's first row is the top; GL's row 0 is the bottom.
    for (int y = 0; y < h; ++y)
      std::memcpy(&d.pixels[std::size_t(h - 1 - y) * rowBytes], data + std::size_t(y) * rowBytes, rowBytes);
    d.ok = true;
    d.width = w;
    d.height = h;
  }
  if (data) stbi_image_free(data);
  return d;
}

void ImageTextures::startDecode(const std::string& key, Entry& entry) {
  entry.fileTime = fs::fileWriteTime(key);
  entry.loading = true;
  entry.job = runInBackground<Decoded>([key] { return decode(key); });
}

std::string ImageTextures::acquire(std::string_view path, std::string_view baseFolder) {
  std::string key = normalizePath(path, baseFolder);
  if (key.empty()) return key;
  auto [it, added] = entries_.try_emplace(key);
  ++it->second.uses;
  if (added) startDecode(key, it->second);
  return key;
}

void ImageTextures::release(const std::string& key) {
  if (key.empty()) return;
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.uses <= 0) return;
  if (--it->second.uses == 0) it->second.releasedAt = now_();
}

bool ImageTextures::poll(const std::string& key, Entry& entry) {
  if (!futureReady(entry.job)) return false;
  Decoded d;
  try {
    d = entry.job.get();
  } catch (const std::future_error&) {
    // The pool went away before the job ran: a failed decode.
  }
  entry.job = {};
  if (d.ok) {
    if (entry.texture == 0) glGenTextures(1, &entry.texture);
    glBindTexture(GL_TEXTURE_2D, entry.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.width, d.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    setTextureParams();
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.width = d.width;
    entry.height = d.height;
  } else {
    // Once per decode attempt; the next change of the file tries again.
    std::fprintf(stderr, "Engine: picture '%s' could not be loaded; shaders see a transparent picture\n", key.c_str());
    if (entry.texture) glDeleteTextures(1, &entry.texture);
    entry.texture = 0;
    entry.width = entry.height = 0;
  }
  entry.loading = false;
  return true;
}

ImageTextures::Picture ImageTextures::texture(const std::string& key) {
  if (fallbackTexture_ == 0) {
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    glGenTextures(1, &fallbackTexture_);
    glBindTexture(GL_TEXTURE_2D, fallbackTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    setTextureParams();
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  const Picture fallback{fallbackTexture_, 1, 1, false};
  if (key.empty()) return fallback;
  auto it = entries_.find(key);
  if (it == entries_.end()) return fallback;
  poll(it->first, it->second);
  const Entry& e = it->second;
  if (e.texture == 0) return fallback;
  return Picture{e.texture, e.width, e.height, true};
}

void ImageTextures::pollAll() {
  for (auto& [key, entry] : entries_) poll(key, entry);
}

void ImageTextures::collect() {
  const std::int64_t now = now_();
  if (collected_ && now - lastCollect_ < kCollectIntervalNs) return;
  collected_ = true;
  lastCollect_ = now;
  std::vector<std::string> reload;
  std::vector<unsigned> dead;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (e.loading) {
      ++it;
      continue;
    }
    if (e.uses > 0 || now - e.releasedAt < kEvictDelayNs) {
      if (fs::fileWriteTime(it->first) != e.fileTime) reload.push_back(it->first);
      ++it;
    } else {
      if (e.texture) dead.push_back(e.texture);
      it = entries_.erase(it);  // its job, if any, is abandoned
    }
  }
  if (!dead.empty()) glDeleteTextures(GLsizei(dead.size()), dead.data());
  // The old texture stays visible until the new decode replaces it.
  for (const std::string& key : reload) {
    auto it = entries_.find(key);
    if (it != entries_.end()) startDecode(key, it->second);
  }
}

void ImageTextures::clear() {
  for (auto& [key, e] : entries_)
    if (e.texture) glDeleteTextures(1, &e.texture);
  entries_.clear();
  if (fallbackTexture_) glDeleteTextures(1, &fallbackTexture_);
  fallbackTexture_ = 0;
}

}  // namespace ovrak::engine
