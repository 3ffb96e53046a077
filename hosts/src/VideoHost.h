#pragma once
// The generator host that plays one video clip: a decoder on its own thread,
// the clip clock and the upload into the host's output texture. Engine thread.
#include <memory>
#include <string>
#include <vector>

#include "VideoDecoder.h"
#include "VideoUpload.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/hosts/ClipClock.h"

namespace ovrak::hosts {

class VideoHost final : public engine::GeneratorHost, public engine::PresetPushFlag {
 public:
  VideoHost();
  ~VideoHost() override;

  bool setClip(std::shared_ptr<const ClipEntry> clip);
  bool reopen(std::shared_ptr<const ClipEntry> clip);

  bool load(int width, int height) override;
  void unload() override;
  bool render(std::span<const unsigned> inputs, unsigned& out) override;
  bool isLoaded() const override { return loaded_ && outputTexture_ != 0; }
  const std::vector<ParameterInfo>& parameters() const override { return parameters_; }
  bool setParameter(int index, float value) override;
  void setTime(double seconds) override { time_ = seconds; }
  bool usesUnscaledClock() const override { return true; }
  void setBeatInfo(float bpm, float barPhase, double beats) override;
  bool resize(int width, int height) override;
  std::string name() const override { return name_; }
  std::string identifier() const override { return identifier_; }
  bool hasFailed() const override { return failed_; }
  std::string errorText() const override { return errorText_; }
  bool isLoading() const override;
  bool pollLoad() override;
  void finishLoad() override;
  float frameMs() const override;
  std::uint64_t missedFrames() const override { return missedFrames_; }
  void resetMissedFrames() override { missedFrames_ = 0; }
  double playhead() const override;
  int hardwareDecoding() const override;

  const ClipClock& clock() const { return clock_; }
  std::int64_t presentedFrame() const { return presentedFrame_; }
  // The decoder of the clip, for its readouts; null before the first load.
  const VideoDecoder* decoder() const { return decoder_.get(); }

 private:
  void adoptOpened();
  void present(VideoFramePtr frame);
  bool allocateOutput();
  void releaseOutput();
  void fail(std::string text);
  // Fails the host from the decoder's status when the pending open failed.
  bool pendingOpenFailed(const DecoderStatus& status);
  void requestReopen(bool keepPlayhead);
  bool openPending() const { return requestedGeneration_ != openedGeneration_; }

  std::shared_ptr<const ClipEntry> clip_;
  std::string name_, identifier_;
  std::vector<ParameterInfo> parameters_;
  ClipClock clock_;
  ClipControls controls_;
  const bool forceLibavcodecDxv_;
  bool hwDecodeAtOpen_ = true;
  bool keepPlayhead_ = false;
  std::unique_ptr<VideoDecoder> decoder_;
  std::int64_t requestedGeneration_ = 0, openedGeneration_ = 0;
  bool loaded_ = false, failed_ = false;
  std::string errorText_;
  VideoUpload upload_;
  unsigned outputTexture_ = 0, outputFramebuffer_ = 0;
  int width_ = 1, height_ = 1;
  bool refitPending_ = false, outputCleared_ = false;
  double time_ = 0, previousTime_ = 0;
  bool hasPreviousTime_ = false;
  double beatPosition_ = 0;
  std::int64_t presentedFrame_ = -1, floorFrame_ = -1, lastClockFrame_ = -1;
  // False while a stand-in picture (a far seek's keyframe) shows in place of the frame.
  bool presentedExact_ = true;
  int playDirection_ = 1;
  std::uint64_t missedFrames_ = 0;
};

}  // namespace ovrak::hosts
