#pragma once
// Opens one clip with FFmpeg and decodes it on a thread of its own; the
// engine thread asks for frames with a FrameRequest and takes them from a
// short queue, never waiting for the disk or the codec.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DxvDecoder.h"
#include "ovrak/VideoClipInfo.h"
#include "ovrak/hosts/ClipClock.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

namespace ovrak::hosts {

struct VideoFrame {
  std::int64_t index = 0;
  std::int64_t generation = 0;
  std::int64_t target = -1;  // the wanted frame this one stands in for; -1 none
  video::PictureLayout layout = video::PictureLayout::None;
  video::ColorMatrix matrix = video::ColorMatrix::Bt709;
  std::int32_t fullRange = 0;
  bool hasAlpha = false;
  std::int32_t width = 0, height = 0;
  std::int32_t planeCount = 0;
  const std::uint8_t* planes[4] = {};
  std::int32_t pitch[4] = {};
  std::int32_t planeWidth[4] = {}, planeHeight[4] = {};
  std::int32_t blockFormat[4] = {};  // GL compressed formats of DXV planes
  std::int32_t dxvKind = -1;
  std::shared_ptr<AVFrame> decoded;
  std::vector<std::uint8_t> converted;
  std::shared_ptr<dxv::DxvFrame> dxv;

  std::int64_t number() const { return target >= 0 ? target : index; }
};
using VideoFramePtr = std::shared_ptr<VideoFrame>;

struct FrameRequest {
  std::int64_t frame = 0;
  StepKind step = StepKind::Jump;
  std::int32_t direction = 1;
  std::int64_t generation = 0;
  std::int64_t last = -1;
  std::int64_t floor = -1;
};

struct DecoderStatus {
  std::int64_t requestedGeneration = 0;
  std::int64_t openedGeneration = 0;
  std::int64_t failedGeneration = 0;
  video::ClipInfo info;
  std::string error;
  std::int64_t fileStamp = 0;
};

class VideoDecoder {
 public:
  VideoDecoder(std::string path, bool forceLibavcodecDxv);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  std::int64_t requestOpen(const std::string& path);
  void setRequest(const FrameRequest& request);
  VideoFramePtr take(const FrameRequest& request);
  VideoFramePtr takeOpened(std::int64_t generation);
  bool hasQueued(std::int64_t generation) const;
  DecoderStatus status() const;
  void recycle(VideoFramePtr frame);

  std::atomic<bool> changedOnDisk{false};
  std::atomic<float> decodeMs{-1.f};
  std::atomic<int> hardwareState{-1};
  std::atomic<std::int64_t> seeks{0};  // seeks in the file since construction

 private:
  void run();
  bool open(const std::string& path, std::int64_t generation);
  void close();
  bool service(const FrameRequest& request);
  void seekTo(std::int64_t a, bool keepQueue, int direction);
  bool decodeUntil(std::int64_t a);
  int decodeNext();
  VideoFramePtr make(std::int64_t index, std::int64_t target);
  VideoFramePtr makeDxv(std::int64_t index, std::int64_t target);
  VideoFramePtr makePicture(std::int64_t index, std::int64_t target);
  void queueFrame(VideoFramePtr frame, std::chrono::steady_clock::time_point t0);
  void setError(const std::string& sentence);
  void reportDecodeError(int code);
  std::int64_t frameIndexOf(std::int64_t pts, std::int64_t dts) const;
  std::int64_t keyframeBefore(std::int64_t a) const;
  std::int64_t timeOf(std::int64_t index) const;
  VideoFramePtr freeFrame();
  void cacheStore(std::int64_t index);
  static int interruptCallback(void* opaque);
  void readStamp();

  std::string path_;
  const bool forceLibavcodecDxv_;

  mutable std::mutex mutex_;
  std::condition_variable wakeCv_;
  bool stop_ = false, wake_ = false;
  std::atomic<bool> stopping_{false};
  bool openRequested_ = false;
  std::string openPath_;
  FrameRequest request_;
  std::deque<VideoFramePtr> queue_;
  std::vector<VideoFramePtr> pool_;
  DecoderStatus status_;

  // Decoder thread only.
  std::map<std::int64_t, VideoFramePtr> cache_;
  std::size_t cacheCapacity_ = 4;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  SwsContext* sws_ = nullptr;
  int swsKey_[5] = {-1, -1, -1, -1, -1};
  video::ClipInfo info_;
  double fps_ = 30.0, timeBase_ = 0.0;
  std::int64_t startTime_ = 0;
  std::int64_t nextIndex_ = 0;
  bool eofSent_ = false, endReached_ = false;
  std::int64_t failedFrame_ = -2;
  std::int64_t generation_ = 0;
  std::int64_t fileStamp_ = 0;  // seconds, as the catalogue records it
  std::uint64_t fileMark_ = 0;   // finer: also a rewrite within the same second
  std::chrono::steady_clock::time_point nextStampCheck_{};
  bool ownDxv_ = false, refusalLogged_ = false, hasQueuedFrame_ = false, firstPicture_ = true;
  int hwPixelFormat_ = -1;
  int refusedPackets_ = 0;

  std::thread thread_;
};

}  // namespace ovrak::hosts
