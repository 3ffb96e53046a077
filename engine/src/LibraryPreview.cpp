// The library preview: the player of the generator the library asks about and
// the probe that reads pictures back for the request. Engine thread.
#include "ovrak/engine/LibraryPreview.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Readback.h"
#include "ovrak/engine/Generators.h"

namespace ovrak::engine {
namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What one frame needs of the ask, copied under the mutex; the id only for a new request.
struct Ask {
  std::uint64_t serial = 0;
  bool active = false;
  std::int32_t mode = 0, slot = -1;
  float timeout = 0.f;
};

Ask readAsk(LibraryPreviewRequest& request, std::uint64_t known, std::string* id) {
  std::lock_guard<std::mutex> lock(request.mutex);
  Ask a{request.serial, request.active, request.mode, request.slot, request.timeoutSeconds};
  if (id && a.serial != known) *id = request.generatorId;
  return a;
}

}  // namespace

void LibraryPreviewProbe::begin(std::uint64_t serial, float timeoutSeconds) {
  readback::deleteFence(fence_);
  serial_ = serial;
  serving_ = true;
  answered_ = false;
  start_ = steadySeconds();
  timeout_ = timeoutSeconds;
  pending_ = false;
  havePicture_ = false;
}

void LibraryPreviewProbe::answer(LibraryPreviewRequest& request, int result, const std::string& error) {
  answered_ = true;
  std::shared_ptr<const std::vector<std::uint8_t>> picture;
  if (havePicture_) picture = std::make_shared<const std::vector<std::uint8_t>>(pixels_);
  std::lock_guard<std::mutex> lock(request.mutex);
  if (request.serial != serial_) return;  // the library asked something else meanwhile
  request.answered = serial_;
  request.result = result;
  request.error = error;
  request.width = picture ? kWidth : 0;
  request.height = picture ? kHeight : 0;
  request.pixels = std::move(picture);
}

void LibraryPreviewProbe::fail(LibraryPreviewRequest& request, const std::string& error) {
  if (!answered_) answer(request, 2, error);
}

bool LibraryPreviewProbe::oneColour() const {
  for (std::size_t i = 4; i + 4 <= pixels_.size(); i += 4)
    if (std::memcmp(&pixels_[i], pixels_.data(), 4) != 0) return false;
  return true;
}

void LibraryPreviewProbe::observe(LibraryPreviewRequest& request, unsigned texture, int width, int height) {
  if (!serving_ || answered_) return;
  if (pending_) {
    const readback::FenceState state = readback::pollFence(fence_);
    if (state != readback::FenceState::Waiting) {
      readback::deleteFence(fence_);
      pending_ = false;
      if (state == readback::FenceState::Signalled && readback::copyFlipped(packBuffer_, kWidth, kHeight, pixels_)) {
        havePicture_ = true;
        if (!oneColour()) {
          answer(request, 1, {});
          return;
        }
      }
    }
  }
  if (!pending_ && texture != 0 && width > 0 && height > 0) {
    if (target_ == 0 && !readback::createTarget(kWidth, kHeight, target_, targetFramebuffer_)) {
      fail(request, "no read-back target");
      return;
    }
    if (readFramebuffer_ == 0) glGenFramebuffers(1, &readFramebuffer_);
    if (packBuffer_ == 0) {
      glGenBuffers(1, &packBuffer_);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer_);
      glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(kWidth) * kHeight * 4, nullptr, GL_STREAM_READ);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    if (readback::blit(texture, width, height, readFramebuffer_, targetFramebuffer_, 0, 0, kWidth, kHeight)) {
      fence_ = readback::readInto(targetFramebuffer_, packBuffer_, kWidth, kHeight);
      pending_ = fence_ != nullptr;
    }
  }
  if (steadySeconds() - start_ >= double(timeout_)) {
    if (havePicture_)
      answer(request, 1, {});
    else
      answer(request, 2, "no picture before the time-out");
  }
}

void LibraryPreviewProbe::serveSlot(LibraryPreviewRequest& request, std::span<const unsigned> pictures, int count,
                                    int width, int height) {
  const Ask ask = readAsk(request, serial_, nullptr);
  if (!ask.active || ask.mode != 0) return;  // a generator request is the player's
  if (!serving_ || ask.serial != serial_) {
    begin(ask.serial, ask.timeout);
    if (ask.slot < 0 || ask.slot >= count || std::size_t(ask.slot) >= pictures.size()) {
      answer(request, 2, "no generator slot " + std::to_string(ask.slot));
      return;
    }
  }
  if (answered_) return;
  observe(request, pictures[std::size_t(ask.slot)], width, height);
}

void LibraryPreviewProbe::release() {
  readback::deleteFence(fence_);
  if (target_) glDeleteTextures(1, &target_);
  if (targetFramebuffer_) glDeleteFramebuffers(1, &targetFramebuffer_);
  if (readFramebuffer_) glDeleteFramebuffers(1, &readFramebuffer_);
  if (packBuffer_) glDeleteBuffers(1, &packBuffer_);
  target_ = targetFramebuffer_ = readFramebuffer_ = packBuffer_ = 0;
  serving_ = answered_ = pending_ = havePicture_ = false;
  serial_ = 0;
}

// The player.

void Source::clearLibraryPreview() {
  clear();
  if (previewTestPicture_) glDeleteTextures(1, &previewTestPicture_);
  previewTestPicture_ = 0;
  if (previewTexture_) glDeleteTextures(1, &previewTexture_);
  if (previewFramebuffer_) glDeleteFramebuffers(1, &previewFramebuffer_);
  if (previewReadFramebuffer_) glDeleteFramebuffers(1, &previewReadFramebuffer_);
  previewTexture_ = previewFramebuffer_ = previewReadFramebuffer_ = 0;
  previewSerial_ = 0;
}

void Source::updateLibraryPreview(LibraryPreviewRequest& request, LibraryPreviewProbe& probe,
                                  GeneratorResolver& resolver, bool loadStarted, double time, float bpm,
                                  float barPhase) {
  constexpr int W = LibraryPreviewProbe::kPlayWidth, H = LibraryPreviewProbe::kPlayHeight;
  std::string id;
  const Ask ask = readAsk(request, previewSerial_, &id);
  if (!ask.active || ask.mode != 1) {
    if (holdsGenerator() || previewTexture_ != 0) {
      clearLibraryPreview();
      std::lock_guard<std::mutex> lock(request.mutex);
      request.texture = 0;
    }
    previewSerial_ = 0;
    return;
  }
  if (ask.serial != previewSerial_) {
    if (loadStarted) return;  // one generator load per frame: switch on a later one
    clear();
    previewSerial_ = ask.serial;
    probe.begin(ask.serial, ask.timeout);
    {
      std::lock_guard<std::mutex> lock(request.mutex);
      request.kind = 0;
    }
    bool started = false, drawsNothing = false;
    std::string missing;
    switch (sourceKindOf(id)) {
      // A plug-in not found, and a clip (never played here), draw nothing: the time-out answers.
      case SourceKind::Plugin:
      case SourceKind::Clip:
        if (auto r = resolver.findPlugin(id)) started = play(r, W, H, false);
        else drawsNothing = true;
        break;
      case SourceKind::Component:
        if (auto r = resolver.findComponent(id)) {
          started = play(r, W, H);
        } else {
          probe.fail(request, "TouchEngine is not available in this build");
          return;
        }
        break;
      case SourceKind::Shader:
        if (auto r = resolver.findShader(id)) started = play(r, W, H, previewHandover);
        else missing = id;
        break;
      case SourceKind::Router:
        probe.fail(request, "a router has no picture of its own to preview");
        return;
    }
    if (!missing.empty()) {
      probe.fail(request, "generator not found: " + missing);
      return;
    }
    if (!started && !drawsNothing) {
      const std::string why = host()->errorText();
      if (!why.empty()) probe.fail(request, why);
      else if (holdsComponent()) probe.fail(request, "TouchEngine failed to load it");
      else probe.fail(request, "the generator could not be started: " + id);
      return;
    }
  }
  if (probe.serial() != previewSerial_) return;
  if (!holdsGenerator()) {
    probe.observe(request, 0, W, H);
    return;
  }
  GeneratorHost* h = host();
  // A program build waits for a frame in which the bridge started nothing.
  if (!loadStarted && h->pollLoad()) h->finishLoad();
  if (holdsComponent()) h->pollParameterEvents();
  if (h->hasFailed()) {
    const std::string why = h->errorText();
    probe.fail(request, !why.empty() ? why : holdsComponent() ? "TouchEngine failed to load it" : "the generator failed");
    return;
  }
  unsigned picture = 0;
  if (h->isLoaded()) {
    h->setTime(time);
    h->setBeatInfo(bpm, barPhase, double(barPhase) * 4.0);
    // An effect draws over the test picture, once per input it needs.
    previewInputs_.clear();
    if (h->isEffect()) {
      if (previewTestPicture_ == 0) previewTestPicture_ = makeTestPicture(W, H);
      previewInputs_.assign(std::size_t(std::max(1, h->minInputs())), previewTestPicture_);
    }
    unsigned out = 0;
    if (h->render(previewInputs_, out) && out != 0) {
      if (previewTexture_ == 0) {
        if (!readback::createTarget(W, H, previewTexture_, previewFramebuffer_)) return;
        glGenFramebuffers(1, &previewReadFramebuffer_);
      }
      int w = 0, hgt = 0;
      glBindTexture(GL_TEXTURE_2D, out);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &hgt);
      glBindTexture(GL_TEXTURE_2D, 0);
      if (w > 0 && hgt > 0 && readback::blit(out, w, hgt, previewReadFramebuffer_, previewFramebuffer_, 0, 0, W, H))
        picture = previewTexture_;
    }
  }
  {
    std::lock_guard<std::mutex> lock(request.mutex);
    request.texture = picture;
    if (holdsComponent() && h->isLoaded()) request.kind = h->isEffect() ? 2 : 1;
  }
  // A picture of one colour is taken at the time-out: some generators draw just that.
  probe.observe(request, picture, W, H);
}

}  // namespace ovrak::engine
