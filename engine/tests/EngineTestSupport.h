#pragma once
// Stand-ins the engine tests give the engine: a resolver, hosts that record
// what they are fed, and context windows.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/engine/Generators.h"
#include "TestHosts.h"

namespace ovrak::test {

// Catalogues as plain lists the test fills; lookups match the file name.
class FakeResolver final : public GeneratorResolver {
 public:
  template <class R>
  static std::shared_ptr<const R> findIn(const std::vector<std::shared_ptr<const R>>& list, const std::string& name) {
    for (const auto& r : list)
      if (r && r->fileName == name) return r;
    return nullptr;
  }
  std::shared_ptr<const PluginInfo> findPlugin(const std::string& name) const override { return findIn(plugins, name); }
  std::shared_ptr<const ToxInfo> findComponent(const std::string& name) const override {
    return findIn(componentList, name);
  }
  bool hasComponents() const override { return components; }
  std::shared_ptr<const IsfInfo> findShader(const std::string& name) const override { return findIn(shaders, name); }
  std::shared_ptr<const IsfInfo> shaderState() const override { return workbenchShader; }
  std::shared_ptr<const ClipEntry> findClip(const std::string& path) override {
    for (const auto& c : clips)
      if (c && c->path == path) return c;
    return nullptr;
  }
  std::vector<std::shared_ptr<const IsfInfo>> takeShaderChanges() override {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::shared_ptr<const IsfInfo>> out;
    out.swap(changes);
    return out;
  }
  void addChange(const std::string& path) {
    auto info = std::make_shared<IsfInfo>();
    info->path = path;
    info->stem = path;
    std::lock_guard<std::mutex> lock(mutex);
    changes.push_back(std::move(info));
  }

  bool components = false;
  std::vector<std::shared_ptr<const PluginInfo>> plugins;
  std::vector<std::shared_ptr<const ToxInfo>> componentList;
  std::vector<std::shared_ptr<const IsfInfo>> shaders;
  std::vector<std::shared_ptr<const ClipEntry>> clips;
  std::shared_ptr<const IsfInfo> workbenchShader;  // what the workbench publishes
  std::mutex mutex;
  std::vector<std::shared_ptr<const IsfInfo>> changes;
};

// A loaded host that records the clocks it is fed; read from any thread.
class RecordingHost final : public TestHost {
 public:
  explicit RecordingHost(bool unscaled = false) : unscaled_(unscaled) {
    hostName = "Recorder";
    hostId = "RCRD";
    ParameterInfo p;
    p.name = "speed";
    params.push_back(p);
  }
  bool usesUnscaledClock() const override { return unscaled_; }
  void setTime(double t) override {
    time = t;
    times.fetch_add(1);
  }
  void setBeatInfo(float b, float, double) override { bpm = b; }
  void pollParameterEvents() override { polls.fetch_add(1); }
  void resetMissedFrames() override { resets.fetch_add(1); }
  int pluginType() const override { return 0; }
  int minInputs() const override { return 1; }
  int maxInputs() const override { return 2; }

  std::atomic<double> time{-1.0};
  std::atomic<int> times{0};
  std::atomic<float> bpm{0.f};
  std::atomic<int> polls{0};
  std::atomic<int> resets{0};

 private:
  bool unscaled_;
};

// The test process's one context, handed to whichever thread asks.
class TestContextWindow final : public engine::GlContextWindow {
 public:
  bool makeCurrent() override { return makeContextCurrent(); }
  void release() override { releaseContext(); }
};

// A window whose context can never be made current.
class DeadContextWindow final : public engine::GlContextWindow {
 public:
  bool makeCurrent() override { return false; }
  void release() override {}
};

}  // namespace ovrak::test
