#include "VideoDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "ovrak/hosts/VideoProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace ovrak::hosts {

namespace {

using DecoderClock = std::chrono::steady_clock;

constexpr std::size_t kQueueMax = 3;
constexpr std::size_t kPoolMax = 5;
constexpr int kGlDxt1 = 0x83F0, kGlDxt5 = 0x83F3, kGlRgtc1 = 0x8DBB, kGlRgtc2 = 0x8DBD;

std::string avErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

std::int64_t fileStampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtime);
}

// The modification time to the nanosecond mixed with the size; 0 when unreadable.
std::uint64_t fileMarkOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  const std::uint64_t ns = std::uint64_t(st.st_mtim.tv_sec) * 1000000000u + std::uint64_t(st.st_mtim.tv_nsec);
  return (ns ^ (std::uint64_t(st.st_size) * 0x9E3779B97F4A7C15ull)) | 1u;
}

bool isHardwareFormat(int f) {
  return video::layoutOfPixelFormat(f) == video::PictureLayout::None && f != AV_PIX_FMT_NONE;
}

// Picture class of a decoded pixel format: 0 YUV420P/J, 1 YUVA420P, 2 NV12,
// 3 RGBA, 4 other software formats (converted), 5 refused. RGB0 (HAP's) is
// RGBA with a byte to ignore: it goes up unchanged and draws opaque, where a
// conversion would cost a copy a frame and carry the padding into alpha.
int pictureClassOf(int f) {
  switch (f) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return 0;
    case AV_PIX_FMT_YUVA420P: return 1;
    case AV_PIX_FMT_NV12: return 2;
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_RGB0: return 3;
    case AV_PIX_FMT_NONE: return 5;
    default: return isHardwareFormat(f) ? 5 : 4;
  }
}

video::PictureLayout layoutOfClass(int c) {
  switch (c) {
    case 0:
    case 1: return video::PictureLayout::Planar;
    case 2: return video::PictureLayout::Nv12;
    case 3:
    case 4: return video::PictureLayout::Rgba;
    default: return video::PictureLayout::None;
  }
}

// One device for the process; a failed creation is reported once and never retried.
AVBufferRef* sharedHardwareDevice() {
  static std::mutex deviceMutex;
  static AVBufferRef* device = nullptr;
  static bool tried = false;
  std::lock_guard lock(deviceMutex);
  if (!tried) {
    tried = true;
    const int r = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    if (r < 0) {
      device = nullptr;
      std::cerr << "VideoDecoder: no " << av_hwdevice_get_type_name(AV_HWDEVICE_TYPE_VAAPI) << " device ("
                << avErrorText(r) << ") — clips decode in software" << std::endl;
    }
  }
  return device ? av_buffer_ref(device) : nullptr;
}

AVPixelFormat chooseHardwareFormat(AVCodecContext* ctx, const AVPixelFormat* offered) {
  const auto wanted = AVPixelFormat(reinterpret_cast<std::intptr_t>(ctx->opaque));
  AVPixelFormat software = AV_PIX_FMT_NONE;
  for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == wanted) return *f;
    if (software == AV_PIX_FMT_NONE && !isHardwareFormat(*f)) software = *f;
  }
  return software;
}

bool hwRouteIsMap() {
  static const bool map = [] {
    const char* v = std::getenv("OVRAK_VIDEO_HW_ROUTE");
    return v && std::string(v) == "map";
  }();
  return map;
}

void freeAvFrame(AVFrame* f) { av_frame_free(&f); }

}  // namespace

VideoDecoder::VideoDecoder(std::string path, bool forceLibavcodecDxv)
    : path_(std::move(path)), forceLibavcodecDxv_(forceLibavcodecDxv) {
  status_.requestedGeneration = 1;
  thread_ = std::thread([this] { run(); });
}

VideoDecoder::~VideoDecoder() {
  stopping_.store(true);
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wakeCv_.notify_all();
  if (thread_.joinable()) thread_.join();
  close();
}

std::int64_t VideoDecoder::requestOpen(const std::string& path) {
  std::int64_t generation;
  {
    std::lock_guard lock(mutex_);
    openPath_ = path;
    openRequested_ = true;
    wake_ = true;
    generation = ++status_.requestedGeneration;
  }
  wakeCv_.notify_one();
  return generation;
}

void VideoDecoder::setRequest(const FrameRequest& r) {
  {
    std::lock_guard lock(mutex_);
    const FrameRequest& s = request_;
    if (r.frame == s.frame && r.step == s.step && r.direction == s.direction && r.generation == s.generation &&
        r.last == s.last)
      return;
    request_ = r;
    wake_ = true;
  }
  wakeCv_.notify_one();
}

VideoFramePtr VideoDecoder::take(const FrameRequest& r) {
  VideoFramePtr got;
  {
    std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if ((*it)->generation < r.generation) {
        av_frame_unref((*it)->decoded.get());
        if (pool_.size() < kPoolMax) pool_.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    auto chosen = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if ((*it)->generation == r.generation && ((*it)->index == r.frame || (*it)->target == r.frame)) {
        chosen = it;
        break;
      }
    if (chosen == queue_.end() && r.step != StepKind::Jump) {
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if ((*it)->generation != r.generation) continue;
        const std::int64_t i = (*it)->index;
        if (r.direction >= 0) {
          if ((r.floor < 0 || r.floor < i) && i <= r.frame && (chosen == queue_.end() || i > (*chosen)->index))
            chosen = it;
        } else {
          if (r.frame <= i && (r.floor < 0 || i < r.floor) && (chosen == queue_.end() || i < (*chosen)->index))
            chosen = it;
        }
      }
    }
    if (chosen == queue_.end()) return nullptr;
    got = std::move(*chosen);
    queue_.erase(chosen);
    if (r.generation == request_.generation) request_.last = got->number();
    for (auto it = queue_.begin(); it != queue_.end();) {
      const bool behind = r.direction >= 0 ? (*it)->index <= got->index : (*it)->index >= got->index;
      if ((*it)->generation == r.generation && behind) {
        av_frame_unref((*it)->decoded.get());
        if (pool_.size() < kPoolMax) pool_.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    wake_ = true;
  }
  wakeCv_.notify_one();
  return got;
}

VideoFramePtr VideoDecoder::takeOpened(std::int64_t generation) {
  VideoFramePtr got;
  {
    std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if ((*it)->generation == generation) {
        got = std::move(*it);
        queue_.erase(it);
        break;
      }
    wake_ = true;
  }
  wakeCv_.notify_one();
  return got;
}

bool VideoDecoder::hasQueued(std::int64_t generation) const {
  std::lock_guard lock(mutex_);
  return std::any_of(queue_.begin(), queue_.end(), [&](const VideoFramePtr& f) { return f->generation == generation; });
}

DecoderStatus VideoDecoder::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void VideoDecoder::recycle(VideoFramePtr frame) {
  if (!frame) return;
  std::lock_guard lock(mutex_);
  if (frame->decoded) av_frame_unref(frame->decoded.get());
  if (pool_.size() < kPoolMax) pool_.push_back(std::move(frame));
}

VideoFramePtr VideoDecoder::freeFrame() {
  {
    std::lock_guard lock(mutex_);
    if (!pool_.empty()) {
      VideoFramePtr f = std::move(pool_.back());
      pool_.pop_back();
      return f;
    }
  }
  return std::make_shared<VideoFrame>();
}

int VideoDecoder::interruptCallback(void* opaque) {
  return static_cast<VideoDecoder*>(opaque)->stopping_.load() ? 1 : 0;
}

void VideoDecoder::run() {
  open(path_, 1);
  bool worked = false;
  for (;;) {
    std::unique_lock lock(mutex_);
    if (!worked && !wake_) wakeCv_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_ || wake_; });
    if (stop_) {
      lock.unlock();
      close();
      return;
    }
    wake_ = false;
    if (openRequested_) {
      openRequested_ = false;
      std::string path = openPath_;
      const std::int64_t generation = status_.requestedGeneration;
      for (auto& f : queue_) {
        av_frame_unref(f->decoded.get());
        if (pool_.size() < kPoolMax) pool_.push_back(std::move(f));
      }
      queue_.clear();
      lock.unlock();
      close();
      path_ = std::move(path);
      open(path_, generation);
      worked = true;
      continue;
    }
    FrameRequest request = request_;
    lock.unlock();
    readStamp();
    worked = false;
    if (format_) {
      if (request.generation != generation_) request = {0, StepKind::Jump, 1, generation_, -1, -1};
      worked = service(request);
    }
  }
}

void VideoDecoder::readStamp() {
  const auto now = DecoderClock::now();
  if (now < nextStampCheck_) return;
  nextStampCheck_ = now + std::chrono::milliseconds(1000);
  const std::uint64_t mark = fileMarkOf(path_);
  if (mark != 0 && fileMark_ != 0 && mark != fileMark_) changedOnDisk.store(true);
  if (mark != 0) {
    fileMark_ = mark;
    fileStamp_ = fileStampOf(path_);
  }
}

void VideoDecoder::setError(const std::string& sentence) {
  if (stopping_.load()) return;  // an open cut short by the destructor is no failure
  std::cerr << "VideoDecoder: " << sentence << std::endl;
  std::lock_guard lock(mutex_);
  status_.failedGeneration = generation_;
  status_.error = sentence;
}

bool VideoDecoder::open(const std::string& path, std::int64_t generation) {
  close();
  generation_ = generation;
  fileStamp_ = fileStampOf(path);
  fileMark_ = fileMarkOf(path);
  nextStampCheck_ = DecoderClock::now() + std::chrono::milliseconds(1000);
  auto fail = [&](const std::string& sentence) {
    setError(sentence);
    close();
    return false;
  };
  format_ = avformat_alloc_context();
  if (!format_) return fail("out of memory opening " + path);
  format_->interrupt_callback.callback = &VideoDecoder::interruptCallback;
  format_->interrupt_callback.opaque = this;
  int r = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    format_ = nullptr;  // freed by FFmpeg on failure
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) return fail("file not found: " + path);
    return fail("cannot open " + path + ": " + avErrorText(r));
  }
  r = avformat_find_stream_info(format_, nullptr);
  if (r < 0) return fail("cannot read " + path + ": " + avErrorText(r));
  const AVCodec* decoder = nullptr;
  r = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  auto codecName = [](AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return std::string(d ? d->name : "this codec");
  };
  if (r < 0) {
    if (r == AVERROR_DECODER_NOT_FOUND) {
      for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
          return fail("no decoder for " + codecName(format_->streams[i]->codecpar->codec_id) + " in this build");
      return fail("no decoder for this codec in this build");
    }
    return fail("no video stream in " + path);
  }
  stream_ = r;
  AVStream* stream = format_->streams[stream_];
  if (!decoder) return fail("no decoder for " + codecName(stream->codecpar->codec_id) + " in this build");
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (int(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  codec_ = avcodec_alloc_context3(decoder);
  if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0)
    return fail("cannot set up the decoder for " + path);
  codec_->pkt_timebase = stream->time_base;
  codec_->thread_count = 0;
  codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  hwPixelFormat_ = -1;
  if (video::hwDecodeEnabled()) {
    for (int i = 0;; ++i) {
      const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
      if (!config) break;
      if (config->device_type != AV_HWDEVICE_TYPE_VAAPI ||
          !(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
        continue;
      if (config->pix_fmt != AV_PIX_FMT_NONE) {
        if (AVBufferRef* device = sharedHardwareDevice()) {
          codec_->hw_device_ctx = device;
          hwPixelFormat_ = config->pix_fmt;
          codec_->opaque = reinterpret_cast<void*>(std::intptr_t(hwPixelFormat_));
          codec_->get_format = chooseHardwareFormat;
        }
      }
      break;
    }
  }
  hardwareState.store(-1);
  refusedPackets_ = 0;
  r = avcodec_open2(codec_, decoder, nullptr);
  if (r < 0) return fail("cannot open the " + std::string(decoder->name) + " decoder: " + avErrorText(r));
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!packet_ || !frame_) return fail("out of memory opening " + path);
  info_ = video::clipInfoFromStream(format_, stream_, codec_);
  const bool isDxv = stream->codecpar->codec_id == AV_CODEC_ID_DXV;
  ownDxv_ = isDxv && !forceLibavcodecDxv_;
  if (ownDxv_)
    info_.pictureLayout = video::PictureLayout::DxvBlocks;
  else if (isDxv)
    info_.pictureLayout = layoutOfClass(pictureClassOf(codec_->pix_fmt));
  refusalLogged_ = false;
  firstPicture_ = true;
  hasQueuedFrame_ = false;
  cache_.clear();
  const std::int64_t pixels = std::int64_t(std::max(info_.width, 1)) * std::max(info_.height, 1);
  cacheCapacity_ = std::size_t(std::clamp<std::int64_t>(124416000 / pixels, 4, 60));
  fps_ = (info_.frameRateNum >= 1 && info_.frameRateDen >= 1) ? double(info_.frameRateNum) / info_.frameRateDen : 30.0;
  timeBase_ = av_q2d(stream->time_base);
  startTime_ = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  nextIndex_ = 0;
  eofSent_ = endReached_ = false;
  failedFrame_ = -2;
  std::lock_guard lock(mutex_);
  status_.openedGeneration = generation;
  status_.info = info_;
  status_.fileStamp = fileStamp_;
  if (status_.failedGeneration <= generation) {
    status_.failedGeneration = 0;
    status_.error.clear();
  }
  return true;
}

void VideoDecoder::close() {
  cache_.clear();
  ownDxv_ = false;
  if (sws_) sws_freeContext(sws_);
  sws_ = nullptr;
  std::fill(std::begin(swsKey_), std::end(swsKey_), -1);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  if (format_) avformat_close_input(&format_);
  format_ = nullptr;
  stream_ = -1;
}

std::int64_t VideoDecoder::frameIndexOf(std::int64_t pts, std::int64_t dts) const {
  const std::int64_t ts = pts != AV_NOPTS_VALUE ? pts : dts;
  if (ts == AV_NOPTS_VALUE || timeBase_ <= 0) return std::max<std::int64_t>(nextIndex_, 0);
  return std::llround(double(ts - startTime_) * timeBase_ * fps_);
}

std::int64_t VideoDecoder::timeOf(std::int64_t index) const {
  if (timeBase_ <= 0) return startTime_;
  return startTime_ + std::llround(double(index) / fps_ / timeBase_);
}

std::int64_t VideoDecoder::keyframeBefore(std::int64_t a) const {
  if (info_.allIntra) return a;
  if (timeBase_ <= 0) return -1;
  AVStream* stream = format_->streams[stream_];
  const int entry = av_index_search_timestamp(stream, timeOf(a), AVSEEK_FLAG_BACKWARD);
  if (entry < 0) return -1;
  const AVIndexEntry* e = avformat_index_get_entry(stream, entry);
  if (!e) return -1;
  // Index times are decoding times, which run ahead of the pictures' in clips
  // with B-frames: the first key frame would land before frame 0.
  return std::max<std::int64_t>(0, std::llround(double(e->timestamp - startTime_) * timeBase_ * fps_));
}

int VideoDecoder::decodeNext() {
  if (ownDxv_) {
    for (;;) {
      av_packet_unref(packet_);
      if (av_read_frame(format_, packet_) < 0) return 0;
      if (packet_->stream_index == stream_) return 1;
    }
  }
  for (;;) {
    int r = avcodec_receive_frame(codec_, frame_);
    if (r == 0) return 1;
    if (r == AVERROR_EOF) return 0;
    if (r != AVERROR(EAGAIN)) return r;
    if (eofSent_) return 0;
    r = av_read_frame(format_, packet_);
    if (r < 0) {
      avcodec_send_packet(codec_, nullptr);
      eofSent_ = true;
      continue;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_);
      continue;
    }
    r = avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
    if (r == 0 || r == AVERROR(EAGAIN)) {
      refusedPackets_ = 0;
    } else if (++refusedPackets_ >= 32 && !hasQueuedFrame_) {
      return r;
    }
  }
}

// The index of what decodeNext just produced.
#define OVRAK_DECODED_INDEX() \
  (ownDxv_ ? frameIndexOf(packet_->pts, packet_->dts) : frameIndexOf(frame_->best_effort_timestamp, frame_->pts))

void VideoDecoder::cacheStore(std::int64_t index) {
  if (VideoFramePtr f = make(index, -1)) cache_[index] = std::move(f);
}

bool VideoDecoder::service(const FrameRequest& request) {
  std::int64_t d = std::max<std::int64_t>(request.frame, 0);
  if (info_.frameCount > 0) d = std::min(d, info_.frameCount - 1);
  bool present = d == request.last;
  std::int64_t e = d;
  std::size_t queued = 0;
  {
    std::lock_guard lock(mutex_);
    for (const auto& f : queue_) {
      if (f->generation != generation_) continue;
      ++queued;
      if (f->index == d || f->target == d) present = true;
      e = std::min(e, f->index);
    }
  }
  if (request.direction >= 0 && !cache_.empty() && (d < cache_.begin()->first || d > cache_.rbegin()->first))
    cache_.clear();
  if (request.direction < 0) {
    if (present) {
      if (queued >= kQueueMax) return false;
      d = e - 1;
      if (d < 0 || d == failedFrame_) return false;
      if (!info_.allIntra) {
        auto it = cache_.find(d);
        if (it != cache_.end()) {
          VideoFramePtr f = std::move(it->second);
          cache_.erase(it);
          queueFrame(std::move(f), DecoderClock::now());
          return true;
        }
      }
      seekTo(d, true, -1);
      return true;
    }
    if (d == failedFrame_) return false;
    seekTo(d, false, -1);
    return true;
  }
  if (present) {
    if (queued >= kQueueMax || endReached_ || nextIndex_ == -1) return false;
    return decodeUntil(d);
  }
  if (d == failedFrame_) return false;
  if (nextIndex_ >= 0 && d >= nextIndex_ && !endReached_ &&
      (d - nextIndex_ < 31 || keyframeBefore(d) <= nextIndex_))
    return decodeUntil(d);
  seekTo(d, false, 1);
  return true;
}

void VideoDecoder::seekTo(std::int64_t a, bool keepQueue, int direction) {
  const auto t0 = DecoderClock::now();
  if (!keepQueue) {
    std::lock_guard lock(mutex_);
    for (auto& f : queue_) {
      av_frame_unref(f->decoded.get());
      if (pool_.size() < kPoolMax) pool_.push_back(std::move(f));
    }
    queue_.clear();
  }
  if (auto it = cache_.find(a); it != cache_.end()) {
    VideoFramePtr f = std::move(it->second);
    cache_.erase(it);
    queueFrame(std::move(f), t0);
    return;
  }
  const std::int64_t k = keyframeBefore(a);
  // Stand-ins (the key frame, or the 61st frame) only help forward play, where
  // decoding carries on towards the frame; backward they would be all it shows.
  const bool forward = direction >= 0;
  const bool far = forward && !info_.allIntra && k >= 0 && a - k > 60;
  const bool filling = !forward && !info_.allIntra;
  if (filling) cache_.clear();
  const std::int64_t ts = timeOf(a);
  seeks.fetch_add(1, std::memory_order_relaxed);
  if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(format_, stream_, INT64_MIN, ts, ts, 0) < 0) {
    failedFrame_ = a;
    return;
  }
  if (codec_) avcodec_flush_buffers(codec_);
  eofSent_ = endReached_ = false;
  nextIndex_ = -1;
  for (int decoded = 1;; ++decoded) {
    const int r = decodeNext();
    if (r <= 0) {
      endReached_ = true;
      failedFrame_ = a;
      if (!hasQueuedFrame_) reportDecodeError(r);
      return;
    }
    const std::int64_t w = OVRAK_DECODED_INDEX();
    nextIndex_ = w + 1;
    std::int64_t target = -2;  // -2: dropped
    if (far && decoded == 1 && w < a)
      target = a;
    else if (w >= a)
      target = -1;
    else if (forward && decoded == 61)
      target = a;
    if (target == -2) {
      if (filling && a - w <= std::int64_t(cacheCapacity_)) cacheStore(w);
      continue;
    }
    VideoFramePtr f = make(w, target);
    if (f)
      queueFrame(std::move(f), t0);
    else
      failedFrame_ = a;
    return;
  }
}

bool VideoDecoder::decodeUntil(std::int64_t a) {
  const auto t0 = DecoderClock::now();
  for (int dropped = 0;;) {
    const int r = decodeNext();
    if (r <= 0) {
      endReached_ = true;
      if (!hasQueuedFrame_) reportDecodeError(r);
      return true;
    }
    const std::int64_t w = OVRAK_DECODED_INDEX();
    nextIndex_ = w + 1;
    if (w >= a) {
      VideoFramePtr f = make(w, -1);
      if (f)
        queueFrame(std::move(f), t0);
      else
        failedFrame_ = w;
      return true;
    }
    if (++dropped == 242) return true;
  }
}

#undef OVRAK_DECODED_INDEX

VideoFramePtr VideoDecoder::make(std::int64_t index, std::int64_t target) {
  if (ownDxv_) {
    // After a refusal makeDxv hands the packet to libavcodec itself.
    VideoFramePtr f = makeDxv(index, target);
    int unknown = -1;
    if (f) hardwareState.compare_exchange_strong(unknown, 0);
    return f;
  }
  return makePicture(index, target);
}

VideoFramePtr VideoDecoder::makeDxv(std::int64_t index, std::int64_t target) {
  VideoFramePtr f = freeFrame();
  if (!f->dxv) f->dxv = std::make_shared<dxv::DxvFrame>();
  const dxv::DecodeResult result =
      dxv::decode(packet_->data, std::size_t(packet_->size), info_.width, info_.height, *f->dxv);
  const std::size_t planeCount = f->dxv->planes.size();
  if (result.ok && planeCount >= 1 && planeCount <= 4) {
    const dxv::DxvFrame& d = *f->dxv;
    f->index = index;
    f->generation = generation_;
    f->target = target;
    f->layout = video::PictureLayout::DxvBlocks;
    f->dxvKind = int(d.kind);
    f->width = d.width;
    f->height = d.height;
    const bool ycocg = d.kind == dxv::DxvKind::YCoCg || d.kind == dxv::DxvKind::YCoCgAlpha;
    f->matrix = ycocg ? video::ColorMatrix::YCgCo : video::ColorMatrix::Rgb;
    f->fullRange = 1;
    f->hasAlpha = d.kind == dxv::DxvKind::Dxt5 || d.kind == dxv::DxvKind::YCoCgAlpha;
    f->planeCount = int(planeCount);
    for (std::size_t i = 0; i < planeCount; ++i) {
      const dxv::DxvPlane& p = d.planes[i];
      f->planes[i] = p.bytes.data();
      f->pitch[i] = (p.width / 4) * dxv::blockBytes(p.format);
      f->planeWidth[i] = p.width;
      f->planeHeight[i] = p.height;
      static constexpr int kGlFormats[4] = {kGlDxt1, kGlDxt5, kGlRgtc1, kGlRgtc2};
      f->blockFormat[i] = kGlFormats[int(p.format)];
    }
    return f;
  }
  recycle(std::move(f));
  if (!refusalLogged_) {
    refusalLogged_ = true;
    std::cerr << "VideoDecoder: ovrak-dxv refused a packet of " << path_ << " ("
              << (result.ok ? std::string("an unexpected plane layout") : result.text)
              << ") — the rest of the clip plays through libavcodec's dxv decoder" << std::endl;
  }
  ownDxv_ = false;
  info_.pictureLayout = layoutOfClass(pictureClassOf(codec_->pix_fmt));
  {
    std::lock_guard lock(mutex_);
    status_.info.pictureLayout = info_.pictureLayout;
  }
  avcodec_flush_buffers(codec_);
  int r = avcodec_send_packet(codec_, packet_);
  if (r >= 0) r = avcodec_receive_frame(codec_, frame_);
  if (r < 0) {
    failedFrame_ = index;
    if (!hasQueuedFrame_) setError("cannot decode the DXV clip " + path_);
    return nullptr;
  }
  return makePicture(index, target);
}

VideoFramePtr VideoDecoder::makePicture(std::int64_t index, std::int64_t target) {
  if (hwPixelFormat_ >= 0 && frame_->format == hwPixelFormat_) {
    AVFrame* soft = av_frame_alloc();
    int r = AVERROR(ENOMEM);
    if (soft) {
      r = -1;
      if (hwRouteIsMap()) {
        soft->format = AV_PIX_FMT_NONE;
        r = av_hwframe_map(soft, frame_, AV_HWFRAME_MAP_READ);
        if (r < 0) av_frame_unref(soft);
      }
      if (r < 0) {
        r = av_hwframe_transfer_data(soft, frame_, 0);
        if (r >= 0) r = av_frame_copy_props(soft, frame_);
      }
    }
    if (firstPicture_) {
      hardwareState.store(1);
      std::lock_guard lock(mutex_);
      status_.info.hardwareDecoded = true;
    }
    firstPicture_ = false;
    if (r < 0) {
      av_frame_free(&soft);
      failedFrame_ = index;
      setError("cannot read a hardware-decoded frame of " + path_ + ": " + avErrorText(r));
      return nullptr;
    }
    soft->width = frame_->width;
    soft->height = frame_->height;
    av_frame_unref(frame_);
    av_frame_move_ref(frame_, soft);
    av_frame_free(&soft);
  } else if (firstPicture_) {
    firstPicture_ = false;
    hardwareState.store(0);
  }
  const int format = frame_->format;
  const int cls = pictureClassOf(format);
  if (cls == 5 || frame_->width < 1 || frame_->height < 1) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
    setError("unsupported pixel format " + std::string(name ? name : "(none)") + " in " + path_);
    av_frame_unref(frame_);
    return nullptr;
  }
  VideoFramePtr f = freeFrame();
  f->index = index;
  f->generation = generation_;
  f->target = target;
  f->dxvKind = -1;
  f->layout = layoutOfClass(cls);
  f->matrix = frame_->colorspace == AVCOL_SPC_YCGCO ? video::ColorMatrix::YCgCo : info_.colorMatrix;
  f->fullRange = (info_.fullRange || frame_->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                  format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P)
                     ? 1
                     : 0;
  f->hasAlpha = cls == 1;
  f->width = frame_->width;
  f->height = frame_->height;
  std::fill(std::begin(f->planes), std::end(f->planes), nullptr);
  if (cls <= 3) {
    if (!f->decoded) f->decoded = std::shared_ptr<AVFrame>(av_frame_alloc(), freeAvFrame);
    av_frame_unref(f->decoded.get());
    av_frame_move_ref(f->decoded.get(), frame_);
    const AVFrame* pic = f->decoded.get();
    f->planeCount = cls == 0 ? 3 : cls == 1 ? 4 : cls == 2 ? 2 : 1;
    const int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
    for (int i = 0; i < f->planeCount; ++i) {
      f->planes[i] = pic->data[i];
      f->pitch[i] = pic->linesize[i];
      const bool chroma = (cls <= 2) && (i == 1 || i == 2);
      f->planeWidth[i] = chroma ? cw : f->width;
      f->planeHeight[i] = chroma ? ch : f->height;
    }
    if (cls == 3) {
      f->hasAlpha = info_.hasAlpha && format == AV_PIX_FMT_RGBA;
      f->matrix = video::ColorMatrix::Rgb;
      f->fullRange = 1;
    }
    return f;
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
  const bool rgbSource = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
  const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
  if (!rgbSource && f->matrix == video::ColorMatrix::YCgCo) {
    av_frame_unref(frame_);
    recycle(std::move(f));
    setError("unsupported YCoCg pixel format " + std::string(name ? name : "(none)") + " in " + path_);
    return nullptr;
  }
  const int key[5] = {f->width, f->height, format, int(f->matrix), f->fullRange};
  if (!sws_ || !std::equal(std::begin(key), std::end(key), std::begin(swsKey_))) {
    if (sws_) sws_freeContext(sws_);
    sws_ = sws_getContext(f->width, f->height, AVPixelFormat(format), f->width, f->height, AV_PIX_FMT_RGBA,
                          SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::copy(std::begin(key), std::end(key), std::begin(swsKey_));
    if (sws_ && !rgbSource) {
      const int* src = sws_getCoefficients(f->matrix == video::ColorMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
      sws_setColorspaceDetails(sws_, src, f->fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                               1 << 16);
    }
  }
  if (!sws_) {
    av_frame_unref(frame_);
    recycle(std::move(f));
    setError("cannot convert " + std::string(name ? name : "this pixel format") + " in " + path_);
    return nullptr;
  }
  f->converted.resize(std::size_t(f->width) * f->height * 4);
  std::uint8_t* dst[4] = {f->converted.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {f->width * 4, 0, 0, 0};
  sws_scale(sws_, frame_->data, frame_->linesize, 0, f->height, dst, dstStride);
  av_frame_unref(frame_);
  f->planeCount = 1;
  f->planes[0] = f->converted.data();
  f->pitch[0] = f->width * 4;
  f->planeWidth[0] = f->width;
  f->planeHeight[0] = f->height;
  f->matrix = video::ColorMatrix::Rgb;
  f->fullRange = 1;
  f->hasAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  return f;
}

void VideoDecoder::queueFrame(VideoFramePtr frame, DecoderClock::time_point t0) {
  decodeMs.store(std::chrono::duration<float, std::milli>(DecoderClock::now() - t0).count());
  hasQueuedFrame_ = true;
  std::lock_guard lock(mutex_);
  while (queue_.size() >= kQueueMax) {
    VideoFramePtr old = std::move(queue_.front());
    queue_.pop_front();
    if (old->decoded) av_frame_unref(old->decoded.get());
    if (pool_.size() < kPoolMax) pool_.push_back(std::move(old));
  }
  queue_.push_back(std::move(frame));
}

void VideoDecoder::reportDecodeError(int code) {
  std::string sentence =
      "cannot decode the " + (info_.codec.empty() ? std::string("video") : info_.codec) + " stream in " + path_;
  if (code < 0) sentence += ": " + avErrorText(code);
  if (info_.codec == "av1") sentence += " (this build decodes AV1 in hardware only, and this GPU has no AV1 decoder)";
  setError(sentence);
}

}  // namespace ovrak::hosts
