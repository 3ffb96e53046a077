#include "ovrak/app/NdiSink.h"

#include <GL/glew.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <string_view>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

namespace ovrak {
namespace {

constexpr int kRing = 3;
constexpr auto kIdleRefresh = std::chrono::milliseconds(250);
constexpr std::int32_t kFourCcRgba = 'R' | ('G' << 8) | ('B' << 16) | ('A' << 24);
constexpr std::int64_t kSynthesiseTimecode = std::numeric_limits<std::int64_t>::max();

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int ndiFrameRate(float fps) {
  if (!(fps > 0.f)) return 60;
  static constexpr int kStandard[] = {24, 25, 30, 50, 60, 75, 90, 100, 120, 144, 240};
  for (int s : kStandard)
    if (std::fabs(fps - float(s)) <= 0.025f * float(s)) return s;
  return std::clamp(int(std::lround(fps)), 1, 240);
}

// One running sender: GL objects of the engine's context, the read-back ring,
// and the frame hand-over to its own thread.
struct NdiSenderState {
  const NdiRuntime* runtime = nullptr;
  void* instance = nullptr;
  std::string name;
  GLuint readFramebuffer = 0, copyFramebuffer = 0, copyTexture = 0;
  int width = 0, height = 0;
  struct Entry {
    GLuint buffer = 0;
    GLsync sync = nullptr;
  };
  Entry ring[kRing];
  int head = 0, count = 0;

  std::mutex handOver;
  std::condition_variable wake;
  std::vector<std::uint8_t> back, front;
  int frameWidth = 0, frameHeight = 0;
  int rateN = 60, rateD = 1;
  bool frameReady = false;
  bool stop = false;
  std::thread thread;
  std::atomic<std::uint64_t> framesSent{0};
  std::atomic<std::int32_t> receivers{0};

  void senderLoop();
  void joinThread() {
    {
      std::lock_guard lock(handOver);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
  void deleteGl() {
    for (Entry& e : ring) {
      if (e.sync) glDeleteSync(e.sync);
      if (e.buffer) glDeleteBuffers(1, &e.buffer);
      e = {};
    }
    head = count = 0;
    if (readFramebuffer) glDeleteFramebuffers(1, &readFramebuffer);
    if (copyFramebuffer) glDeleteFramebuffers(1, &copyFramebuffer);
    if (copyTexture) glDeleteTextures(1, &copyTexture);
    readFramebuffer = copyFramebuffer = copyTexture = 0;
  }
};

// Sends whatever frame is ready; refreshes the receiver count after each frame
// and at least every 250 ms.
void NdiSenderState::senderLoop() {
  pthread_setname_np(pthread_self(), "ovrak-ndi");
  std::unique_lock lock(handOver);
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + kIdleRefresh;
    wake.wait_until(lock, deadline, [this] { return frameReady || stop; });
    if (stop) return;
    if (frameReady) {
      std::swap(front, back);
      NdiRuntime::VideoFrame frame;
      frame.xres = frameWidth;
      frame.yres = frameHeight;
      frame.fourCC = kFourCcRgba;
      frame.frameRateN = rateN;
      frame.frameRateD = rateD;
      frame.pictureAspectRatio = 0.f;
      frame.frameFormatType = 1;
      frame.timecode = kSynthesiseTimecode;
      frame.data = front.data();
      frame.lineStrideInBytes = frameWidth * 4;
      frameReady = false;
      lock.unlock();
      runtime->sendVideoV2(instance, &frame);
      ++framesSent;
    } else {
      lock.unlock();
    }
    receivers = runtime->sendGetNoConnections(instance, 0);
    lock.lock();
  }
}

NdiSink::NdiSink() = default;

NdiSink::~NdiSink() {
  if (!sender_) return;
  sender_->joinThread();
  sender_->runtime->sendDestroy(sender_->instance);
  releaseNdiRuntime();
  // No GL context is current now: the GL objects are left to the process's end.
  std::cerr << "NdiSink: destroyed with a sender still open \u2014 GL resources leaked" << std::endl;
}

void NdiSink::apply(const OutputConfig& config) {
  std::lock_guard lock(mutex_);
  config_ = config;
  failed_ = false;
  if (config.kind == kOutputNdi) {
    wanted_ = true;
    status_.kind = kOutputNdi;
    status_.name = effectiveSenderName(config);
  } else {
    wanted_ = false;
    if (!sender_) {
      status_ = OutputStatus{};
      hasReadBackTiming_ = hasSendTiming_ = false;
    }
  }
  recomputeActive();
}

bool NdiSink::start(const std::string& name, std::string& error) {
  const NdiRuntime* runtime = loadNdiRuntime(error);
  if (!runtime) return false;
  auto state = std::make_unique<NdiSenderState>();
  state->runtime = runtime;
  state->name = name;
  NdiRuntime::SendCreate create;
  create.name = name.c_str();
  state->instance = runtime->sendCreate(&create);
  if (!state->instance) {
    releaseNdiRuntime();
    error = "Could not start the NDI sender \u2014 is that name already published?";
    return false;
  }
  NdiSenderState* s = state.get();
  state->thread = std::thread([s] { s->senderLoop(); });
  sender_ = std::move(state);
  return true;
}

void NdiSink::stopSender() {
  if (sender_) {
    sender_->joinThread();
    sender_->runtime->sendDestroy(sender_->instance);
    releaseNdiRuntime();
    sender_->deleteGl();
    sender_.reset();
  }
  hasReadBackTiming_ = hasSendTiming_ = false;
}

void NdiSink::collectReadBack(int width, int height) {
  NdiSenderState& s = *sender_;
  if (s.count <= 0) return;
  NdiSenderState::Entry& e = s.ring[s.head];
  const GLenum state = glClientWaitSync(e.sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  if (state == GL_TIMEOUT_EXPIRED) return;  // later frame
  if (state == GL_WAIT_FAILED) {
    ++status_.dropped;
  } else {
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, e.buffer);
    const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
    if (!data) {
      ++status_.dropped;
    } else {
      const std::int64_t now = steadyNs();
      if (hasReadBackTiming_) {
        const double interval = double(now - lastReadBackNs_) / 1e9;
        const float rate = interval > 0.0 ? float(1.0 / interval) : 0.f;
        status_.fps = status_.fps <= 0.f ? rate : 0.9f * status_.fps + 0.1f * rate;
      }
      lastReadBackNs_ = now;
      hasReadBackTiming_ = true;
      bool overwritten = false;
      {
        std::lock_guard lock(s.handOver);
        overwritten = s.frameReady;
        s.back.resize(bytes);
        std::memcpy(s.back.data(), data, bytes);
        s.frameWidth = width;
        s.frameHeight = height;
        s.rateN = ndiFrameRate(status_.fps);
        s.rateD = 1;
        s.frameReady = true;
      }
      s.wake.notify_one();
      if (overwritten) ++status_.dropped;  // the previous frame was never sent
      glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteSync(e.sync);
  e.sync = nullptr;
  s.head = (s.head + 1) % kRing;
  --s.count;
}

OutputDelivery NdiSink::send(unsigned texture, int width, int height, GlFence fence) {
  std::lock_guard lock(mutex_);
  auto parkFrame = [this](std::string_view why) {
    ++status_.dropped;
    status_.presented = false;
    status_.error.assign(why);
    hasReadBackTiming_ = hasSendTiming_ = false;
  };
  if (!wanted_) {
    stopSender();
    status_ = OutputStatus{};
    recomputeActive();
    return {};
  }
  if (texture == 0 || width <= 0 || height <= 0) {
    parkFrame("Nothing rendered this frame.");
    return {};
  }
  const std::string& name = effectiveSenderName(config_);
  if (sender_ && sender_->name != name) stopSender();  // the source restarts under the new name
  if (!sender_) {
    std::string error;
    if (!start(name, error)) {
      failed_ = true;
      parkFrame(error);
      std::cerr << "NdiSink: " << error << std::endl;
      recomputeActive();
      return {};
    }
    status_.frames = 0;
    status_.dropped = 0;
    status_.fps = 0.f;
  }
  NdiSenderState& s = *sender_;

  const std::int64_t start = steadyNs();
  if (fence) glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
  if (width != s.width || height != s.height) {
    // Read-backs of the old size are discarded without counting.
    for (NdiSenderState::Entry& e : s.ring) {
      if (e.sync) glDeleteSync(e.sync);
      e.sync = nullptr;
    }
    s.head = s.count = 0;
    if (!s.readFramebuffer) glGenFramebuffers(1, &s.readFramebuffer);
    if (!s.copyFramebuffer) glGenFramebuffers(1, &s.copyFramebuffer);
    if (!s.copyTexture) glGenTextures(1, &s.copyTexture);
    glBindTexture(GL_TEXTURE_2D, s.copyTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, s.copyFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.copyTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (NdiSenderState::Entry& e : s.ring) {
      if (!e.buffer) glGenBuffers(1, &e.buffer);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, e.buffer);
      glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(width) * height * 4, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    s.width = width;
    s.height = height;
  }

  collectReadBack(width, height);

  bool queued = false;
  if (s.count == kRing) {
    ++status_.dropped;
  } else {
    NdiSenderState::Entry& e = s.ring[(s.head + s.count) % kRing];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.copyFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    // Upside down, so that memory order becomes top row first.
    glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.copyFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, e.buffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    e.sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (e.sync) {
      ++s.count;
      queued = true;
    } else {
      ++status_.dropped;
    }
  }

  const std::int64_t end = steadyNs();
  status_.frames = s.framesSent.load();
  status_.presented = true;
  status_.error.clear();
  status_.kind = config_.kind;
  status_.name = s.name;
  status_.width = width;
  status_.height = height;
  status_.vsync = false;
  status_.genlocked = false;
  status_.receivers = s.receivers.load();
  const float ms = float(end - start) / 1e6f;
  status_.ms = hasSendTiming_ ? 0.9f * status_.ms + 0.1f * ms : ms;
  hasSendTiming_ = true;
  recomputeActive();
  return {queued, false};
}

OutputStatus NdiSink::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void NdiSink::readStatus(OutputStatus& into) const {
  std::lock_guard lock(mutex_);
  into = status_;
}

void NdiSink::releaseGl() {
  std::lock_guard lock(mutex_);
  stopSender();
  status_ = OutputStatus{};
  wanted_ = false;
  failed_ = false;
  recomputeActive();
}

void NdiSink::recomputeActive() { active_.store((wanted_ && !failed_) || sender_ != nullptr); }

}  // namespace ovrak
