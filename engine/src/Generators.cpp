#include "ovrak/engine/Generators.h"

#include <iostream>
#include <utility>

namespace ovrak::engine {
namespace {

// The host of a new or cleared player: nothing given to it, never loaded.
class IdleHost final : public GeneratorHost {
 public:
  const std::vector<ParameterInfo>& parameters() const override { return params_; }
  std::string name() const override { return {}; }
  std::string identifier() const override { return {}; }

 private:
  std::vector<ParameterInfo> params_;
};

// The last component of a path.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

HostMakers& hostMakers() {
  static HostMakers makers;
  return makers;
}

Source::Source() : host_(std::make_unique<IdleHost>()) {}
Source::~Source() = default;
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;

void Source::install(GeneratorKind kind, std::unique_ptr<GeneratorHost> host, std::string id, std::string tag) {
  host_ = std::move(host);
  plugin_.reset();
  component_.reset();
  shader_.reset();
  clip_.reset();
  shaderPath_.clear();
  kind_ = kind;
  id_ = std::move(id);
  tag_ = std::move(tag);
}

bool Source::installUnavailable(GeneratorKind kind, std::string name, std::string id, std::string tag,
                                std::string error) {
  std::cerr << "Source::play: " << error << std::endl;
  auto host = std::make_unique<UnavailableHost>(std::move(name), tag, std::move(error));
  install(kind, std::move(host), std::move(id), std::move(tag));
  return false;
}

bool Source::play(std::shared_ptr<const PluginInfo> plugin, int width, int height, bool log) {
  if (!plugin || !plugin->loaded) {
    std::cerr << "Source::play: invalid plugin" << std::endl;
    return false;
  }
  host_->unload();
  std::unique_ptr<GeneratorHost> host = hostMakers().plugin ? hostMakers().plugin(*plugin) : nullptr;
  if (!host) {
    std::cerr << "Source::play: host failed to load plugin" << std::endl;
    return false;
  }
  if (!host->load(width, height)) {
    // The previous host stays, unloaded, with its records.
    std::cerr << "Source::play: host failed to instantiate plugin" << std::endl;
    return false;
  }
  std::string tag = host->identifier();
  if (log) std::cout << "Source now playing: " << host->name() << " (" << plugin->fileName << ")" << std::endl;
  install(GeneratorKind::Plugin, std::move(host), plugin->fileName, std::move(tag));
  plugin_ = std::move(plugin);
  return true;
}

bool Source::play(std::shared_ptr<const ToxInfo> component, int width, int height) {
  if (!component) {
    std::cerr << "Source::play: invalid tox" << std::endl;
    return false;
  }
  host_->unload();
  std::string id = component->fileName;
  std::string tag = "tox:" + id;
  std::unique_ptr<GeneratorHost> host = hostMakers().component ? hostMakers().component(*component) : nullptr;
  // Without TouchEngine the component still gets its slot, failed, so the reason shows.
  if (!host) host = std::make_unique<UnavailableHost>(id, tag, "TouchEngine is unavailable on this platform");
  const bool ok = host->load(width, height);
  if (ok)
    std::cout << "Source loading tox: " << component->name << " (" << id << ")" << std::endl;
  else
    std::cerr << "Source::play: tox host failed to start: " << host->errorText() << std::endl;
  install(GeneratorKind::Component, std::move(host), std::move(id), std::move(tag));
  component_ = std::move(component);
  return ok;
}

bool Source::play(std::shared_ptr<const IsfInfo> shader, int width, int height, const ShaderHandover& handover) {
  if (!shader) {
    std::cerr << "Source::play: invalid shader" << std::endl;
    return false;
  }
  if (shader_ && shader_->fileName == shader->fileName && host_->isLoaded() && hostMakers().shaderReload) {
    // A reload that cannot start (a header error) still counts: the host
    // keeps its last good program and reports the error.
    if (hostMakers().shaderReload(*host_, *shader) || host_->hasFailed()) {
      std::cout << "Source reloading shader: " << shader->fileName << std::endl;
      shaderPath_ = shader->path;
      shader_ = std::move(shader);
      return true;
    }
  }
  host_->unload();
  std::string id = shader->fileName;
  std::string tag = "isf:" + id;
  std::string path = shader->path;
  std::unique_ptr<GeneratorHost> host = hostMakers().shader ? hostMakers().shader(*shader, handover) : nullptr;
  bool ok = false;
  if (!host) {
    installUnavailable(GeneratorKind::Shader, shader->stem.empty() ? id : shader->stem, id, std::move(tag),
                       "no shader host for " + id);
  } else {
    ok = host->load(width, height);
    if (ok)
      std::cout << "Source compiling shader: " << host->name() << " (" << id << ")" << std::endl;
    else
      std::cerr << "Source::play: shader " << id << " failed: " << host->errorText() << std::endl;
    install(GeneratorKind::Shader, std::move(host), std::move(id), std::move(tag));
  }
  shader_ = std::move(shader);
  shaderPath_ = std::move(path);
  return ok;
}

bool Source::play(std::shared_ptr<const ClipEntry> clip, int width, int height) {
  if (!clip) {
    std::cerr << "Source::play: invalid clip" << std::endl;
    return false;
  }
  if (clip_ && clip_->path == clip->path && host_->isLoaded() && hostMakers().clipReload &&
      hostMakers().clipReload(*host_, *clip)) {
    clip_ = std::move(clip);
    return true;
  }
  host_->unload();
  std::string id = clip->path;
  std::string tag = "video:" + id;
  std::unique_ptr<GeneratorHost> host = hostMakers().clip ? hostMakers().clip(*clip) : nullptr;
  bool ok = false;
  if (!host) {
    installUnavailable(GeneratorKind::Clip, baseName(id), id, std::move(tag), "no clip host for " + id);
  } else {
    ok = host->load(width, height);
    if (ok)
      std::cout << "Source opening clip: " << clip->name << " (" << id << ")" << std::endl;
    else
      std::cerr << "Source::play: clip " << id << " failed: " << host->errorText() << std::endl;
    install(GeneratorKind::Clip, std::move(host), std::move(id), std::move(tag));
  }
  clip_ = std::move(clip);
  return ok;
}

bool Source::play(const std::string& routerId, int width, int height, RouteTaps* taps) {
  if (!isRouterId(routerId)) {
    std::cerr << "Source::play: invalid router" << std::endl;
    return false;
  }
  host_->unload();
  std::unique_ptr<GeneratorHost> host = hostMakers().router ? hostMakers().router(routerId, taps) : nullptr;
  if (!host || !host->load(width, height)) {
    // A router that cannot start is discarded, like a plug-in.
    std::cerr << "Source::play: the Router could not make its output target" << std::endl;
    return false;
  }
  install(GeneratorKind::Router, std::move(host), routerId, routerId);
  std::cout << "Source now playing: Router (" << routerId << ")" << std::endl;
  return true;
}

void Source::play(const std::string& missingPath) {
  host_->unload();
  std::string tag = "video:" + missingPath;
  auto host = std::make_unique<UnavailableHost>(baseName(missingPath), tag, "file not found: " + missingPath);
  // No record: a missing file holds nothing the engine could render.
  install(GeneratorKind::None, std::move(host), missingPath, std::move(tag));
  std::cerr << "Source::play: file not found: " << missingPath << std::endl;
}

void Source::play(GeneratorKind kind, std::unique_ptr<GeneratorHost> host, std::string path) {
  if (!host) host = std::make_unique<IdleHost>();
  std::string id = host->identifier();
  install(kind, std::move(host), std::move(id), {});
  if (kind == GeneratorKind::Shader) shaderPath_ = std::move(path);
}

void Source::clear() {
  host_->unload();
  plugin_.reset();
  component_.reset();
  shader_.reset();
  clip_.reset();
  shaderPath_.clear();
  kind_ = GeneratorKind::None;
}

void Source::reset() {
  clear();
  id_.clear();
  tag_.clear();
}

void SlotPair::clear() {
  for (Source& s : sources) s.clear();
  onAir = 0;
  fadeState = 0;
  elapsed = 0.f;
  duration = 0.f;
  startWeight = 1.f;
  waited = 0.f;
}

void SlotPair::swap(SlotPair& other) {
  if (this == &other) return;
  std::swap(sources, other.sources);
  std::swap(onAir, other.onAir);
  std::swap(fadeState, other.fadeState);
  std::swap(elapsed, other.elapsed);
  std::swap(duration, other.duration);
  std::swap(startWeight, other.startWeight);
  std::swap(waited, other.waited);
}

}  // namespace ovrak::engine
