// plugMain: the host's FFGL 2 calls answered from the library's descriptor,
// its prototype (for the parameter table) and the instances it made.
#include "ovrak/plugin/FFGLPlugin.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ffglbase = ovrak::ffgl;

namespace {

PluginDescriptor* gDescriptor = nullptr;
CFFGLPlugin* gPrototype = nullptr;
FFGLLogCallback gLog = nullptr;
// 0 not tried, 1 loaded, -1 failed for good.
int gGlewState = 0;
char gDisplayBuffer[16] = {};

ffglbase::Mixed ffglbaseUint(std::uint32_t v) { return ffglbase::fromUint(v); }
ffglbase::Mixed ffglbasePtr(const void* p) { return ffglbase::fromPointer(p); }
ffglbase::Mixed ffglbaseFail() { return ffglbase::fromUint(FF_FAIL); }
ffglbase::Mixed ffglbaseFloat(float f) { return ffglbase::fromFloat(f); }

// Makes the prototype when needed; FF_SUCCESS or the failure's answer.
FFResult ffglbaseEnsurePrototype() {
  if (gPrototype) return FF_SUCCESS;
  if (!gDescriptor) return FF_FAIL;
  if (PluginDescriptor::Hook init = gDescriptor->initHook()) {
    if (const FFResult r = init(); r != FF_SUCCESS) return r;
  }
  CFFGLPlugin* made = nullptr;
  if (gDescriptor->factory()(&made) != FF_SUCCESS || !made) {
    delete made;
    return FF_FAIL;
  }
  gPrototype = made;
  return FF_SUCCESS;
}

const ParameterRecord* ffglbasePrototypeParam(std::uint32_t index) {
  if (ffglbaseEnsurePrototype() != FF_SUCCESS) return nullptr;
  return gPrototype->FindParameter(index);
}

bool ffglbaseIsText(std::uint32_t type) { return type == ffglbase::kParamText || type == ffglbase::kParamFile; }

// GLEW answers "no GLX display" on an EGL context although every entry point loaded.
bool ffglbaseGlewReady() {
  if (gGlewState == 0) {
    glewExperimental = GL_TRUE;
    const GLenum r = glewInit();
    bool ok = r == GLEW_OK;
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    ok = ok || r == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
    ok = ok && glCreateProgram != nullptr;
    while (glGetError() != GL_NO_ERROR) {
    }
    gGlewState = ok ? 1 : -1;
  }
  return gGlewState == 1;
}

ffglbase::Mixed ffglbaseInstantiate(const ffglbase::Viewport* viewport) {
  if (!gDescriptor || !viewport) return ffglbaseFail();
  if (ffglbaseEnsurePrototype() != FF_SUCCESS) return ffglbaseFail();
  CFFGLPlugin* made = nullptr;
  if (gDescriptor->factory()(&made) != FF_SUCCESS || !made) {
    delete made;
    return ffglbaseFail();
  }
  for (std::uint32_t i = 0; i < gPrototype->ParameterCount(); ++i) {
    const ParameterRecord* p = gPrototype->FindParameter(i);
    const FFResult r = p == nullptr ? FF_FAIL
                       : ffglbaseIsText(p->type) ? made->SetTextValue(i, p->defaultText.c_str())
                                                  : made->SetFloatValue(i, p->defaultValue);
    if (r == FF_FAIL) {
      delete made;
      return ffglbaseFail();
    }
  }
  if (!ffglbaseGlewReady()) {
    delete made;
    return ffglbaseFail();
  }
  if (made->StartGL(viewport) != FF_SUCCESS) {
    made->StopGL();
    delete made;
    return ffglbaseFail();
  }
  return ffglbasePtr(made);
}

// Codes 50 and 51: the host hands a zeroed buffer and a size one below its capacity.
void ffglbaseCopyText(const std::string& text, ffglbase::StringQuery* q) {
  const std::size_t n = std::min<std::size_t>(text.size(), q->maxToWrite);
  if (n > 0 && q->buffer) std::memcpy(q->buffer, text.data(), n);
}

}  // namespace

PluginDescriptor::PluginDescriptor(Factory factory, const char* id, const char* name, std::uint32_t type,
                                   const char* description, const char* about, std::uint32_t majorVersion,
                                   std::uint32_t minorVersion, Hook init, Hook unload)
    : description_(description ? description : ""),
      about_(about ? about : ""),
      factory_(factory),
      init_(init),
      unload_(unload) {
  info_.apiMajorVersion = 2;
  info_.apiMinorVersion = 1;
  for (int i = 0; i < 4; ++i) info_.uniqueId[i] = id && id[i] ? id[i] : 0;
  if (id && std::strlen(id) < 4) std::memset(info_.uniqueId + std::strlen(id), 0, 4 - std::strlen(id));
  std::memset(info_.name, 0, sizeof(info_.name));
  if (name) std::memcpy(info_.name, name, std::min<std::size_t>(std::strlen(name), sizeof(info_.name)));
  info_.type = type;
  extended_.pluginMajorVersion = majorVersion;
  extended_.pluginMinorVersion = minorVersion;
  extended_.description = description_.c_str();
  extended_.about = about_.c_str();
  extended_.extendedDataSize = 0;
  extended_.extendedData = nullptr;
  gDescriptor = this;
}

PluginDescriptor* currentPluginDescriptor() { return gDescriptor; }

FFGLLogCallback currentLogCallback() { return gLog; }

extern "C" __attribute__((visibility("default"))) void SetLogCallback(FFGLLogCallback callback) { gLog = callback; }

// ---- parameter registry

ParameterRecord& CFFGLPluginManager::append(std::uint32_t index, const char* name, std::uint32_t type) {
  ParameterRecord& p = params_.emplace_back();
  p.index = index;
  p.name = name ? name : "";
  p.type = type;
  return p;
}

void CFFGLPluginManager::AddFloatParameter(std::uint32_t index, const char* name, std::uint32_t type,
                                           float defaultValue) {
  ParameterRecord& p = append(index, name, type);
  p.elements.push_back({});
  p.defaultValue = type == ovrak::ffgl::kParamStandard ? std::clamp(defaultValue, 0.f, 1.f) : defaultValue;
  // A NaN default survives std::clamp; keep it out of the host's hands.
  if (p.defaultValue != p.defaultValue) p.defaultValue = 0.f;
}

void CFFGLPluginManager::AddSwitchParameter(std::uint32_t index, const char* name, std::uint32_t type,
                                            bool defaultValue) {
  append(index, name, type).defaultValue = defaultValue ? 1.f : 0.f;
}

void CFFGLPluginManager::AddOptionParameter(std::uint32_t index, const char* name, std::uint32_t elementCount,
                                            float defaultValue) {
  ParameterRecord& p = append(index, name, ovrak::ffgl::kParamOption);
  p.elements.resize(elementCount);
  p.defaultValue = defaultValue;
}

void CFFGLPluginManager::SetOptionElement(std::uint32_t index, std::uint32_t element, const char* label,
                                          float value) {
  ParameterRecord* p = FindParameter(index);
  if (!p || element >= p->elements.size()) return;
  p->elements[element].label = label ? label : "";
  p->elements[element].value = value;
}

void CFFGLPluginManager::AddTextParameter(std::uint32_t index, const char* name, std::uint32_t type,
                                          const char* defaultText) {
  ParameterRecord& p = append(index, name, type);
  p.elements.push_back({});
  p.defaultText = defaultText ? defaultText : "";
}

void CFFGLPluginManager::SetParameterRange(std::uint32_t index, float min, float max) {
  if (ParameterRecord* p = FindParameter(index)) {
    p->minimum = min;
    p->maximum = max;
  }
}

void CFFGLPluginManager::SetParameterGroup(std::uint32_t index, const char* group) {
  if (ParameterRecord* p = FindParameter(index)) p->group = group ? group : "";
}

ParameterRecord* CFFGLPluginManager::FindParameter(std::uint32_t index) {
  for (ParameterRecord& p : params_)
    if (p.index == index) return &p;
  return nullptr;
}

const ParameterRecord* CFFGLPluginManager::FindParameter(std::uint32_t index) const {
  for (const ParameterRecord& p : params_)
    if (p.index == index) return &p;
  return nullptr;
}

// ---- instance base

FFResult CFFGLPlugin::StartGL(const ovrak::ffgl::Viewport* viewport) {
  if (viewport) viewport_ = *viewport;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::ViewportChanged(const ovrak::ffgl::Viewport* viewport) {
  if (viewport) viewport_ = *viewport;
  return FF_SUCCESS;
}

void CFFGLPlugin::SetHostIdentity(const char* name, const char* version) {
  hostName_ = name ? name : "";
  hostVersion_ = version ? version : "";
}

FFResult CFFGLPlugin::InputStatus(std::uint32_t input) {
  return maxInputs_ > 0 && input < std::uint32_t(maxInputs_) ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::DisplayText(std::uint32_t index) {
  const ParameterRecord* p = FindParameter(index);
  if (!p) return nullptr;
  if (ffglbaseIsText(p->type)) return TextValue(index);
  std::snprintf(gDisplayBuffer, sizeof(gDisplayBuffer), "%f", double(FloatValue(index)));
  return gDisplayBuffer;
}

// ---- the entry point

extern "C" __attribute__((visibility("default"))) ffglbase::Mixed plugMain(std::uint32_t code,
                                                                            ffglbase::Mixed input,
                                                                            ffglbase::InstanceId instanceId) {
  using namespace ovrak::ffgl;  // NOLINT: the codes read as the standard names them
  auto* instance = static_cast<CFFGLPlugin*>(instanceId);
  CFFGLPlugin* either = instance;  // instance or prototype
  const std::uint32_t arg = input.uintValue;
  auto needEither = [&]() -> bool {
    if (!either && ffglbaseEnsurePrototype() == FF_SUCCESS) either = gPrototype;
    return either != nullptr;
  };

  switch (code) {
    case kGetInfo:
      return gDescriptor ? ffglbasePtr(&gDescriptor->info()) : ffglbaseFail();
    case kDeinitialise: {
      if (!gDescriptor) return ffglbaseFail();
      delete gPrototype;
      gPrototype = nullptr;
      if (PluginDescriptor::Hook unload = gDescriptor->unloadHook()) unload();
      return ffglbaseUint(FF_SUCCESS);
    }
    case kGetNumParameters:
      return ffglbaseEnsurePrototype() == FF_SUCCESS ? ffglbaseUint(gPrototype->ParameterCount()) : ffglbaseFail();
    case kGetParameterName: {
      const ParameterRecord* p = ffglbasePrototypeParam(arg);
      return ffglbasePtr(p ? p->name.c_str() : nullptr);
    }
    case kGetParameterDefault: {
      const ParameterRecord* p = ffglbasePrototypeParam(arg);
      if (!p) return ffglbaseFail();
      return ffglbaseIsText(p->type) ? ffglbasePtr(p->defaultText.c_str()) : ffglbaseFloat(p->defaultValue);
    }
    case kGetParameterDisplay:
      return instance ? ffglbasePtr(instance->DisplayText(arg)) : ffglbaseFail();
    case kSetParameter: {
      const auto* rec = static_cast<const SetParameterRecord*>(input.pointerValue);
      if (!instance || !rec) return ffglbaseFail();
      const ParameterRecord* p = ffglbasePrototypeParam(rec->parameterNumber);
      if (p && ffglbaseIsText(p->type))
        return ffglbaseUint(
            instance->SetTextValue(rec->parameterNumber, static_cast<const char*>(rec->value.pointerValue)));
      return ffglbaseUint(instance->SetFloatValue(rec->parameterNumber, toFloat(rec->value)));
    }
    case kGetParameter: {
      if (!instance) return ffglbaseFail();
      const ParameterRecord* p = ffglbasePrototypeParam(arg);
      if (p && ffglbaseIsText(p->type)) return ffglbasePtr(instance->TextValue(arg));
      return ffglbaseFloat(instance->FloatValue(arg));
    }
    case kGetPluginCaps: {
      if (!needEither()) return ffglbaseUint(0);
      switch (arg) {
        case kCapSetTime:
          return ffglbaseUint(either->TimeSupported() ? 1 : 0);
        case kCapMinInputs:
          return ffglbaseUint(std::uint32_t(std::max(either->MinimumInputs(), 0)));
        case kCapMaxInputs:
          return ffglbaseUint(std::uint32_t(std::max(either->MaximumInputs(), 0)));
        case kCapTopLeftTextureOrientation:
          return ffglbaseUint(either->TopLeftSupported() ? 1 : 0);
        default:
          return ffglbaseUint(0);
      }
    }
    case kGetExtendedInfo:
      return gDescriptor ? ffglbasePtr(&gDescriptor->extendedInfo()) : ffglbaseFail();
    case kGetParameterType: {
      const ParameterRecord* p = ffglbasePrototypeParam(arg);
      return p ? ffglbaseUint(p->type) : ffglbaseFail();
    }
    case kGetInputStatus:
      return instance ? ffglbaseUint(instance->InputStatus(arg)) : ffglbaseFail();
    case kProcessOpenGL: {
      auto* rec = static_cast<ProcessRecord*>(input.pointerValue);
      if (!instance || !rec) return ffglbaseFail();
      if (!instance->Connected()) {
        instance->Connect();
        instance->SetConnected(true);
      }
      return ffglbaseUint(instance->ProcessOpenGL(rec));
    }
    case kInstantiateGL:
      return ffglbaseInstantiate(static_cast<const Viewport*>(input.pointerValue));
    case kDeinstantiateGL:
      if (!instance) return ffglbaseFail();
      if (instance->Connected()) {
        instance->Disconnect();
        instance->SetConnected(false);
      }
      instance->StopGL();
      delete instance;
      return ffglbaseUint(FF_SUCCESS);
    case kSetTime: {
      const auto* t = static_cast<const double*>(input.pointerValue);
      if (!instance || !t) return ffglbaseFail();
      return ffglbaseUint(instance->SetHostTime(*t));
    }
    case kConnect: {
      if (!instance) return ffglbaseFail();
      const FFResult r = instance->Connect();
      if (r == FF_SUCCESS) instance->SetConnected(true);
      return ffglbaseUint(r);
    }
    case kDisconnect: {
      if (!instance) return ffglbaseFail();
      const FFResult r = instance->Disconnect();
      if (r == FF_SUCCESS) instance->SetConnected(false);
      return ffglbaseUint(r);
    }
    case kResize:
      if (!instance) return ffglbaseFail();
      return ffglbaseUint(instance->ViewportChanged(static_cast<const Viewport*>(input.pointerValue)));
    case kGetNumElements: {
      if (!needEither()) return ffglbaseFail();
      const ParameterRecord* p = either->FindParameter(arg);
      return p ? ffglbaseUint(std::uint32_t(p->elements.size())) : ffglbaseFail();
    }
    case kGetParameterUsage: {
      const ParameterRecord* p = ffglbasePrototypeParam(arg);
      return p ? ffglbaseUint(p->usage) : ffglbaseFail();
    }
    case kGetShortName:
      return ffglbasePtr(ffglbaseEnsurePrototype() == FF_SUCCESS ? gPrototype->ShortName() : nullptr);
    case kInitialiseV2:
      return ffglbaseUint(ffglbaseEnsurePrototype());
    case kGetElementName:
    case kGetElementValue: {
      const auto* q = static_cast<const ElementQuery*>(input.pointerValue);
      const ParameterRecord* p = q && needEither() ? either->FindParameter(q->parameterNumber) : nullptr;
      const bool known = p && q->elementNumber < p->elements.size();
      if (code == kGetElementName) return ffglbasePtr(known ? p->elements[q->elementNumber].label.c_str() : nullptr);
      return known ? ffglbaseFloat(p->elements[q->elementNumber].value) : ffglbaseFail();
    }
    case kSetElementValue: {
      const auto* q = static_cast<const SetElementValueRecord*>(input.pointerValue);
      ParameterRecord* p = instance && q ? instance->FindParameter(q->parameterNumber) : nullptr;
      if (!p || q->elementNumber >= p->elements.size()) return ffglbaseFail();
      p->elements[q->elementNumber].value = toFloat(q->value);
      return ffglbaseUint(FF_SUCCESS);
    }
    case kSetBeatInfo: {
      const auto* b = static_cast<const BeatRecord*>(input.pointerValue);
      if (!instance || !b) return ffglbaseFail();
      instance->SetBeat(b->bpm, b->barPhase);
      return ffglbaseUint(FF_SUCCESS);
    }
    case kSetHostInfo: {
      const auto* h = static_cast<const HostInfoRecord*>(input.pointerValue);
      if (!instance || !h) return ffglbaseFail();
      instance->SetHostIdentity(h->name, h->version);
      return ffglbaseUint(FF_SUCCESS);
    }
    case kSetSampleRate:
      if (!instance) return ffglbaseFail();
      instance->SetAudioRate(arg);
      return ffglbaseUint(FF_SUCCESS);
    case kGetRange: {
      auto* q = static_cast<RangeQuery*>(input.pointerValue);
      if (!q || ffglbaseEnsurePrototype() != FF_SUCCESS) return ffglbaseFail();
      const ParameterRecord* p = gPrototype->FindParameter(q->parameterNumber);
      q->min = p ? p->minimum : 0.f;
      q->max = p ? p->maximum : 1.f;
      return ffglbaseUint(FF_SUCCESS);
    }
    case kGetThumbnail: {
      auto* q = static_cast<ThumbnailQuery*>(input.pointerValue);
      if (q) {
        q->width = 0;
        q->height = 0;
      }
      return ffglbaseFail();
    }
    case kGetNumFileExtensions: {
      if (ffglbaseEnsurePrototype() != FF_SUCCESS) return ffglbaseFail();
      const ParameterRecord* p = gPrototype->FindParameter(arg);
      return ffglbaseUint(p ? std::uint32_t(p->fileExtensions.size()) : 0);
    }
    case kGetFileExtension: {
      const auto* q = static_cast<const ElementQuery*>(input.pointerValue);
      const ParameterRecord* p = q ? ffglbasePrototypeParam(q->parameterNumber) : nullptr;
      const bool known = p && q->elementNumber < p->fileExtensions.size();
      return ffglbasePtr(known ? p->fileExtensions[q->elementNumber].c_str() : nullptr);
    }
    case kGetParameterVisibility: {
      if (!needEither()) return ffglbaseFail();
      const ParameterRecord* p = either->FindParameter(arg);
      return p ? ffglbaseUint(p->visible ? 1 : 0) : ffglbaseFail();
    }
    case kGetParameterEvents: {
      auto* q = static_cast<ParameterEvents*>(input.pointerValue);
      if (!instance || !q) return ffglbaseFail();
      std::uint32_t pending = 0;
      for (std::uint32_t i = 0; i < instance->ParameterCount(); ++i) {
        const ParameterRecord* p = instance->FindParameter(i);
        if (p && p->pendingEvents != 0) ++pending;
      }
      if (!q->events) {
        q->count = pending;
        return ffglbaseUint(FF_SUCCESS);
      }
      std::uint32_t written = 0;
      for (std::uint32_t i = 0; i < instance->ParameterCount() && written < q->count; ++i) {
        ParameterRecord* p = instance->FindParameter(i);
        if (!p || p->pendingEvents == 0) continue;
        q->events[written++] = {p->index, p->pendingEvents};
        p->pendingEvents = 0;
      }
      q->count = written;
      return ffglbaseUint(FF_SUCCESS);
    }
    case kGetNumElementSeparators: {
      const ParameterRecord* p = ffglbasePrototypeParam(arg);
      return ffglbaseUint(p ? std::uint32_t(p->separators.size()) : 0);
    }
    case kGetElementSeparator: {
      const auto* q = static_cast<const ElementQuery*>(input.pointerValue);
      const ParameterRecord* p = q ? ffglbasePrototypeParam(q->parameterNumber) : nullptr;
      if (!p || q->elementNumber >= p->separators.size()) return ffglbaseFail();
      return ffglbaseUint(p->separators[q->elementNumber]);
    }
    case kEnablePluginCap:
      if (arg == kCapTopLeftTextureOrientation && instance && ffglbaseEnsurePrototype() == FF_SUCCESS &&
          gPrototype->TopLeftSupported())
        instance->SetTopLeftInUse(1);
      return ffglbaseFail();
    case kGetParameterGroup: {
      auto* q = static_cast<StringQuery*>(input.pointerValue);
      if (!q || q->maxToWrite == 0 || ffglbaseEnsurePrototype() != FF_SUCCESS) return ffglbaseFail();
      if (const ParameterRecord* p = gPrototype->FindParameter(q->parameterNumber)) ffglbaseCopyText(p->group, q);
      return ffglbaseUint(FF_SUCCESS);
    }
    case kGetParameterDisplayName: {
      auto* q = static_cast<StringQuery*>(input.pointerValue);
      if (!instance || !q || q->maxToWrite == 0) return ffglbaseFail();
      if (const ParameterRecord* p = instance->FindParameter(q->parameterNumber)) ffglbaseCopyText(p->displayName, q);
      return ffglbaseUint(FF_SUCCESS);
    }
    default:
      return ffglbaseFail();
  }
}
