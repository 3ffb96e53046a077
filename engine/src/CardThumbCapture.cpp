#include "ovrak/engine/CardThumbCapture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Readback.h"
#include "ovrak/CardThumbs.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/PictureRequestPaths.h"

namespace ovrak::engine {
namespace {

constexpr std::uint8_t kBackground[3] = {20, 20, 23};

Seg bankKey() {
  static const Seg k{keys::intern("bank")};
  return k;
}

const Property* requestProp(const StateTree& tree, int deck, Seg key) {
  return tree.findProp(schema::cardsThumbRequestKeyPath(deck, key));
}

}  // namespace

CardThumbCapture::Letterbox CardThumbCapture::letterbox(int aspectW, int aspectH) {
  Letterbox b;
  if (aspectW <= 0 || aspectH <= 0) return b;
  if (aspectW >= aspectH) {
    b.height = std::clamp(int(std::lround(double(aspectH) * kSize / aspectW)), 1, kSize);
  } else {
    b.width = std::clamp(int(std::lround(double(aspectW) * kSize / aspectH)), 1, kSize);
  }
  b.x0 = (kSize - b.width) / 2;
  b.y0 = (kSize - b.height) / 2;
  return b;
}

void CardThumbCapture::composeOverBackground(std::uint8_t* rgba, std::size_t pixels, bool premultiplied) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned bg = kBackground[c] * (255u - a);
      const unsigned v = premultiplied ? rgba[c] + (bg + 127u) / 255u : (rgba[c] * a + bg + 127u) / 255u;
      rgba[c] = std::uint8_t(std::min(v, 255u));
    }
    rgba[3] = 255;
  }
}

void CardThumbCapture::markServed(int d) {
  Pending& p = pending_[std::size_t(d)];
  lastServed_[std::size_t(d)] = p.stamp;
  p.pending = false;
}

void CardThumbCapture::scanRequests(const StateTree& tree, const std::array<bool, 8>& secondBank, double now) {
  bank0Decks = bank1Decks = 0;
  if (!thumbs) return;
  for (int d = 0; d < 8; ++d) {
    Pending& p = pending_[std::size_t(d)];
    const Property* stampProp = requestProp(tree, d, keys::stamp());
    const long long stamp = stampProp && stampProp->fval > 0.f ? std::llround(stampProp->fval) : 0;
    if (stamp <= 0 || std::uint64_t(stamp) <= lastServed_[std::size_t(d)]) {
      p.pending = false;
      continue;
    }
    if (!p.pending || p.stamp != std::uint64_t(stamp)) {
      p = Pending{};
      p.pending = true;
      p.stamp = std::uint64_t(stamp);
      const Property* id = requestProp(tree, d, keys::id());
      p.id = id ? std::int32_t(std::lround(id->fval)) : -1;
      const Property* bank = requestProp(tree, d, bankKey());
      p.bank = bank ? std::clamp(int(std::lround(bank->fval)), 0, 1) : 0;
      const Property* rows = requestProp(tree, d, keys::rows());
      p.rows = rows && rows->fval > 0.f ? std::uint32_t(std::lround(rows->fval)) & 0xFFFFu : 0u;
      p.requestTime = now;
    }
    // The rows' columns may move while the request waits.
    for (int r = 0; r < 16; ++r) {
      if (!(p.rows & (1u << r))) continue;
      const Property* col = tree.findProp(schema::slotKeyPath(p.bank * 128 + d * 16 + r, keys::column()));
      p.column[std::size_t(r)] = col ? std::int32_t(std::lround(col->fval)) : -1;
    }
    if (p.bank == 1 && !secondBank[std::size_t(d)]) {
      markServed(d);  // no preview side: answered without a picture
      continue;
    }
    (p.bank == 1 ? bank1Decks : bank0Decks) |= 1u << d;
  }
}

void CardThumbCapture::serve(const std::array<unsigned, 16>& deckTextures, const std::array<int, 8>& widths,
                             const std::array<int, 8>& heights, const std::array<bool, 8>& waitReady,
                             const std::array<bool, 8>& waitFading, double now, const CellProvider& cells) {
  if (!thumbs) return;
  if (inFlight_ > 0) collect();
  if ((bank0Decks | bank1Decks) == 0) return;
  for (int d = 0; d < 8; ++d) {
    Pending& p = pending_[std::size_t(d)];
    if (!p.pending || !((bank0Decks | bank1Decks) & (1u << d))) continue;
    if (p.bank == 1) {
      const double age = now - p.requestTime;
      if (age < kPreviewWaitSeconds && !waitReady[std::size_t(d)]) continue;
      if (age < kFadingWaitSeconds && waitFading[std::size_t(d)]) continue;
    }
    const unsigned source = (p.rows != 0 && p.id < 0) ? 0u : deckTextures[std::size_t(d + p.bank * 8)];
    std::array<unsigned, 16> cellTextures{};
    int n = source ? 1 : 0;
    for (int r = 0; r < 16; ++r) {
      if (!(p.rows & (1u << r)) || p.column[std::size_t(r)] < 0 || !cells) continue;
      cellTextures[std::size_t(r)] = cells(d, p.bank, r);
      if (cellTextures[std::size_t(r)]) ++n;
    }
    if (inFlight_ + n > kRing) return;  // the rest waits for free read-back slots
    if (source) capture(d, source, widths[std::size_t(d)], heights[std::size_t(d)], widths[std::size_t(d)],
                        heights[std::size_t(d)], p.id, -1, false);
    for (int r = 0; r < 16; ++r)
      if (cellTextures[std::size_t(r)])
        capture(d, cellTextures[std::size_t(r)], 0, 0, widths[std::size_t(d)], heights[std::size_t(d)],
                p.column[std::size_t(r)], r, true);
    markServed(d);
  }
}

void CardThumbCapture::capture(int d, unsigned texture, int srcW, int srcH, int aspectW, int aspectH, int id,
                               int row, bool cell) {
  if (!ensureResources()) return;
  if (srcW < 1 || srcH < 1) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &srcW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &srcH);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (srcW < 1 || srcH < 1) return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer_);
  glViewport(0, 0, kSize, kSize);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const Letterbox box = letterbox(aspectW, aspectH);
  if (!readback::blit(texture, srcW, srcH, readFramebuffer_, targetFramebuffer_, box.x0, box.y0, box.x0 + box.width,
                      box.y0 + box.height))
    return;
  Slot& s = ring_[std::size_t((head_ + inFlight_) % kRing)];
  if (s.buffer == 0) {
    glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, kBytes, nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  s.fence = readback::readInto(targetFramebuffer_, s.buffer, kSize, kSize);
  const Pending& p = pending_[std::size_t(d)];
  s.deck = d;
  s.id = id;
  s.bank = p.bank;
  s.row = row;
  s.cell = cell;
  s.stamp = p.stamp;
  ++inFlight_;
}

void CardThumbCapture::collect() {
  while (inFlight_ > 0) {
    Slot& s = ring_[std::size_t(head_)];
    if (s.fence) {
      const readback::FenceState state = readback::pollFence(s.fence);
      if (state == readback::FenceState::Waiting) return;  // next frame
      if (state == readback::FenceState::Signalled) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>();
        if (readback::copyFlipped(s.buffer, kSize, kSize, *pixels)) {
          composeOverBackground(pixels->data(), std::size_t(kSize) * kSize, !s.cell);
          if (s.deck <= 7 && s.row < 16) {
            CardThumbs::Entry e;
            e.id = s.id;
            e.stamp = s.stamp;
            e.bank = s.bank;
            e.width = kSize;
            e.height = kSize;
            e.pixels = std::move(pixels);
            e.row = s.row;
            thumbs->deliver(s.deck, std::move(e));
          }
        }
      }
    }
    readback::deleteFence(s.fence);
    head_ = (head_ + 1) % kRing;
    --inFlight_;
  }
}

bool CardThumbCapture::ensureResources() {
  if (targetFramebuffer_) return true;
  if (resourcesFailed_) return false;
  if (!readback::createTarget(kSize, kSize, targetTexture_, targetFramebuffer_)) {
    release();
    resourcesFailed_ = true;  // thumbnails stay off for the rest of the run
    return false;
  }
  glGenFramebuffers(1, &readFramebuffer_);
  return true;
}

void CardThumbCapture::release() {
  for (Slot& s : ring_) {
    readback::deleteFence(s.fence);
    if (s.buffer) glDeleteBuffers(1, &s.buffer);
    s = Slot{};
  }
  head_ = inFlight_ = 0;
  if (targetFramebuffer_) glDeleteFramebuffers(1, &targetFramebuffer_);
  if (readFramebuffer_) glDeleteFramebuffers(1, &readFramebuffer_);
  if (targetTexture_) glDeleteTextures(1, &targetTexture_);
  targetFramebuffer_ = readFramebuffer_ = targetTexture_ = 0;
}

}  // namespace ovrak::engine
