// The publishing pool: GPU blits into pool textures, handed to the interface
// and reused only once its acknowledgements show them consumed.
#include "ovrak/engine/PublishPool.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace ovrak::engine {
namespace {

constexpr std::uint64_t kRetireFrames = 32;  // retired objects outlive no consumer longer than this
constexpr double kReleaseSeconds = 1.0;      // a hidden slot keeps its textures this long

bool previewSlot(int slot) { return slot >= int(kFirstPacedSurface) && slot <= int(kLastPacedSurface); }

void removeFrom(std::vector<std::uint16_t>& list, std::size_t i) {
  list[i] = list.back();
  list.pop_back();
}

}  // namespace

PublishPool::PublishPool() {
  requested_.reserve(kSurfaceSlots);
  servedList_.reserve(kSurfaceSlots);
}

PublishPool::~PublishPool() = default;

void PublishPool::dropAck(PublishAck& a) {
  if (a.fence) glDeleteSync(static_cast<GLsync>(a.fence));
  a.fence = nullptr;
}

void PublishPool::ack(std::uint64_t frameDrawn, void* fence, std::vector<FrameRequest> requests,
                      std::uint64_t ackSeq) {
  // The consumer deletes only the fence of an ack it superseded; the request
  // lists are freed outside the lock.
  std::optional<PublishAck> replaced = takeAck();
  if (replaced) dropAck(*replaced);
  replaced.reset();
  {
    std::lock_guard<std::mutex> lock(ackMutex_);
    if (ackMailbox_) replaced.emplace(std::move(*ackMailbox_));
    ackMailbox_.emplace(PublishAck{frameDrawn, fence, std::move(requests), ackSeq});
  }
  if (replaced) dropAck(*replaced);
}

std::optional<PublishPool::PublishAck> PublishPool::takeAck() {
  std::lock_guard<std::mutex> lock(ackMutex_);
  std::optional<PublishAck> taken;
  std::swap(taken, ackMailbox_);
  return taken;
}

void PublishPool::mergeRequests(const std::vector<FrameRequest>& requests, double now) {
  for (const FrameRequest& r : requests) {
    if (r.slot >= kSurfaceSlots) continue;
    SurfaceEntry& e = surfaces.entries[r.slot];
    seenInAck_[r.slot] = true;
    e.width = r.width;
    e.height = r.height;
    e.alwaysFresh = r.flag != 0;
    if (!e.valid) {
      e.valid = true;
      requested_.push_back(r.slot);
    }
  }
  // A slot is requested exactly as long as every ack lists it.
  for (std::size_t i = 0; i < requested_.size();) {
    const std::uint16_t s = requested_[i];
    if (seenInAck_[s]) {
      seenInAck_[s] = false;
      ++i;
      continue;
    }
    releasedAt_[s] = now;
    SurfaceEntry& e = surfaces.entries[s];
    e.valid = false;
    e.width = e.height = 0;
    e.alwaysFresh = false;
    removeFrom(requested_, i);
  }
}

void PublishPool::retireSlot(PublishSlot& slot) {
  for (PoolTexture& t : slot.entries)
    if (t.texture) retiredTextures_.push_back(Retired{frame, t.texture, nullptr});
  slot = PublishSlot{};
}

void PublishPool::beginPublish(std::uint64_t frameNumber, double now, bool picturesRepeat) {
  frame = frameNumber;
  if (!picturesRepeat) ++contentSerial;
  blits = starved = reuses = previewBlits = outputBlits = 0;
  previewBytes = outputBytes = 0;
  for (std::uint16_t s : surfaces.deliveredSlots) surfaces.entries[s].delivered = false;
  surfaces.deliveredSlots.clear();

  std::optional<PublishAck> a = takeAck();
  if (a) {
    if (a->fence) {
      // A GPU-side wait: the blits below run after the consumer's drawing.
      glWaitSync(static_cast<GLsync>(a->fence), 0, GL_TIMEOUT_IGNORED);
      retiredFences_.push_back(Retired{frame, 0, a->fence});
      a->fence = nullptr;
    }
    consumed = std::max(consumed, a->frame);
    mergeRequests(a->requests, now);
    lastRequestCount = std::uint32_t(a->requests.size());
    highestAckSeq = std::max(highestAckSeq, a->ackSeq);
  }
  stagger.update(highestAckSeq, surfaces, 1 << std::clamp(governor.level, 0, 2), a.has_value());
  consumedAtPublish = consumed;

  for (std::size_t i = 0; i < servedList_.size();) {
    const std::uint16_t s = servedList_[i];
    if (surfaces.entries[s].valid || now - releasedAt_[s] <= kReleaseSeconds) {
      ++i;
      continue;
    }
    served_[s] = false;
    removeFrom(servedList_, i);
    retireSlot(slots_[s]);
  }
}

void PublishPool::noteServed(int s) {
  if (s < 0 || s >= int(kSurfaceSlots) || served_[std::size_t(s)]) return;
  served_[std::size_t(s)] = true;
  servedList_.push_back(std::uint16_t(s));
}

unsigned PublishPool::publish(int s, unsigned texture, int width, int height, unsigned readFbo, unsigned drawFbo) {
  if (!enabled || s < 0 || s >= int(kSurfaceSlots) || !surfaces.entries[std::size_t(s)].valid || texture == 0)
    return 0;
  const RequestedSize want = requestedSurfaceSize(surfaces, unsigned(s));
  PublishSlot& ps = slots_[std::size_t(s)];
  const Size size = fitSize(want.width, want.height, width, height, ps.width);
  const bool copied = ps.sourceSerial == contentSerial && ps.source == texture && ps.sourceWidth == width &&
                      ps.sourceHeight == height;
  if (ps.current != 0 && ps.width == size.width && ps.height == size.height &&
      (copied || !stagger.isDue(unsigned(s), true, surfaces))) {
    ++reuses;
    for (PoolTexture& t : ps.entries)
      if (t.texture == ps.current) t.stamp = frame;
    return ps.current;
  }
  const unsigned result = blitToSlot(s, texture, width, height, size.width, size.height, readFbo, drawFbo);
  if (result != 0) {
    noteServed(s);
    markSurfaceDelivered(surfaces, unsigned(s));
  }
  return result;
}

PublishPool::Size PublishPool::fitSize(float rw, float rh, int srcW, int srcH, int cur) {
  if (srcW <= 0 || srcH <= 0) return {0, 0};
  const float sx = rw > 0.f ? rw / float(srcW) : 0.f;
  const float sy = rh > 0.f ? rh / float(srcH) : 0.f;
  const float need = std::max(sx, sy) * float(srcW);
  auto steps64 = [](float v) {
    const double n = std::ceil(double(std::max(0.f, v)) / 64.0);
    return 64 * int(std::max(1.0, std::min(65536.0, n)));
  };
  if (cur > 0 && cur <= srcW && float(cur) >= need) {
    // Shrink with 10 % hysteresis; never grow here.
    if (need < 0.9f * float(cur)) {
      const int w = steps64(need / 0.9f);
      if (w < cur) cur = w;
    }
  } else {
    cur = steps64(need);
  }
  const int w = std::min(std::max(cur, 1), srcW);
  if (w == srcW) return {srcW, srcH};
  const long h = std::lround(double(w) * double(srcH) / double(srcW));
  return {w, int(std::clamp<long>(h, 1, srcH))};
}

unsigned PublishPool::blitToSlot(int s, unsigned src, int srcW, int srcH, int w, int h, unsigned readFbo,
                                 unsigned drawFbo) {
  if (!enabled || s < 0 || s >= int(kSurfaceSlots) || src == 0 || srcW <= 0 || srcH <= 0 || w <= 0 || h <= 0)
    return 0;
  PublishSlot& ps = slots_[std::size_t(s)];
  if (ps.width != w || ps.height != h) {
    if (ps.width != 0 || ps.height != 0) ++resizes;
    for (PoolTexture& t : ps.entries) {
      if (t.texture) retiredTextures_.push_back(Retired{frame, t.texture, nullptr});
      t = PoolTexture{};
    }
    ps.current = 0;
    ps.source = 0;
    ps.sourceSerial = 0;
    ps.width = w;
    ps.height = h;
  }

  // The oldest texture the consumer is done with, else a new one.
  PoolTexture* chosen = nullptr;
  for (PoolTexture& t : ps.entries)
    if (t.texture && t.stamp <= consumed && (!chosen || t.stamp < chosen->stamp)) chosen = &t;
  if (!chosen) {
    for (PoolTexture& t : ps.entries) {
      if (t.texture) continue;
      glGenTextures(1, &t.texture);
      glBindTexture(GL_TEXTURE_2D, t.texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
      chosen = &t;
      break;
    }
  }
  if (!chosen) {
    // Every texture may still be on the consumer's screen: show the last one again.
    ++starved;
    for (PoolTexture& t : ps.entries)
      if (t.texture == ps.current) t.stamp = frame;
    return ps.current;
  }

  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, chosen->texture, 0);
  glBlitFramebuffer(0, 0, srcW, srcH, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                    (srcW == w && srcH == h) ? GL_NEAREST : GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  chosen->stamp = frame;
  ps.current = chosen->texture;
  ps.source = src;
  ps.sourceWidth = srcW;
  ps.sourceHeight = srcH;
  ps.sourceSerial = contentSerial;
  ++blits;
  const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h) * 4u;
  if (previewSlot(s)) {
    ++previewBlits;
    previewBytes += bytes;
  } else {
    ++outputBlits;
    outputBytes += bytes;
  }
  return ps.current;
}

void PublishPool::collectRetired() {
  auto due = [this](const Retired& r) { return r.frame <= consumed || frame > r.frame + kRetireFrames; };
  while (!retiredTextures_.empty() && due(retiredTextures_.front())) {
    glDeleteTextures(1, &retiredTextures_.front().texture);
    retiredTextures_.pop_front();
  }
  while (!retiredFences_.empty() && due(retiredFences_.front())) {
    glDeleteSync(static_cast<GLsync>(retiredFences_.front().fence));
    retiredFences_.pop_front();
  }
}

void PublishPool::releaseAll() {
  for (PublishSlot& ps : slots_) {
    for (PoolTexture& t : ps.entries)
      if (t.texture) glDeleteTextures(1, &t.texture);
    ps = PublishSlot{};
  }
  for (Retired& r : retiredTextures_) glDeleteTextures(1, &r.texture);
  retiredTextures_.clear();
  if (std::optional<PublishAck> a = takeAck(); a && a->fence) retiredFences_.push_back(Retired{frame, 0, a->fence});
  for (Retired& r : retiredFences_) glDeleteSync(static_cast<GLsync>(r.fence));
  retiredFences_.clear();
}

}  // namespace ovrak::engine
