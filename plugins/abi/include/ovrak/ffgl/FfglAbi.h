#pragma once
// The FFGL 2 plug-in interface as both sides see it: the one entry point a
// plug-in library exports, the function codes passed through it and the
// records passed by pointer. Plain C layout; no behaviour.
#include <cstdint>

namespace ovrak::ffgl {

// The 64-bit value passed into and returned from the entry point: an integer
// result, a float's bits in the low 32 bits, or a pointer.
union Mixed {
  std::uint32_t uintValue;
  void* pointerValue;
};
static_assert(sizeof(Mixed) == 8, "FFGL passes a 64-bit value");

using InstanceId = void*;
using PlugMain = Mixed (*)(std::uint32_t functionCode, Mixed input, InstanceId instance);

inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFail = 0xFFFFFFFFu;

// Function codes.
enum Code : std::uint32_t {
  kGetInfo = 0,
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumElements = 31,
  kGetParameterUsage = 32,
  kGetShortName = 33,
  kInitialiseV2 = 34,
  kGetElementName = 35,
  kGetElementValue = 36,
  kSetElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileExtensions = 43,
  kGetFileExtension = 44,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetElementSeparator = 48,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};

// Capability numbers of kGetPluginCaps.
inline constexpr std::uint32_t kCapMinInputs = 10;
inline constexpr std::uint32_t kCapMaxInputs = 11;
inline constexpr std::uint32_t kCapSetTime = 5;
inline constexpr std::uint32_t kCapTopLeftTextureOrientation = 16;

// Plug-in types.
inline constexpr std::uint32_t kTypeEffect = 0;
inline constexpr std::uint32_t kTypeSource = 1;
inline constexpr std::uint32_t kTypeMixer = 2;

// Parameter types.
enum ParamType : std::uint32_t {
  kParamBoolean = 0,
  kParamEvent = 1,
  kParamRed = 2,
  kParamGreen = 3,
  kParamBlue = 4,
  kParamXPos = 5,
  kParamYPos = 6,
  kParamStandard = 10,
  kParamOption = 11,
  kParamInteger = 13,
  kParamFile = 14,
  kParamText = 100,
  kParamBrightness = 202,
  kParamAlpha = 203,
};

// Parameter event flags.
inline constexpr std::uint64_t kEventVisibility = 1;
inline constexpr std::uint64_t kEventDisplayName = 2;
inline constexpr std::uint64_t kEventValue = 4;
inline constexpr std::uint64_t kEventElements = 8;

struct Viewport {
  std::uint32_t x, y, width, height;
};

struct PluginInfoRecord {
  std::uint32_t apiMajorVersion;
  std::uint32_t apiMinorVersion;
  char uniqueId[4];
  char name[16];  // not necessarily zero-terminated
  std::uint32_t type;
};

struct PluginExtendedInfoRecord {
  std::uint32_t pluginMajorVersion;
  std::uint32_t pluginMinorVersion;
  const char* description;
  const char* about;
  std::uint32_t extendedDataSize;
  void* extendedData;
};

struct SetParameterRecord {
  std::uint32_t parameterNumber;
  Mixed value;  // a float's bits, or a pointer to zero-terminated text
};

struct RangeQuery {
  std::uint32_t parameterNumber;
  float min;
  float max;
};

struct ElementQuery {
  std::uint32_t parameterNumber;
  std::uint32_t elementNumber;
};

struct SetElementValueRecord {
  std::uint32_t parameterNumber;
  std::uint32_t elementNumber;
  Mixed value;  // a float's bits
};

struct HostInfoRecord {
  const char* name;
  const char* version;
};

struct StringQuery {
  std::uint32_t parameterNumber;
  char* buffer;
  std::uint32_t maxToWrite;
};

struct Texture {
  std::uint32_t width, height;
  std::uint32_t hardwareWidth, hardwareHeight;
  std::uint32_t handle;  // GL texture name
};

struct ProcessRecord {
  std::uint32_t numInputTextures;
  Texture** inputTextures;  // null when there are none
  std::uint32_t hostFramebuffer;
};

struct BeatRecord {
  float bpm;
  float barPhase;
};

struct ParameterEvent {
  std::uint32_t parameterNumber;
  std::uint64_t flags;
};

struct ParameterEvents {
  std::uint32_t count;
  ParameterEvent* events;
};

struct ThumbnailQuery {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t* pixels;  // width x height values, or null to ask for the size
};

// The value helpers both sides use to pack and unpack Mixed.
inline Mixed fromUint(std::uint32_t v) {
  Mixed m{};
  m.pointerValue = nullptr;
  m.uintValue = v;
  return m;
}
inline Mixed fromPointer(const void* p) {
  Mixed m{};
  m.pointerValue = const_cast<void*>(p);
  return m;
}
inline Mixed fromFloat(float f) {
  std::uint32_t bits = 0;
  static_assert(sizeof(bits) == sizeof(f));
  __builtin_memcpy(&bits, &f, sizeof(bits));
  return fromUint(bits);
}
inline float toFloat(Mixed m) {
  float f = 0.f;
  const std::uint32_t bits = m.uintValue;
  __builtin_memcpy(&f, &bits, sizeof(f));
  return f;
}

}  // namespace ovrak::ffgl

// The one symbol a plug-in library exports.
extern "C" ovrak::ffgl::Mixed plugMain(std::uint32_t functionCode, ovrak::ffgl::Mixed input,
                                       ovrak::ffgl::InstanceId instance);
