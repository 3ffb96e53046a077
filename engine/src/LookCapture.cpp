#include "ovrak/engine/LookCapture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::engine {
namespace {

bool workbenchLoaded(const StateTree& tree) {
  static const Path path{keys::workbench(), keys::plugin()};
  const Property* p = tree.findProp(path);
  return p && !p->sval.empty();
}

bool targetAvailable(const StateTree& tree, const MonitorTarget& t, int activeDeck) {
  switch (t.kind) {
    case 0: return true;
    case 1: return activeDeck >= 0 && activeDeck <= 7 && schema::isDeckLive(tree, activeDeck);
    case 2: return t.index >= 0 && schema::isOutputLive(tree, t.index);
    case 3: return t.index >= 0 && schema::isDeckLive(tree, t.index);
    case 4: return t.index >= 0 && schema::hasPreviewSide(tree, t.index);
    case 5: return workbenchLoaded(tree);
    default: return false;
  }
}

}  // namespace

LookCapture::Size LookCapture::fitToEdge(int srcW, int srcH, int maxEdge) {
  const int edge = std::max(maxEdge, 1);
  Size s{std::max(srcW, 1), std::max(srcH, 1)};
  const int m = std::max(s.width, s.height);
  if (edge < m) {
    const double w = double(s.width), h = double(s.height);
    s.width = std::clamp(int(std::lround(w * edge / m)), 1, edge);
    s.height = std::clamp(int(std::lround(double(edge) / m * h)), 1, edge);
  }
  return s;
}

void LookCapture::resetRequest() {
  pending_ = inFlight_ = false;
  id_ = 0;
  target_ = MonitorTarget{2, 0};
  activeDeck_ = -1;
  maxEdge_ = 768;
  timeout_ = 1.5f;
  requestTime_ = 0.0;
  readWidth_ = readHeight_ = sourceWidth_ = sourceHeight_ = 0;
  frame_ = 0;
}

void LookCapture::accept(const StateTree& tree, int activeDeck, MonitorDemand& demand, double now) {
  if (!slot) return;
  if (pending_) {
    if (!slot->stillWanted(id_)) {
      if (!inFlight_) resetRequest();  // withdrawn: dropped without an answer
      return;
    }
  } else {
    const std::optional<mcp::LookRequest> r = slot->take();
    if (!r) return;
    resetRequest();
    id_ = r->id;
    target_ = MonitorTarget{r->targetKind, r->targetIndex};
    maxEdge_ = r->maxEdge;
    timeout_ = r->timeoutSeconds;
    requestTime_ = now;
    pending_ = true;
  }
  if (inFlight_) return;
  activeDeck_ = activeDeck;
  if (targetAvailable(tree, target_, activeDeck_)) {
    MonitorDemand::add(demand, target_);
  } else {
    LookCaptureResult unavailable;
    unavailable.code = LookCaptureResult::kUnavailable;
    finish(std::move(unavailable));
  }
}

void LookCapture::capture(unsigned texture, int width, int height, std::uint64_t frame, double now) {
  if (!slot || !pending_) return;
  if (inFlight_) {
    poll();
    return;
  }
  if (texture != 0 && width > 0 && height > 0 && startReadback(texture, width, height, frame)) return;
  if (!pending_) return;  // failed targets dropped the request; the slot hands it over again
  if (now - requestTime_ >= double(timeout_)) {
    LookCaptureResult failed;
    failed.code = LookCaptureResult::kFailed;
    finish(std::move(failed));
  }
}

bool LookCapture::startReadback(unsigned texture, int srcW, int srcH, std::uint64_t frame) {
  const Size s = fitToEdge(srcW, srcH, maxEdge_);
  if (!readback_.ensure(s.width, s.height)) {
    resetRequest();  // taken again from the slot next frame while it still waits
    return false;
  }
  if (!readback_.start(texture, srcW, srcH, s.width, s.height)) return false;
  frame_ = frame;
  inFlight_ = true;
  readWidth_ = s.width;
  readHeight_ = s.height;
  sourceWidth_ = srcW;
  sourceHeight_ = srcH;
  return true;
}

void LookCapture::poll() {
  std::shared_ptr<std::vector<std::uint8_t>> pixels;
  const ReadbackTarget::Poll state = readback_.poll(readWidth_, readHeight_, pixels);
  if (state == ReadbackTarget::Poll::Waiting) return;
  LookCaptureResult r;
  r.code = LookCaptureResult::kFailed;
  if (state == ReadbackTarget::Poll::Read) {
    for (std::size_t i = 3; i < pixels->size(); i += 4) (*pixels)[i] = 255;
    r.code = LookCaptureResult::kPicture;
    r.width = readWidth_;
    r.height = readHeight_;
    r.sourceWidth = sourceWidth_;
    r.sourceHeight = sourceHeight_;
    r.frame = frame_;
    r.pixels = std::move(pixels);
  }
  finish(std::move(r));
}

void LookCapture::finish(LookCaptureResult result) {
  if (slot) slot->answer(id_, std::move(result));
  resetRequest();
}

void LookCapture::release() {
  readback_.release();
  resetRequest();
}

}  // namespace ovrak::engine
