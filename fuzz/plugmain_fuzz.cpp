// plugMain fed any function code with a well-formed argument record built from
// the input, on the prototype and on an instance that never reached the GPU.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ovrak/ffgl/FfglAbi.h"
#include "ovrak/plugin/FFGLPlugin.h"

namespace {

namespace ff = ovrak::ffgl;

struct FuzzBytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | (at < size ? data[at++] : 0u);
    return v;
  }
  float f32() {
    const std::uint32_t b = u32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CFFGLPlugin* instance = [] {
    CFFGLPlugin* made = nullptr;
    currentPluginDescriptor()->factory()(&made);
    return made;
  }();
  FuzzBytes in{data, size};
  while (in.at < size) {
    std::uint32_t code = in.u32() % 64;
    // Making or drawing an instance needs a GL context: those codes get records that fail early.
    const bool onInstance = (in.u32() & 1) != 0;
    if (code == ff::kDeinstantiateGL) code = ff::kGetInfo;
    void* inst = onInstance ? instance : nullptr;
    const std::uint32_t a = in.u32() % 200, b = in.u32() % 8;
    char text[32] = {};
    for (char& c : text) c = char(in.u32() % 96 + 32);
    text[31] = 0;
    char buffer[17] = {};
    double seconds = double(in.f32());
    // Well-formed: a text or file parameter gets a text, every other one a float.
    const std::uint32_t type = plugMain(ff::kGetParameterType, ff::fromUint(a), nullptr).uintValue;
    const bool wantsText = type == ff::kParamText || type == ff::kParamFile;
    ff::SetParameterRecord set{a, wantsText ? ff::fromPointer((b & 1) ? text : nullptr) : ff::fromFloat(in.f32())};
    ff::RangeQuery range{a, 0, 0};
    ff::ElementQuery element{a, b};
    ff::SetElementValueRecord elementValue{a, b, ff::fromFloat(in.f32())};
    ff::BeatRecord beat{in.f32(), in.f32()};
    ff::HostInfoRecord host{text, text};
    ff::StringQuery query{a, buffer, b * 2};
    ff::ThumbnailQuery thumb{a, b, nullptr};
    std::vector<ff::ParameterEvent> events(b);
    ff::ParameterEvents ev{b, b ? events.data() : nullptr};
    ff::ProcessRecord process{0, nullptr, 0};
    ff::Viewport viewport{0, 0, a, b};
    const void* record = nullptr;
    switch (code) {
      case ff::kSetParameter: record = &set; break;
      case ff::kGetRange: record = &range; break;
      case ff::kGetElementName:
      case ff::kGetElementValue:
      case ff::kGetFileExtension:
      case ff::kGetElementSeparator: record = &element; break;
      case ff::kSetElementValue: record = &elementValue; break;
      case ff::kSetBeatInfo: record = &beat; break;
      case ff::kSetHostInfo: record = &host; break;
      case ff::kGetParameterGroup:
      case ff::kGetParameterDisplayName: record = &query; break;
      case ff::kGetThumbnail: record = &thumb; break;
      case ff::kGetParameterEvents: record = &ev; break;
      case ff::kProcessOpenGL: record = &process; break;
      case ff::kInstantiateGL: inst = nullptr; record = nullptr; break;
      case ff::kResize: record = &viewport; break;
      case ff::kSetTime: record = &seconds; break;
      default: break;
    }
    const ff::Mixed arg = record ? ff::fromPointer(record) : ff::fromUint(a);
    (void)plugMain(code, arg, inst);
  }
  return 0;
}
