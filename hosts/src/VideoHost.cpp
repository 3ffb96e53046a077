#include "VideoHost.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/hosts/VideoProbe.h"

namespace ovrak::hosts {

namespace {

bool forceFfmpegDxvFromEnvironment() {
  const char* v = std::getenv("OVRAK_VIDEO_FORCE_FFMPEG_DXV");
  return v && *v && *v != '0';
}

}  // namespace

VideoHost::VideoHost() : parameters_(clipParameters()), forceLibavcodecDxv_(forceFfmpegDxvFromEnvironment()) {}

VideoHost::~VideoHost() { unload(); }

bool VideoHost::setClip(std::shared_ptr<const ClipEntry> clip) {
  if (!clip) return false;
  name_ = clip->name;
  identifier_ = "video:" + clip->path;
  clip_ = std::move(clip);
  return true;
}

void VideoHost::fail(std::string text) {
  failed_ = true;
  errorText_ = std::move(text);
}

bool VideoHost::load(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  failed_ = false;
  errorText_.clear();
  if (!clip_) {
    fail("no clip");
    return false;
  }
  hwDecodeAtOpen_ = video::hwDecodeEnabled();
  keepPlayhead_ = false;
  decoder_ = std::make_unique<VideoDecoder>(clip_->path, forceLibavcodecDxv_);
  openedGeneration_ = 0;
  requestedGeneration_ = 1;
  loaded_ = false;
  presentedFrame_ = floorFrame_ = lastClockFrame_ = -1;
  hasPreviousTime_ = false;
  outputCleared_ = false;
  return true;
}

void VideoHost::requestReopen(bool keepPlayhead) {
  failed_ = false;
  errorText_.clear();
  hwDecodeAtOpen_ = video::hwDecodeEnabled();
  keepPlayhead_ = keepPlayhead;
  requestedGeneration_ = decoder_->requestOpen(clip_->path);
}

bool VideoHost::reopen(std::shared_ptr<const ClipEntry> clip) {
  if (!clip) return false;
  if (!decoder_) {
    setClip(std::move(clip));
    return load(width_, height_);
  }
  if (clip_ && clip->path == clip_->path) {
    setClip(clip);
    if (openPending()) return true;
    const DecoderStatus status = decoder_->status();
    if (!failed_ && status.openedGeneration == openedGeneration_ && clip_->modified != 0 &&
        clip_->modified == status.fileStamp)
      return true;
  }
  setClip(std::move(clip));
  requestReopen(false);
  std::cout << "VideoHost: reloading " << clip_->path << std::endl;
  return true;
}

void VideoHost::releaseOutput() {
  if (outputFramebuffer_) glDeleteFramebuffers(1, &outputFramebuffer_);
  if (outputTexture_) glDeleteTextures(1, &outputTexture_);
  outputFramebuffer_ = outputTexture_ = 0;
}

void VideoHost::unload() {
  decoder_.reset();
  upload_.release();
  releaseOutput();
  loaded_ = false;
  requestedGeneration_ = openedGeneration_ = 0;
  hasPreviousTime_ = false;
  outputCleared_ = false;
  presentedFrame_ = floorFrame_ = lastClockFrame_ = -1;
}

bool VideoHost::setParameter(int index, float value) {
  if (index < 0 || index >= kClipParamCount) return false;
  parameters_[std::size_t(index)].value = value;
  const FitMode fit = controls_.fit;
  applyClipParameter(index, value, clock_, controls_);
  if (controls_.fit != fit) refitPending_ = true;
  return true;
}

void VideoHost::setBeatInfo(float bpm, float barPhase, double beats) {
  (void)bpm;
  (void)barPhase;
  beatPosition_ = beats;
}

bool VideoHost::isLoading() const { return decoder_ && !failed_ && !(loaded_ && !openPending()); }

bool VideoHost::pendingOpenFailed(const DecoderStatus& status) {
  if (status.failedGeneration == 0 || status.failedGeneration < requestedGeneration_) return false;
  fail(status.error);
  if (loaded_) requestedGeneration_ = openedGeneration_;
  return true;
}

bool VideoHost::pollLoad() {
  if (!decoder_ || failed_ || (loaded_ && !openPending())) return false;
  const DecoderStatus status = decoder_->status();
  if (pendingOpenFailed(status)) return false;
  if (status.openedGeneration == requestedGeneration_) return decoder_->hasQueued(requestedGeneration_);
  return false;
}

void VideoHost::finishLoad() {
  if (decoder_ && !failed_) adoptOpened();
}

float VideoHost::frameMs() const { return decoder_ ? decoder_->decodeMs.load() : -1.f; }

double VideoHost::playhead() const { return (loaded_ && outputTexture_) ? clock_.playhead() : -1.0; }

int VideoHost::hardwareDecoding() const {
  return (loaded_ && outputTexture_ && decoder_) ? decoder_->hardwareState.load() : -1;
}

void VideoHost::adoptOpened() {
  const DecoderStatus status = decoder_->status();
  if (status.openedGeneration != requestedGeneration_) return;
  VideoFramePtr frame = decoder_->takeOpened(requestedGeneration_);
  if (!frame) return;
  const double playhead = clock_.playhead();
  clock_.setClip(status.info.frameCount, status.info.frameRateNum, status.info.frameRateDen);
  if (keepPlayhead_) clock_.seek(playhead);
  keepPlayhead_ = false;
  openedGeneration_ = requestedGeneration_;
  if (!allocateOutput()) {
    decoder_->recycle(std::move(frame));
    fail("could not allocate the clip's output");
    return;
  }
  lastClockFrame_ = -1;
  present(std::move(frame));
  loaded_ = true;
  failed_ = false;
  errorText_.clear();
}

bool VideoHost::allocateOutput() {
  if (outputTexture_) return true;
  if (!gl::makeColorTarget(outputFramebuffer_, outputTexture_, width_, height_)) {
    releaseOutput();
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

bool VideoHost::resize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  if (!outputTexture_) return true;
  releaseOutput();
  if (!allocateOutput()) return false;
  refitPending_ = true;
  return true;
}

void VideoHost::present(VideoFramePtr frame) {
  if (upload_.upload(*frame)) {
    upload_.draw(outputFramebuffer_, width_, height_, controls_.fit);
    refitPending_ = false;
    outputCleared_ = false;
  }
  presentedFrame_ = floorFrame_ = frame->number();
  presentedExact_ = frame->target < 0 || frame->target == frame->index;
  decoder_->recycle(std::move(frame));
}

bool VideoHost::render(std::span<const unsigned> inputs, unsigned& out) {
  (void)inputs;
  if (!decoder_ || !loaded_ || !outputTexture_) return false;
  if (decoder_->changedOnDisk.exchange(false) && clip_) {
    requestReopen(false);
    std::cout << "VideoHost: reloading " << clip_->path << " (changed on disk)" << std::endl;
  }
  const bool hw = video::hwDecodeEnabled();
  if (hw != hwDecodeAtOpen_ && clip_ && !openPending()) {
    requestReopen(true);
    std::cout << "VideoHost: reopening " << clip_->path << " with hardware decoding " << (hw ? "on" : "off")
              << std::endl;
  }
  if (openPending() && !failed_) {
    const DecoderStatus status = decoder_->status();
    if (!pendingOpenFailed(status) && status.openedGeneration == requestedGeneration_ &&
        decoder_->hasQueued(requestedGeneration_))
      adoptOpened();
  }
  const double dt = hasPreviousTime_ ? std::max(time_ - previousTime_, 0.0) : 0.0;
  previousTime_ = time_;
  hasPreviousTime_ = true;
  const ClipTick tick = clock_.advance(dt, beatPosition_);
  switch (clock_.settings().direction) {
    case ClipDirection::Forward: playDirection_ = 1; break;
    case ClipDirection::Backward: playDirection_ = -1; break;
    case ClipDirection::PingPong:
      if (lastClockFrame_ >= 0) {
        const std::int64_t d = tick.frame - lastClockFrame_;
        if (d >= 1 && d <= 8) playDirection_ = 1;
        if (d >= -8 && d <= -1) playDirection_ = -1;
      }
      break;
    case ClipDirection::Pause: break;
  }
  lastClockFrame_ = tick.frame;
  if (tick.blank) {
    if (!outputCleared_) {
      glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
      glViewport(0, 0, width_, height_);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      outputCleared_ = true;
    }
    presentedFrame_ = floorFrame_ = -1;
  } else {
    if (tick.step == StepKind::Jump && tick.frame != presentedFrame_) floorFrame_ = tick.frame - playDirection_;
    const FrameRequest request{tick.frame, tick.step, playDirection_, openedGeneration_, presentedFrame_, floorFrame_};
    decoder_->setRequest(request);
    // A stand-in on screen keeps asking until the exact frame has been decoded.
    if (presentedFrame_ != tick.frame || !presentedExact_) {
      if (VideoFramePtr frame = decoder_->take(request)) present(std::move(frame));
      if (presentedFrame_ != tick.frame && !failed_) ++missedFrames_;
    }
    if (refitPending_ && upload_.hasPicture() && !outputCleared_) {
      upload_.draw(outputFramebuffer_, width_, height_, controls_.fit);
      refitPending_ = false;
    }
  }
  out = outputTexture_;
  return true;
}

}  // namespace ovrak::hosts
