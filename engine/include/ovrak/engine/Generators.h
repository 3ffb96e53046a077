#pragma once
// What the engine needs of the generator hosts: the host interface, the player
// of one generator, the double-buffered slot pair and the generator registry's
// lookup interface. The hosts themselves live with the generator code.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/ParameterInfo.h"

namespace ovrak::engine {

class IsfCompiler;
class RouteTaps;
class ImageTextures;
class AudioTextures;
struct LibraryPreviewRequest;
class LibraryPreviewProbe;

// One generator instance: the one interface through which every kind of
// content is loaded, parameterised and rendered. Engine thread, with the
// engine's GL context current. A host never throws; every operation
// tolerates the wrong state (render on an unloaded host returns false,
// setters refuse what they cannot apply).
class GeneratorHost {
 public:
  virtual ~GeneratorHost() = default;

  // True when ready, or (asynchronous hosts) when loading has started.
  virtual bool load(int width, int height) {
    (void)width;
    (void)height;
    return false;
  }
  virtual void unload() {}
  // Draws one frame over `inputs` (the image beneath for an effect, none for
  // a source); on true `out` holds the result. May change the bound
  // framebuffer, program, texture units and blending: the caller resets them.
  virtual bool render(std::span<const unsigned> inputs, unsigned& out) {
    (void)inputs;
    (void)out;
    return false;
  }
  virtual bool isLoaded() const { return false; }
  virtual bool isEffect() const { return false; }
  // Valid until the next operation that changes the host.
  virtual const std::vector<ParameterInfo>& parameters() const = 0;
  // False for an index outside the list or a parameter of text kind.
  virtual bool setParameter(int index, float value) {
    (void)index;
    (void)value;
    return false;
  }
  // False for an index outside the list or a parameter not of text kind.
  virtual bool setText(int index, const std::string& text) {
    (void)index;
    (void)text;
    return false;
  }
  virtual void setTime(double seconds) { (void)seconds; }
  // True when the host is fed the clock that the throttle does not scale.
  virtual bool usesUnscaledClock() const { return false; }
  virtual void setBeatInfo(float bpm, float barPhase, double beats) {
    (void)bpm;
    (void)barPhase;
    (void)beats;
  }
  virtual void pollParameterEvents() {}
  // True when the host now renders at that size.
  virtual bool resize(int width, int height) {
    (void)width;
    (void)height;
    return false;
  }
  virtual std::string name() const = 0;
  virtual std::string identifier() const = 0;
  virtual int pluginType() const { return 1; }  // 0 effect, 1 source, 2 mixer
  virtual int minInputs() const { return 0; }
  virtual int maxInputs() const { return 0; }
  virtual bool hasFailed() const { return false; }
  virtual std::string errorText() const { return {}; }
  virtual bool isLoading() const { return false; }
  // True when finishLoad should run now.
  virtual bool pollLoad() { return false; }
  // Completes a ready asynchronous load on the GL thread.
  virtual void finishLoad() {}
  // The host holds a TouchEngine instance (counted against the engine cap).
  virtual bool holdsEngine() const { return false; }
  virtual float frameMs() const { return -1.f; }
  virtual std::uint64_t missedFrames() const { return 0; }
  virtual void resetMissedFrames() {}
  virtual double playhead() const { return -1.0; }  // 0..1 for a clip
  virtual int hardwareDecoding() const { return -1; }  // -1 unknown, 0 software, 1 hardware
  virtual int routeDraws() const { return 0; }
  // -1 when the host routes nothing.
  virtual int routeState() const { return -1; }

  // The parameter a tree property at `position` with `key` and property kind
  // `kind` drives: the descriptor at that position when it has the key, else
  // the first with the key; -1 when none, or when exactly one of the two is
  // text-like (so a text never reaches a number and the reverse).
  int parameterIndex(int position, KeyId key, int kind) const;
};

// Carried by clip hosts: while the bridge sets it around a preset's
// parameter push, position and restart values are stored without seeking
// or restarting.
struct PresetPushFlag {
  virtual ~PresetPushFlag() = default;
  bool presetFlag = false;
};

// Stands in for content that cannot play: never loads, never renders,
// always failed with its text.
class UnavailableHost final : public GeneratorHost {
 public:
  UnavailableHost(std::string name, std::string identifier, std::string error)
      : name_(std::move(name)), identifier_(std::move(identifier)), error_(std::move(error)) {}
  const std::vector<ParameterInfo>& parameters() const override { return params_; }
  std::string name() const override { return name_; }
  std::string identifier() const override { return identifier_; }
  std::string errorText() const override { return error_; }
  bool hasFailed() const override { return true; }
  int pluginType() const override { return 1; }

 private:
  std::string name_, identifier_, error_;
  std::vector<ParameterInfo> params_;
};

// Which generator record a player holds.
enum class GeneratorKind : std::uint8_t { None = 0, Plugin, Component, Shader, Clip, Router };

// What a shader host is handed besides its record.
struct ShaderHandover {
  IsfCompiler* compiler = nullptr;
  ImageTextures* images = nullptr;
  AudioTextures* audio = nullptr;
  bool workbench = false;  // the workbench's host: its compile reports are the workbench's
  bool silent = false;     // a preview's host: no compile reports at all
};

// Makers of the hosts of each kind; the hosts live with the generator code,
// which installs its makers before the engine starts (tests install fakes).
// A maker gives a host that holds its record and is not loaded yet, or null
// when the record cannot be handed to a host. A kind without a maker plays
// as unavailable. Set on the main thread before the engine runs; read on
// the engine thread.
struct HostMakers {
  std::function<std::unique_ptr<GeneratorHost>(const PluginInfo&)> plugin;
  std::function<std::unique_ptr<GeneratorHost>(const ToxInfo&)> component;
  std::function<std::unique_ptr<GeneratorHost>(const IsfInfo&, const ShaderHandover&)> shader;
  std::function<std::unique_ptr<GeneratorHost>(const ClipEntry&)> clip;
  std::function<std::unique_ptr<GeneratorHost>(const std::string& routerId, RouteTaps*)> router;
  // Hands a changed shader record to a running shader host for an in-place
  // reload; true when its compile was requested.
  std::function<bool(GeneratorHost&, const IsfInfo&)> shaderReload;
  // Hands a newer record of the same clip to a running clip host, which
  // reopens the file only when it changed; false when the host plays no clip.
  std::function<bool(GeneratorHost&, const ClipEntry&)> clipReload;
};
HostMakers& hostMakers();

// The player of one generator: the record it plays and the host it plays
// through. Engine thread.
class Source {
 public:
  Source();
  ~Source();
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;

  // Each form unloads the current host first, makes a host of the kind, hands
  // it the record and loads it at width x height; true when it plays (or
  // loads asynchronously). A refused record changes nothing. The same shader
  // file or clip path on a loaded host reloads in place instead, so that the
  // old picture stays until the new one is ready.
  bool play(std::shared_ptr<const PluginInfo> plugin, int width, int height, bool log);
  bool play(std::shared_ptr<const ToxInfo> component, int width, int height);
  bool play(std::shared_ptr<const IsfInfo> shader, int width, int height, const ShaderHandover& handover);
  bool play(std::shared_ptr<const ClipEntry> clip, int width, int height);
  bool play(const std::string& routerId, int width, int height, RouteTaps* taps);
  // A file that is missing: installs an unavailable host with "file not found: <path>".
  void play(const std::string& missingPath);
  // Installs a host that is already made (and loaded, when it should render)
  // as a generator of `kind`; `path` is the shader's file path for a shader.
  void play(GeneratorKind kind, std::unique_ptr<GeneratorHost> host, std::string path = {});

  // Unloads the host and drops the records; id, tag and the idle host stay.
  void clear();
  // clear, then empties id and tag.
  void reset();

  // A record (or the router flag) is set and the host is loaded.
  bool isReady() const { return holdsGenerator() && host_ && host_->isLoaded(); }
  bool hasPendingReady() const { return isReady(); }
  bool holdsGenerator() const { return kind_ != GeneratorKind::None; }
  GeneratorKind kind() const { return kind_; }
  bool holdsComponent() const { return kind_ == GeneratorKind::Component; }
  // The file path of a held ISF shader; empty otherwise.
  const std::string& shaderPath() const { return shaderPath_; }
  GeneratorHost* host() const { return host_.get(); }
  const std::string& id() const { return id_; }
  const std::string& tag() const { return tag_; }
  const std::shared_ptr<const PluginInfo>& plugin() const { return plugin_; }
  const std::shared_ptr<const ToxInfo>& component() const { return component_; }
  const std::shared_ptr<const IsfInfo>& shader() const { return shader_; }
  const std::shared_ptr<const ClipEntry>& clip() const { return clip_; }
  bool router() const { return kind_ == GeneratorKind::Router; }

  // The library preview player (LibraryPreview.cpp): plays the generator the
  // request asks for at 320 x 240 and reports its picture through the probe;
  // on a frame in which the bridge started a load it keeps what it plays.
  void updateLibraryPreview(LibraryPreviewRequest& request, LibraryPreviewProbe& probe, GeneratorResolver& resolver,
                            bool loadStarted, double time, float bpm, float barPhase);
  // clear, and deletes the preview's own picture.
  void clearLibraryPreview();
  unsigned libraryPreviewTexture() const { return previewTexture_; }
  ShaderHandover previewHandover;  // the shader context of the preview player, set by the engine

 private:
  std::uint64_t previewSerial_ = 0;
  unsigned previewTexture_ = 0, previewFramebuffer_ = 0, previewReadFramebuffer_ = 0;
  unsigned previewTestPicture_ = 0;     // what a previewed effect draws over
  std::vector<unsigned> previewInputs_;  // kept, so that a warm preview frame allocates nothing

 private:
  void install(GeneratorKind kind, std::unique_ptr<GeneratorHost> host, std::string id, std::string tag);
  // Installs a failed host for a kind that has no maker here.
  bool installUnavailable(GeneratorKind kind, std::string name, std::string id, std::string tag, std::string error);

  std::string id_;
  std::string tag_;
  std::shared_ptr<const PluginInfo> plugin_;
  std::shared_ptr<const ToxInfo> component_;
  std::shared_ptr<const IsfInfo> shader_;
  std::shared_ptr<const ClipEntry> clip_;
  GeneratorKind kind_ = GeneratorKind::None;
  std::string shaderPath_;
  std::unique_ptr<GeneratorHost> host_;  // never null
};

// The two players of one generator slot and the switch-over between them:
// a new generator loads into the cleared player, the pair waits for its
// first picture, then fades it in while the old one fades out. Engine thread.
struct SlotPair {
  enum FadeState : int { kIdle = 0, kWaiting = 1, kFading = 2, kFadingOut = 3 };

  std::array<Source, 2> sources;
  int onAir = 0;
  int fadeState = kIdle;
  float elapsed = 0.f;      // seconds into the fade
  float duration = 0.f;     // fade seconds
  float startWeight = 1.f;  // the outgoing picture's weight when the swap began
  float waited = 0.f;       // seconds spent waiting for the first picture

  Source& onAirSource() { return sources[std::size_t(onAir & 1)]; }
  const Source& onAirSource() const { return sources[std::size_t(onAir & 1)]; }
  Source& standby() { return sources[std::size_t((onAir + 1) & 1)]; }
  const Source& standby() const { return sources[std::size_t((onAir + 1) & 1)]; }

  // Seconds <= 0 cut: the on-air player is cleared for the caller to load
  // into. Otherwise the cleared standby goes on air and the old on-air
  // player fades out from its present weight; `incoming` says whether a new
  // generator follows (wait for its picture) or not (fade out at once).
  void beginSwap(float seconds, bool incoming);
  // A start from nothing fades in; only from idle and for seconds > 0.
  void beginFadeIn(float seconds);
  // Once per rendered frame; `pictureArrived`: the on-air player delivered a picture.
  void tick(float dt, bool pictureArrived);
  float onAirWeight() const;
  float outgoingWeight() const;

  void clear();
  // Exchanges both players, the on-air index and the switch-over state; nothing for the same pair.
  void swap(SlotPair& other);
};

}  // namespace ovrak::engine
