#pragma once
// The plug-in side of the FFGL 2 interface: the library's descriptor, the
// parameter registry and the instance base every delivered plug-in derives
// from. plugMain (FFGLPlugin.cpp) drives them; one library, one descriptor.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "ovrak/ffgl/FfglAbi.h"

using FFResult = std::uint32_t;
inline constexpr FFResult FF_SUCCESS = ovrak::ffgl::kSuccess;
inline constexpr FFResult FF_FAIL = ovrak::ffgl::kFail;

class CFFGLPlugin;

// One per library, a static object; the last one constructed is the library's.
class PluginDescriptor {
 public:
  using Factory = FFResult (*)(CFFGLPlugin** out);
  using Hook = FFResult (*)();

  PluginDescriptor(Factory factory, const char* id, const char* name, std::uint32_t type, const char* description,
                   const char* about, std::uint32_t majorVersion = 1, std::uint32_t minorVersion = 0,
                   Hook init = nullptr, Hook unload = nullptr);

  const ovrak::ffgl::PluginInfoRecord& info() const { return info_; }
  const ovrak::ffgl::PluginExtendedInfoRecord& extendedInfo() const { return extended_; }
  Factory factory() const { return factory_; }
  Hook initHook() const { return init_; }
  Hook unloadHook() const { return unload_; }

 private:
  ovrak::ffgl::PluginInfoRecord info_{};
  ovrak::ffgl::PluginExtendedInfoRecord extended_{};
  std::string description_;
  std::string about_;
  Factory factory_;
  Hook init_;
  Hook unload_;
};

// The library's descriptor, or null when none was built.
PluginDescriptor* currentPluginDescriptor();

// Makes a plug-in object of class T for a descriptor's factory.
template <class T>
FFResult createPluginInstance(CFFGLPlugin** out) {
  *out = new (std::nothrow) T();
  return *out ? FF_SUCCESS : FF_FAIL;
}

struct ParameterElement {
  std::string label;
  float value = 0.f;
};

struct ParameterRecord {
  std::uint32_t index = 0;
  std::string name;
  std::string displayName;
  std::uint32_t type = ovrak::ffgl::kParamStandard;
  std::vector<ParameterElement> elements;
  std::vector<std::uint32_t> separators;
  std::uint32_t usage = 0;
  bool visible = true;
  float minimum = 0.f;
  float maximum = 1.f;
  float defaultValue = 0.f;
  std::string defaultText;
  std::vector<std::string> fileExtensions;
  std::uint64_t pendingEvents = 0;
  std::string group;
};

class CFFGLPluginManager {
 public:
  virtual ~CFFGLPluginManager() = default;

  void AddFloatParameter(std::uint32_t index, const char* name, std::uint32_t type, float defaultValue);
  void AddSwitchParameter(std::uint32_t index, const char* name, std::uint32_t type, bool defaultValue);
  void AddOptionParameter(std::uint32_t index, const char* name, std::uint32_t elementCount, float defaultValue);
  void SetOptionElement(std::uint32_t index, std::uint32_t element, const char* label, float value);
  void AddTextParameter(std::uint32_t index, const char* name, std::uint32_t type, const char* defaultText);
  void SetParameterRange(std::uint32_t index, float min, float max);
  void SetParameterGroup(std::uint32_t index, const char* group);
  std::uint32_t ParameterCount() const { return std::uint32_t(params_.size()); }
  ParameterRecord* FindParameter(std::uint32_t index);
  const ParameterRecord* FindParameter(std::uint32_t index) const;

 private:
  ParameterRecord& append(std::uint32_t index, const char* name, std::uint32_t type);
  std::vector<ParameterRecord> params_;
};

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  explicit CFFGLPlugin(bool supportTopLeft = false) : supportTopLeft_(supportTopLeft) {}
  ~CFFGLPlugin() override = default;
  CFFGLPlugin(const CFFGLPlugin&) = delete;
  CFFGLPlugin& operator=(const CFFGLPlugin&) = delete;

  virtual FFResult StartGL(const ovrak::ffgl::Viewport* viewport);
  virtual FFResult StopGL() { return FF_SUCCESS; }
  virtual const char* DisplayText(std::uint32_t index);
  virtual FFResult SetFloatValue(std::uint32_t, float) { return FF_FAIL; }
  virtual FFResult SetTextValue(std::uint32_t, const char*) { return FF_FAIL; }
  virtual float FloatValue(std::uint32_t) { return 0.f; }
  virtual const char* TextValue(std::uint32_t) { return nullptr; }
  virtual FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) { return FF_FAIL; }
  virtual FFResult SetHostTime(double seconds) {
    hostTime_ = seconds;
    return FF_SUCCESS;
  }
  virtual void SetBeat(float bpm, float barPhase) {
    bpm_ = bpm;
    barPhase_ = barPhase;
  }
  virtual void SetHostIdentity(const char* name, const char* version);
  virtual void SetAudioRate(std::uint32_t rate) { sampleRate_ = rate; }
  virtual FFResult InputStatus(std::uint32_t input);
  virtual const char* ShortName() { return nullptr; }
  virtual FFResult Connect() { return FF_SUCCESS; }
  virtual FFResult Disconnect() { return FF_SUCCESS; }
  virtual FFResult ViewportChanged(const ovrak::ffgl::Viewport* viewport);

  void SetMinimumInputs(std::int32_t n) { minInputs_ = n; }
  void SetMaximumInputs(std::int32_t n) { maxInputs_ = n; }
  std::int32_t MinimumInputs() const { return minInputs_; }
  std::int32_t MaximumInputs() const { return maxInputs_; }
  bool TimeSupported() const { return timeSupported_; }
  bool TopLeftSupported() const { return supportTopLeft_; }
  void SetTopLeftInUse(std::uint32_t v) { topLeftInUse_ = v; }
  bool Connected() const { return connected_; }
  void SetConnected(bool c) { connected_ = c; }

  const ovrak::ffgl::Viewport& Viewport() const { return viewport_; }
  // Width over height; 1 for a zero height.
  float AspectRatio() const {
    return viewport_.height == 0 ? 1.f : float(viewport_.width) / float(viewport_.height);
  }
  double HostTime() const { return hostTime_; }
  float Bpm() const { return bpm_; }
  float BarPhase() const { return barPhase_; }
  const std::string& HostName() const { return hostName_; }
  const std::string& HostVersion() const { return hostVersion_; }
  std::uint32_t AudioRate() const { return sampleRate_; }

 protected:
  ovrak::ffgl::Viewport viewport_{};

 private:
  std::int32_t minInputs_ = 0;
  std::int32_t maxInputs_ = 0;
  bool timeSupported_ = true;
  bool supportTopLeft_ = false;
  std::uint32_t topLeftInUse_ = 0;
  bool connected_ = false;
  float bpm_ = 120.f;
  float barPhase_ = 0.f;
  std::string hostName_;
  std::string hostVersion_;
  double hostTime_ = 0.0;
  std::uint32_t sampleRate_ = 0;
};

// The host's log sink (SetLogCallback), or null.
using FFGLLogCallback = void (*)(const char*);
FFGLLogCallback currentLogCallback();

extern "C" void SetLogCallback(FFGLLogCallback callback);
