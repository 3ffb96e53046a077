#include "ovrak/app/SharedTextureSink.h"

#include <GL/glew.h>

#include <chrono>
#include <iostream>

namespace ovrak {
namespace {

constexpr const char* kUnavailable = "Spout shared textures are not available on this platform.";

std::int64_t sinkSteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// This platform has no shared-texture kit: a sender keeps its name and
// refuses every frame. Engine thread only.
class SharedTextureSender {
 public:
  explicit SharedTextureSender(std::string name) : name_(std::move(name)) {
    std::cerr << "SharedTextureSink: shared textures are not available on this platform \u2014 \""
              << name_ << "\" publishes nothing" << std::endl;
  }
  bool sendTexture(unsigned /*texture*/, int /*width*/, int /*height*/) { return false; }
  void releaseSender() {}

 private:
  std::string name_;
};

SharedTextureSink::SharedTextureSink() = default;

SharedTextureSink::~SharedTextureSink() {
  if (sender_) {
    // No GL context is current now, so a real sender could not be released;
    // the stand-in holds no GL objects and goes with the sink.
    std::cerr << "SharedTextureSink: destroyed with a server still open \u2014 leaked" << std::endl;
  }
}

void SharedTextureSink::apply(const OutputConfig& config) {
  std::lock_guard lock(mutex_);
  config_ = config;
  const bool sharedKind = config.kind == kOutputSyphon || config.kind == kOutputSpout;
  if (sharedKind && outputKindSupported(config.kind)) {
    wanted_ = true;
    status_.kind = config.kind;
    status_.name = effectiveSenderName(config);
  } else {
    wanted_ = false;
    if (!sender_) {
      status_ = OutputStatus{};
      hasPublished_ = false;
    }
  }
  recomputeActive();
}

void SharedTextureSink::closeSender() {
  if (sender_) {
    sender_->releaseSender();
    sender_.reset();
  }
  nameInUse_.clear();
  hasPublished_ = false;
}

OutputDelivery SharedTextureSink::publish(unsigned texture, int width, int height, GlFence fence) {
  std::lock_guard lock(mutex_);
  if (!wanted_) {
    closeSender();
    status_ = OutputStatus{};
    recomputeActive();
    return {};
  }
  if (texture == 0 || width <= 0 || height <= 0) {
    ++status_.dropped;
    status_.presented = false;
    status_.error = "Nothing rendered this frame.";
    hasPublished_ = false;
    return {};
  }
  const std::string& name = effectiveSenderName(config_);
  if (sender_ && nameInUse_ != name) closeSender();  // receivers see it go and come back
  if (!sender_) {
    sender_ = std::make_unique<SharedTextureSender>(name);
    nameInUse_ = name;
    status_.frames = 0;
    status_.dropped = 0;
  }
  const std::int64_t start = sinkSteadyNs();
  if (fence) glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
  if (!sender_->sendTexture(texture, width, height)) {
    recomputeActive();
    ++status_.dropped;
    status_.presented = false;
    status_.error = kUnavailable;
    hasPublished_ = false;
    return {};
  }
  const std::int64_t end = sinkSteadyNs();
  ++status_.frames;
  status_.presented = true;
  status_.error.clear();
  status_.kind = config_.kind;
  status_.name = nameInUse_;
  status_.width = width;
  status_.height = height;
  status_.vsync = false;
  status_.genlocked = false;
  status_.receivers = -1;
  const float duration = float(end - start) / 1e6f;
  if (hasPublished_) {
    status_.ms = 0.9f * status_.ms + 0.1f * duration;
    const double interval = double(end - lastPublishNs_) / 1e9;
    const float rate = interval > 0.0 ? float(1.0 / interval) : 0.f;
    status_.fps = status_.fps <= 0.f ? rate : 0.9f * status_.fps + 0.1f * rate;
  } else {
    status_.ms = duration;
  }
  lastPublishNs_ = end;
  hasPublished_ = true;
  recomputeActive();
  return {true, false};
}

OutputStatus SharedTextureSink::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void SharedTextureSink::readStatus(OutputStatus& into) const {
  std::lock_guard lock(mutex_);
  into = status_;
}

std::string SharedTextureSink::nameInUse() const {
  std::lock_guard lock(mutex_);
  return nameInUse_;
}

void SharedTextureSink::releaseGl() {
  std::lock_guard lock(mutex_);
  closeSender();
  status_ = OutputStatus{};
  wanted_ = false;
  recomputeActive();
}

void SharedTextureSink::recomputeActive() { active_.store(wanted_ || sender_ != nullptr); }

}  // namespace ovrak
