#pragma once
// The host of one FFGL plug-in instance: instantiated at the slot's size, fed
// time, tempo and parameters, drawn into an output texture of its own. Also
// the idle host: without a plug-in it never loads. Engine thread, with the
// engine's GL context current; every plugMain call happens there.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/engine/Generators.h"
#include "ovrak/ffgl/FfglAbi.h"

namespace ovrak::hosts {

class FFGLHost final : public engine::GeneratorHost {
 public:
  FFGLHost() = default;
  ~FFGLHost() override;
  FFGLHost(const FFGLHost&) = delete;
  FFGLHost& operator=(const FFGLHost&) = delete;

  // Keeps the record and reads its information; false (with a line on the
  // error stream) for a missing or unloaded library or unreadable information.
  bool setPlugin(std::shared_ptr<const PluginInfo> plugin);
  bool queryPluginInfo();
  // Rebuilds the parameter list from the live instance.
  bool queryParameters();

  bool load(int width, int height) override;
  void unload() override;
  bool render(std::span<const unsigned> inputs, unsigned& out) override;
  bool isLoaded() const override { return instance_ != nullptr; }
  bool isLoading() const override { return !isLoaded(); }
  bool isEffect() const override { return type_ == 0 || type_ == 2; }
  const std::vector<ParameterInfo>& parameters() const override { return params_; }
  bool setParameter(int index, float value) override;
  bool setText(int index, const std::string& text) override;
  void setTime(double seconds) override;
  void setBeatInfo(float bpm, float barPhase, double beats) override;
  void pollParameterEvents() override;
  bool resize(int width, int height) override;
  std::string name() const override { return name_; }
  std::string identifier() const override { return identifier_; }
  int pluginType() const override { return type_; }
  int minInputs() const override { return minInputs_; }
  int maxInputs() const override { return maxInputs_; }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  ffgl::Mixed call(std::uint32_t code, ffgl::Mixed input) const;
  ffgl::Mixed callUint(std::uint32_t code, std::uint32_t input) const { return call(code, ffgl::fromUint(input)); }
  bool makeOutput();
  void deleteOutput();
  std::shared_ptr<std::vector<std::string>> readOptions(std::uint32_t index) const;
  void readValue(ParameterInfo& p) const;
  void release(bool log);

  std::shared_ptr<const PluginInfo> plugin_;
  ffgl::InstanceId instance_ = nullptr;
  std::string name_;
  std::string identifier_;
  int type_ = 1;
  int minInputs_ = -1;
  int maxInputs_ = -1;
  bool hasPlugin_ = false;
  int width_ = 0;
  int height_ = 0;
  std::vector<ParameterInfo> params_;
  std::vector<ffgl::Texture> inputTextures_;
  std::vector<ffgl::Texture*> inputPointers_;
  std::vector<ffgl::ParameterEvent> events_;
  std::array<double, 3> firstFrameMs_{};
  int firstFrames_ = 3;
  unsigned framebuffer_ = 0;
  unsigned texture_ = 0;
};

}  // namespace ovrak::hosts
