#include "ovrak/engine/PaletteSnapshot.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak::engine {

const std::unordered_map<std::string, PaletteTarget>& paletteTargetTable() {
  static const auto table = [] {
    const Seg palette{keys::intern("palette")};
    std::unordered_map<std::string, PaletteTarget> t;
    for (int i = 0; i < 256; ++i) {
      const int deck = (i % 128) / 16, bank = i / 128;
      t.emplace(paths::toText(schema::slotKeyPath(i, palette)),
                PaletteTarget{PaletteTarget::kLayer, i, -1, deck + bank * 8, deck, bank});
    }
    for (int d = 0; d < 8; ++d)
      for (int b = 0; b < 2; ++b)
        t.emplace(paths::toText(schema::masterKeyPath(d, b, palette)),
                  PaletteTarget{PaletteTarget::kDeckMaster, -1, -1, d + 8 * b, d, b});
    return t;
  }();
  return table;
}

PaletteTarget resolvePaletteTarget(std::string_view text) {
  const auto& table = paletteTargetTable();
  if (auto it = table.find(std::string(text)); it != table.end()) return it->second;
  const std::optional<Path> path = paths::find(text);
  if (!path) return {};
  const CompositorSlot s = compositorSlotOf(*path);
  if (!s.ok || s.effectIndex < 0 || s.key != keys::params().key || s.consumed != path->size()) return {};
  const int t = s.target;
  return PaletteTarget{PaletteTarget::kEffectSlot, -1,          t * 8 + s.effectIndex, schema::targetDeckIndex(t),
                       schema::targetDeck(t),      schema::targetBank(t)};
}

void PaletteSnapshotCapture::resetRequest() {
  pending_ = captured_ = false;
  stamp_ = 0;
  targetText_.clear();
  target_ = PaletteTarget{};
  requestTime_ = 0.0;
  readWidth_ = readHeight_ = 0;
}

void PaletteSnapshotCapture::scanRequest(const StateTree& tree, double now) {
  bank0Decks = bank1Decks = 0;
  if (!mailbox) return;
  if (!pending_) {
    const Property* sp = tree.findProp(schema::paletteSnapshotKeyPath(keys::stamp()));
    const std::uint64_t s = sp && sp->fval > 0.f ? std::uint64_t(std::llround(sp->fval)) : 0;
    if (s == lastStamp_) return;
    lastStamp_ = s;
    if (s == 0) return;
    resetRequest();
    pending_ = true;
    stamp_ = s;
    requestTime_ = now;
    const Property* tp = tree.findProp(schema::paletteSnapshotKeyPath(keys::target()));
    if (tp) targetText_ = tp->sval;
    target_ = resolvePaletteTarget(targetText_);
    if (target_.kind == PaletteTarget::kNone) {
      finish(nullptr, 0, 0);
      return;
    }
  }
  if (captured_) return;
  if (target_.deck >= 0 && target_.deck <= 7) (target_.bank == 1 ? bank1Decks : bank0Decks) |= 1u << target_.deck;
}

bool PaletteSnapshotCapture::capture(unsigned texture, int w, int h) {
  if (!mailbox || !pending_ || captured_ || texture == 0 || w <= 0 || h <= 0) return false;
  int d = w, e = h;
  const int longest = std::max(w, h);
  if (longest > kMaxEdge) {
    d = std::clamp(int(std::lround(double(w) * kMaxEdge / longest)), 1, kMaxEdge);
    e = std::clamp(int(std::lround(double(h) * kMaxEdge / longest)), 1, kMaxEdge);
  }
  // A failure keeps the request: the next frame tries again.
  if (!readback_.ensure(d, e) || !readback_.start(texture, w, h, d, e)) return false;
  captured_ = true;
  readWidth_ = d;
  readHeight_ = e;
  return true;
}

void PaletteSnapshotCapture::afterRender(double now) {
  if (!mailbox || !pending_) return;
  if (captured_) {
    poll();
  } else if (now - requestTime_ >= kTimeoutSeconds) {
    finish(nullptr, 0, 0);
  }
}

void PaletteSnapshotCapture::poll() {
  std::shared_ptr<std::vector<std::uint8_t>> pixels;
  if (readback_.poll(readWidth_, readHeight_, pixels) == ReadbackTarget::Poll::Waiting) return;
  if (pixels)
    finish(std::move(pixels), readWidth_, readHeight_);
  else
    finish(nullptr, 0, 0);
}

void PaletteSnapshotCapture::finish(std::shared_ptr<std::vector<std::uint8_t>> pixels, int width, int height) {
  if (mailbox) {
    PaletteSnapshotAnswer a;
    a.stamp = stamp_;
    a.target = targetText_;
    a.width = width;
    a.height = height;
    a.pixels = std::move(pixels);
    mailbox->put(std::move(a));
  }
  resetRequest();
}

void PaletteSnapshotCapture::release() {
  readback_.release();
  resetRequest();
}

}  // namespace ovrak::engine
