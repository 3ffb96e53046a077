#pragma once
// The host of one ISF shader: compiles on the compiler's thread, builds the
// program on the engine's context, and draws the shader's passes into named
// buffers and its output. A failed reload keeps the last good program.
// Engine thread, with the engine's GL context current.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/engine/Generators.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/isf/Glsl.h"
#include "ovrak/isf/Params.h"
#include "ovrak/isf/Sizes.h"

namespace ovrak::hosts {

class IsfHost final : public engine::GeneratorHost {
 public:
  IsfHost(engine::IsfCompiler* compiler, engine::ImageTextures* images, engine::AudioTextures* audio);
  ~IsfHost() override;
  IsfHost(const IsfHost&) = delete;
  IsfHost& operator=(const IsfHost&) = delete;

  bool workbench = false;  // requests carry the workbench flag
  bool silent = false;     // no reports (thumbnails)

  bool adopt(std::shared_ptr<const IsfInfo> record);
  // A changed record of the same file: compiles it while the live program plays on.
  bool reload(std::shared_ptr<const IsfInfo> record);

  bool load(int width, int height) override;
  void unload() override;
  bool render(std::span<const unsigned> inputs, unsigned& out) override;
  bool isLoaded() const override { return program_ != 0 && outputTexture_ != 0; }
  bool isEffect() const override;
  const std::vector<ParameterInfo>& parameters() const override { return parameters_; }
  bool setParameter(int index, float value) override;
  bool setText(int index, const std::string& text) override;
  void setTime(double seconds) override { time_ = seconds; }
  bool usesUnscaledClock() const override { return true; }
  bool resize(int width, int height) override;
  std::string name() const override { return displayName_; }
  std::string identifier() const override { return identifier_; }
  int pluginType() const override { return isEffect() ? 0 : 1; }
  int minInputs() const override { return isEffect() ? 1 : 0; }
  int maxInputs() const override { return isEffect() ? 1 : 0; }
  bool hasFailed() const override { return failed_; }
  std::string errorText() const override { return error_; }
  bool isLoading() const override { return ticket_ != 0 || ready_; }
  bool pollLoad() override { return pollCompile(); }
  void finishLoad() override { buildProgram(); }

  const std::shared_ptr<const IsfInfo>& shader() const { return shader_; }
  unsigned program() const { return program_; }

 private:
  struct BufferTarget {
    std::array<unsigned, 2> textures{};
    std::array<unsigned, 2> framebuffers{};
    int width = 0, height = 0;
    bool persistent = false;
    bool floatTarget = false;
    int current = 0;
  };
  struct Target {
    unsigned framebuffer = 0, texture = 0;
    bool complete = false;
  };

  std::string validate(const IsfInfo& record);
  bool requestCompile(std::shared_ptr<const IsfInfo> record);
  void loadFailed(const std::string& text, bool report);
  void reloadFailed(const std::string& text, bool report);
  bool pollCompile();
  void buildProgram();
  void lookupUniforms();
  bool ensureOutput();
  bool ensureBuffers();
  void releaseTargets();
  void releaseBuffers();
  void refreshImages();
  void releaseImages();
  unsigned textureFor(const isf::TextureBinding& binding, std::span<const unsigned> inputs, int written);
  Target makeTarget(int width, int height, bool floats);

  engine::IsfCompiler* compiler_;
  engine::ImageTextures* images_;
  engine::AudioTextures* audio_;

  std::shared_ptr<const IsfInfo> shader_;
  std::string displayName_;
  std::string identifier_;
  std::vector<ParameterInfo> parameters_;
  std::unique_ptr<isf::ParamState> state_;
  std::vector<isf::TextureBinding> bindings_;
  unsigned program_ = 0;
  std::array<int, 6> standardLocations_{-1, -1, -1, -1, -1, -1};
  std::vector<int> valueLocations_;
  std::optional<std::vector<isf::BufferSize>> bufferSizes_;
  std::vector<BufferTarget> buffers_;
  std::vector<std::pair<std::string, std::string>> imageSlots_;  // (cache key, path) per binding
  std::vector<double> sizeVariables_;
  std::vector<std::pair<std::int32_t, std::int32_t>> evaluatedSizes_;

  std::shared_ptr<const IsfInfo> pendingShader_;
  isf::ShaderSources pendingSources_;
  std::vector<isf::TextureBinding> pendingBindings_;
  std::optional<std::vector<isf::BufferSize>> pendingBufferSizes_;
  std::uint64_t ticket_ = 0;
  bool ready_ = false;
  engine::IsfCompileOutcome result_;
  bool failed_ = false;
  std::string error_;

  unsigned quadArray_ = 0, quadBuffer_ = 0, clearTexture_ = 0;
  unsigned outputFramebuffer_ = 0, outputTexture_ = 0, scaledFramebuffer_ = 0, scaledTexture_ = 0;
  int width_ = 1, height_ = 1;
  int scale_ = 1, scaledWidth_ = 1, scaledHeight_ = 1;
  double time_ = 0.0;
  double startTime_ = -1.0;
  double lastTime_ = 0.0;
  std::uint32_t frameIndex_ = 0;
};

}  // namespace ovrak::hosts
