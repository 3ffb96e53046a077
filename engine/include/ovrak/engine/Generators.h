#pragma once
// What the engine needs of the generator hosts: the host interface, the player
// of one generator, the double-buffered slot pair and the generator registry's
// lookup interface. The hosts themselves live with the generator code.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/ParameterInfo.h"

namespace ovrak::engine {

// One generator instance. Engine thread, with the engine's GL context current.
class GeneratorHost {
 public:
  virtual ~GeneratorHost() = default;

  virtual bool isLoaded() const = 0;
  virtual bool isLoading() const { return false; }
  virtual bool hasFailed() const { return false; }
  virtual std::string errorText() const { return {}; }

  virtual void pollParameterEvents() {}
  virtual void setTime(double seconds) { (void)seconds; }
  // True when the host is fed the clock that the throttle does not scale.
  virtual bool usesUnscaledClock() const { return false; }
  virtual void setBeatInfo(float bpm, float barPhase, double beats) {
    (void)bpm;
    (void)barPhase;
    (void)beats;
  }

  virtual std::string name() const { return {}; }
  virtual std::string identifier() const { return {}; }
  virtual int pluginType() const { return 1; }  // 0 effect, 1 source
  virtual int minInputs() const { return 0; }
  virtual int maxInputs() const { return 0; }
  virtual std::vector<ParameterInfo> parameters() const { return {}; }

  virtual void resize(int width, int height) {
    (void)width;
    (void)height;
  }

  virtual float frameMs() const { return -1.f; }
  virtual std::uint64_t missedFrames() const { return 0; }
  virtual void resetMissedFrames() {}
  virtual double playhead() const { return -1.0; }
  virtual int hardwareDecoding() const { return -1; }  // -1 unknown, 0 software, 1 hardware
  // -1 when the host is not a router.
  virtual int routeState() const { return -1; }
};

// Which generator record a player holds.
enum class GeneratorKind : std::uint8_t { None = 0, Plugin, Component, Shader, Clip, Router };

// The player of one generator: the record it plays and the host it plays
// through. Engine thread.
class Source {
 public:
  // Takes the host; `path` is the shader's file path for an ISF shader.
  void play(GeneratorKind kind, std::unique_ptr<GeneratorHost> host, std::string path = {});
  void clear();

  bool holdsGenerator() const { return kind_ != GeneratorKind::None; }
  GeneratorKind kind() const { return kind_; }
  bool holdsComponent() const { return kind_ == GeneratorKind::Component; }
  // The file path of a held ISF shader; empty otherwise.
  const std::string& shaderPath() const { return shaderPath_; }
  GeneratorHost* host() const { return host_.get(); }
  bool hasPendingReady() const { return holdsGenerator() && host_ && host_->isLoaded(); }

 private:
  GeneratorKind kind_ = GeneratorKind::None;
  std::string shaderPath_;
  std::unique_ptr<GeneratorHost> host_;
};

// The two players of one generator slot and the switch-over between them.
// Engine thread.
struct SlotPair {
  std::array<Source, 2> sources;
  int onAir = 0;
  int fadeState = 0;  // 0: no switch-over under way
  float elapsed = 0.f;
  float duration = 0.f;
  float startWeight = 1.f;
  float waitTime = 0.f;

  Source& onAirSource() { return sources[std::size_t(onAir & 1)]; }
  const Source& onAirSource() const { return sources[std::size_t(onAir & 1)]; }
  Source& standby() { return sources[std::size_t((onAir + 1) & 1)]; }
  const Source& standby() const { return sources[std::size_t((onAir + 1) & 1)]; }
  void clear();
  // Exchanges both players, the on-air index and the switch-over state; nothing for the same pair.
  void swap(SlotPair& other);
};

}  // namespace ovrak::engine
