// plugMain of a real dlopened plug-in, code by code: what each answers with
// and without an instance, the failure answers and the records' alignment.
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/ffgl/FfglAbi.h"

namespace ovrak::test {
namespace {

namespace ff = ovrak::ffgl;

// Natural alignment: a pointer or FFMixed after one u32 starts at byte 8.
static_assert(offsetof(ff::SetElementValueRecord, value) == 8);
static_assert(offsetof(ff::StringQuery, buffer) == 8);
static_assert(offsetof(ff::ParameterEvents, events) == 8);
static_assert(offsetof(ff::ThumbnailQuery, pixels) == 8);
static_assert(offsetof(ff::SetParameterRecord, value) == 8);

std::vector<std::string> gCodesLog;
void codesLogSink(const char* text) { gCodesLog.emplace_back(text); }

class PlugMainCodes : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(tablePluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    pm_ = reinterpret_cast<ff::PlugMain>(dlsym(handle_, "plugMain"));
    ASSERT_NE(pm_, nullptr);
  }
  void TearDown() override {
    if (pm_) pm_(ff::kDeinitialise, ff::fromUint(0), nullptr);
    if (handle_) dlclose(handle_);
  }
  ff::Mixed call(std::uint32_t code, std::uint32_t v, void* inst = nullptr) { return pm_(code, ff::fromUint(v), inst); }
  ff::Mixed callP(std::uint32_t code, const void* p, void* inst = nullptr) {
    return pm_(code, ff::fromPointer(p), inst);
  }
  std::string text(ff::Mixed m) {
    return m.pointerValue ? std::string(static_cast<const char*>(m.pointerValue)) : std::string("(null)");
  }
  void* instantiate(std::uint32_t w = 32, std::uint32_t h = 16) {
    ff::Viewport vp{0, 0, w, h};
    ff::Mixed m = callP(ff::kInstantiateGL, &vp);
    return m.uintValue == ff::kFail && (reinterpret_cast<std::uintptr_t>(m.pointerValue) >> 32) == 0 ? nullptr
                                                                                                    : m.pointerValue;
  }

  void* handle_ = nullptr;
  ff::PlugMain pm_ = nullptr;
};

// Codes that need no instance, answered from the descriptor and the prototype.
TEST_F(PlugMainCodes, InformationCodesAnswerFromThePrototype) {
  auto* info = static_cast<const ff::PluginInfoRecord*>(call(ff::kGetInfo, 0).pointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::memcmp(info->uniqueId, "TF01", 4), 0);
  EXPECT_EQ(std::memcmp(info->name, "Table Fixture Pl", 16), 0);  // sixteen characters, no terminator
  EXPECT_EQ(call(ff::kInitialiseV2, 0).uintValue, ff::kSuccess);
  EXPECT_EQ(call(ff::kGetNumParameters, 0).uintValue, 96u);  // a table of 100 rows declares 96

  struct CodeRow {
    std::uint32_t code;
    std::uint32_t arg;
    std::uint32_t want;
    const char* what;
  };
  const CodeRow rows[] = {
      {ff::kGetParameterType, 0, 10, "standard"},
      {ff::kGetParameterType, 2, 11, "option"},
      {ff::kGetParameterType, 3, 1, "event"},
      {ff::kGetParameterType, 4, 0, "boolean"},
      {ff::kGetParameterType, 5, 100, "text"},
      {ff::kGetParameterType, 7, 5, "x position"},
      {ff::kGetParameterType, 96, ff::kFail, "beyond the cap"},
      {ff::kGetNumElements, 2, 3, "one element per option"},
      {ff::kGetNumElements, 0, 1, "one unnamed element"},
      {ff::kGetNumElements, 4, 0, "switches have none"},
      {ff::kGetNumElements, 1000, ff::kFail, "unknown parameter"},
      {ff::kGetParameterUsage, 0, 0, "usage"},
      {ff::kGetParameterUsage, 1000, ff::kFail, "unknown usage"},
      {ff::kGetParameterVisibility, 0, 1, "visible"},
      {ff::kGetParameterVisibility, 1000, ff::kFail, "unknown visibility"},
      {ff::kGetNumFileExtensions, 0, 0, "no extensions"},
      {ff::kGetNumFileExtensions, 1000, 0, "unknown: zero extensions"},
      {ff::kGetNumElementSeparators, 1000, 0, "unknown: zero separators"},
      {ff::kGetPluginCaps, ff::kCapSetTime, 1, "time supported"},
      {ff::kGetPluginCaps, ff::kCapMinInputs, 1, "one input"},
      {ff::kGetPluginCaps, ff::kCapMaxInputs, 1, "one input at most"},
      {ff::kGetPluginCaps, ff::kCapTopLeftTextureOrientation, 0, "no top-left orientation"},
      {ff::kGetPluginCaps, 99, 0, "unknown capability"},
      {ff::kGetParameterDefault, 1000, ff::kFail, "unknown default"},
      {ff::kEnablePluginCap, ff::kCapTopLeftTextureOrientation, ff::kFail, "enable capability"},
      {1, 0, ff::kFail, "code 1"},
      {3, 0, ff::kFail, "code 3"},
      {11, 0, ff::kFail, "code 11"},
      {12, 0, ff::kFail, "code 12"},
      {14, 0, ff::kFail, "code 14"},
      {24, 0, ff::kFail, "code 24"},
      {30, 0, ff::kFail, "code 30"},
      {52, 0, ff::kFail, "code 52"},
      {0xFFFFFFFFu, 0, ff::kFail, "the last code"},
  };
  for (const CodeRow& r : rows) EXPECT_EQ(call(r.code, r.arg).uintValue, r.want) << r.what;

  // Codes that need an instance fail without one.
  for (std::uint32_t code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 21u, 22u, 23u, 37u, 38u, 39u, 40u, 46u, 51u})
    EXPECT_EQ(call(code, 0).uintValue, ff::kFail) << "code " << code;

  EXPECT_EQ(text(call(ff::kGetParameterName, 0)), "Angle");
  EXPECT_EQ(text(call(ff::kGetParameterName, 7)), "Centre X");
  EXPECT_EQ(call(ff::kGetParameterName, 96).pointerValue, nullptr);
  EXPECT_EQ(call(ff::kGetShortName, 0).pointerValue, nullptr);

  // Ranged defaults in their own units, an unranged standard default clamped, a reversed range.
  EXPECT_FLOAT_EQ(ff::toFloat(call(ff::kGetParameterDefault, 0)), 45.f);
  EXPECT_FLOAT_EQ(ff::toFloat(call(ff::kGetParameterDefault, 1)), 1.f);
  EXPECT_FLOAT_EQ(ff::toFloat(call(ff::kGetParameterDefault, 2)), 1.f);
  EXPECT_FLOAT_EQ(ff::toFloat(call(ff::kGetParameterDefault, 4)), 1.f);
  EXPECT_FLOAT_EQ(ff::toFloat(call(ff::kGetParameterDefault, 6)), 2.f);
  EXPECT_EQ(text(call(ff::kGetParameterDefault, 5)), "hello");

  ff::RangeQuery range{0, 9, 9};
  EXPECT_EQ(callP(ff::kGetRange, &range).uintValue, ff::kSuccess);
  EXPECT_FLOAT_EQ(range.min, -180.f);
  EXPECT_FLOAT_EQ(range.max, 180.f);
  range = {1000, 9, 9};
  EXPECT_EQ(callP(ff::kGetRange, &range).uintValue, ff::kSuccess);
  EXPECT_FLOAT_EQ(range.min, 0.f);
  EXPECT_FLOAT_EQ(range.max, 1.f);
  EXPECT_EQ(callP(ff::kGetRange, nullptr).uintValue, ff::kFail);

  ff::ElementQuery element{2, 1};
  EXPECT_EQ(text(callP(ff::kGetElementName, &element)), "Two");
  EXPECT_FLOAT_EQ(ff::toFloat(callP(ff::kGetElementValue, &element)), 1.f);
  element = {2, 3};
  EXPECT_EQ(callP(ff::kGetElementName, &element).pointerValue, nullptr);
  EXPECT_EQ(callP(ff::kGetElementValue, &element).uintValue, ff::kFail);
  EXPECT_EQ(callP(ff::kGetElementName, nullptr).pointerValue, nullptr);
  element = {0, 0};
  EXPECT_EQ(callP(ff::kGetFileExtension, &element).pointerValue, nullptr);
  EXPECT_EQ(callP(ff::kGetElementSeparator, &element).uintValue, ff::kFail);

  char group[8] = {};
  ff::StringQuery q{0, group, 3};
  EXPECT_EQ(callP(ff::kGetParameterGroup, &q).uintValue, ff::kSuccess);
  EXPECT_EQ(std::string(group), "Sha");  // at most the given size, no terminator added
  q.maxToWrite = 0;
  EXPECT_EQ(callP(ff::kGetParameterGroup, &q).uintValue, ff::kFail);
  EXPECT_EQ(callP(ff::kGetParameterGroup, nullptr).uintValue, ff::kFail);

  ff::ThumbnailQuery thumb{7, 7, nullptr};
  EXPECT_EQ(callP(ff::kGetThumbnail, &thumb).uintValue, ff::kFail);
  EXPECT_EQ(thumb.width, 0u);
  EXPECT_EQ(thumb.height, 0u);
  EXPECT_EQ(callP(ff::kGetThumbnail, nullptr).uintValue, ff::kFail);

  // De-initialising drops the prototype; the next query makes a new one.
  EXPECT_EQ(call(ff::kDeinitialise, 0).uintValue, ff::kSuccess);
  EXPECT_EQ(call(ff::kGetNumParameters, 0).uintValue, 96u);
}

TEST_F(PlugMainCodes, InstanceCodesKeepValuesTextsAndEvents) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  gCodesLog.clear();
  auto setLog = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(handle_, "SetLogCallback"));
  ASSERT_NE(setLog, nullptr);
  setLog(codesLogSink);
  // A zero-height viewport still makes an instance (its aspect counts as 1).
  void* flat = instantiate(32, 0);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(call(ff::kDeinstantiateGL, 0, flat).uintValue, ff::kSuccess);
  void* inst = instantiate();
  ASSERT_NE(inst, nullptr);
  EXPECT_FALSE(gCodesLog.empty());
  EXPECT_EQ(gCodesLog.back(), "Created Table Fixture Plug plugin (native effect)");
  setLog(nullptr);

  // Defaults were pushed through the setters.
  EXPECT_FLOAT_EQ(ff::toFloat(call(ff::kGetParameter, 0, inst)), 45.f);
  EXPECT_EQ(text(call(ff::kGetParameter, 5, inst)), "hello");
  EXPECT_EQ(text(call(ff::kGetParameterDisplay, 0, inst)), "45.000000");

  ff::SetParameterRecord set{0, ff::fromFloat(123456789.f)};
  EXPECT_EQ(callP(ff::kSetParameter, &set, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(text(call(ff::kGetParameterDisplay, 0, inst)).size(), 15u);  // cut to fifteen characters
  set = {96, ff::fromFloat(1.f)};
  EXPECT_EQ(callP(ff::kSetParameter, &set, inst).uintValue, ff::kFail);
  // A text parameter takes the whole pointer.
  const char* words = "a longer text";
  set = {5, ff::fromPointer(words)};
  EXPECT_EQ(callP(ff::kSetParameter, &set, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(text(call(ff::kGetParameter, 5, inst)), words);
  EXPECT_EQ(text(call(ff::kGetParameterDisplay, 5, inst)), words);
  set = {5, ff::fromPointer(nullptr)};
  EXPECT_EQ(callP(ff::kSetParameter, &set, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(text(call(ff::kGetParameter, 5, inst)), "");
  EXPECT_EQ(callP(ff::kSetParameter, nullptr, inst).uintValue, ff::kFail);

  ff::SetElementValueRecord elem{2, 1, ff::fromFloat(7.f)};
  EXPECT_EQ(callP(ff::kSetElementValue, &elem, inst).uintValue, ff::kSuccess);
  ff::ElementQuery eq{2, 1};
  EXPECT_FLOAT_EQ(ff::toFloat(callP(ff::kGetElementValue, &eq, inst)), 7.f);
  EXPECT_FLOAT_EQ(ff::toFloat(callP(ff::kGetElementValue, &eq)), 1.f);  // the prototype keeps its own
  elem = {2, 3, ff::fromFloat(7.f)};
  EXPECT_EQ(callP(ff::kSetElementValue, &elem, inst).uintValue, ff::kFail);

  EXPECT_EQ(call(ff::kGetInputStatus, 0, inst).uintValue, 1u);
  EXPECT_EQ(call(ff::kGetInputStatus, 1, inst).uintValue, ff::kFail);
  const double t = 2.5;
  EXPECT_EQ(callP(ff::kSetTime, &t, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(callP(ff::kSetTime, nullptr, inst).uintValue, ff::kFail);
  const ff::BeatRecord beat{128.f, 0.25f};
  EXPECT_EQ(callP(ff::kSetBeatInfo, &beat, inst).uintValue, ff::kSuccess);
  const ff::HostInfoRecord hostInfo{"Tests", "1.0"};
  EXPECT_EQ(callP(ff::kSetHostInfo, &hostInfo, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(call(ff::kSetSampleRate, 48000, inst).uintValue, ff::kSuccess);
  ff::ParameterEvent events[4] = {};
  ff::ParameterEvents ev{4, events};
  EXPECT_EQ(callP(ff::kGetParameterEvents, &ev, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(ev.count, 0u);
  ev = {9, nullptr};
  EXPECT_EQ(callP(ff::kGetParameterEvents, &ev, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(ev.count, 0u);
  char name[8] = {};
  ff::StringQuery dn{0, name, 7};
  EXPECT_EQ(callP(ff::kGetParameterDisplayName, &dn, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(call(ff::kConnect, 0, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(call(ff::kDisconnect, 0, inst).uintValue, ff::kSuccess);
  ff::Viewport vp{0, 0, 64, 64};
  EXPECT_EQ(callP(ff::kResize, &vp, inst).uintValue, ff::kSuccess);

  // Processing without a record, without inputs, with a null input: FF_FAIL, nothing left in GL.
  EXPECT_EQ(callP(ff::kProcessOpenGL, nullptr, inst).uintValue, ff::kFail);
  ff::ProcessRecord none{0, nullptr, 0};
  EXPECT_EQ(callP(ff::kProcessOpenGL, &none, inst).uintValue, ff::kFail);
  ff::Texture* nullInput[1] = {nullptr};
  ff::ProcessRecord nullIn{1, nullInput, 0};
  EXPECT_EQ(callP(ff::kProcessOpenGL, &nullIn, inst).uintValue, ff::kFail);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_EQ(call(ff::kDeinstantiateGL, 0, inst).uintValue, ff::kSuccess);
  EXPECT_EQ(callP(ff::kInstantiateGL, nullptr).uintValue, ff::kFail);
}

}  // namespace
}  // namespace ovrak::test
