// Every delivered plug-in library loaded into one process answers with its own
// identity and parameter table: the framework's statics stay inside each library.
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeliveredTable.h"
#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/ffgl/FfglAbi.h"

namespace ovrak::test {
namespace {

namespace ff = ovrak::ffgl;

TEST(DeliveredLibraries, AllLoadedTogetherEachAnswerTheirOwnIdentity) {
  std::vector<void*> handles;
  std::vector<ff::PlugMain> entries;
  for (const DeliveredRow& row : kDelivered) {
    const std::string path = deliveredPluginDir() + "/" + row.file;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << path << ": " << dlerror();
    handles.push_back(h);
    auto entry = reinterpret_cast<ff::PlugMain>(dlsym(h, "plugMain"));
    ASSERT_NE(entry, nullptr) << row.file;
    EXPECT_NE(dlsym(h, "SetLogCallback"), nullptr) << row.file;
    // Nothing of the framework leaks out of the library.
    EXPECT_EQ(dlsym(h, "_Z23currentPluginDescriptorv"), nullptr) << row.file;
    entries.push_back(entry);
  }
  // Asked only after every library is in: a shared static would answer as the first one.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DeliveredRow& row = kDelivered[i];
    SCOPED_TRACE(row.file);
    const ff::PlugMain pm = entries[i];
    auto* info = static_cast<const ff::PluginInfoRecord*>(pm(ff::kGetInfo, ff::fromUint(0), nullptr).pointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->uniqueId, 4), row.id);
    EXPECT_EQ(std::string(info->name, strnlen(info->name, 16)), row.name);
    EXPECT_EQ(info->type, row.source ? ff::kTypeSource : ff::kTypeEffect);
    EXPECT_EQ(info->apiMajorVersion, 2u);
    EXPECT_EQ(info->apiMinorVersion, 1u);
    auto* ext = static_cast<const ff::PluginExtendedInfoRecord*>(
        pm(ff::kGetExtendedInfo, ff::fromUint(0), nullptr).pointerValue);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->pluginMajorVersion, row.majorVersion);
    EXPECT_NE(std::string(ext->description).find(row.source ? "— Ovrak native source" : "— Ovrak native effect"),
              std::string::npos);
    EXPECT_EQ(pm(ff::kGetNumParameters, ff::fromUint(0), nullptr).uintValue, row.parameters);
    auto nameOf = [&](std::uint32_t i) {
      const char* n = static_cast<const char*>(pm(ff::kGetParameterName, ff::fromUint(i), nullptr).pointerValue);
      return std::string(n ? n : "(null)");
    };
    EXPECT_EQ(nameOf(0), row.firstParameter);
    EXPECT_EQ(nameOf(row.parameters - 1), row.lastParameter);
    const std::uint32_t inputs = row.source ? 0u : 1u;
    EXPECT_EQ(pm(ff::kGetPluginCaps, ff::fromUint(ff::kCapMinInputs), nullptr).uintValue, inputs);
    EXPECT_EQ(pm(ff::kGetPluginCaps, ff::fromUint(ff::kCapMaxInputs), nullptr).uintValue, inputs);
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i](ff::kDeinitialise, ff::fromUint(0), nullptr).uintValue, ff::kSuccess);
  for (void* h : handles) dlclose(h);
}

// An effect library that has drawn a frame leaves the process once closed, so a
// host can drop or replace it (glibc keeps a library that registered a
// thread_local's destructor on the calling thread). Sources may pin themselves on
// purpose: the text source's font scan runs on a detached thread.
TEST(DeliveredLibraries, EachEffectClosedAfterAFrameIsUnloaded) {
  OVRAK_REQUIRE_GL();
  constexpr int kW = 64, kH = 36;
  const unsigned input = makeSolidTexture(kW, kH, 200, 100, 50, 255);
  const unsigned target = makeSolidTexture(kW, kH, 0, 0, 0, 0);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  for (const DeliveredRow& row : kDelivered) {
    if (row.source) continue;
    SCOPED_TRACE(row.file);
    const std::string path = deliveredPluginDir() + "/" + row.file;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto pm = reinterpret_cast<ff::PlugMain>(dlsym(h, "plugMain"));
    ASSERT_NE(pm, nullptr);
    ff::Viewport vp{0, 0, kW, kH};
    void* inst = pm(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr).pointerValue;
    ASSERT_NE(inst, nullptr);
    ff::Texture tex{kW, kH, kW, kH, input};
    ff::Texture* inputs[1] = {&tex};
    ff::ProcessRecord rec{1, inputs, fbo};
    EXPECT_EQ(pm(ff::kProcessOpenGL, ff::fromPointer(&rec), inst).uintValue, ff::kSuccess);
    EXPECT_EQ(pm(ff::kDeinstantiateGL, ff::fromUint(0), inst).uintValue, ff::kSuccess);
    ASSERT_EQ(dlclose(h), 0);
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "still loaded after dlclose";
    if (still) dlclose(still);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  deleteTexture(target);
  deleteTexture(input);
}

}  // namespace
}  // namespace ovrak::test
