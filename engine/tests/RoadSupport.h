#pragma once
// What the end-to-end engine tests share: a real engine on the test context,
// an output slot that keeps what it is handed, and one-texel read-backs.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/FramePictures.h"

namespace ovrak::test {

// A texel in eight-bit steps (0..255); float so that references may fall between steps.
struct Rgba {
  float r, g, b, a;
};

// Test-only read-back of one texel of an RGBA texture; needs a current context.
Rgba texelOf(unsigned texture, int x, int y);
inline Rgba centreOf(unsigned texture, int w, int h) { return texelOf(texture, w / 2, h / 2); }
inline Rgba rgbaOf(const unsigned char* px) { return {float(px[0]), float(px[1]), float(px[2]), float(px[3])}; }
// Within two eight-bit steps on every channel.
bool near(Rgba got, Rgba want);
void expectNear(Rgba got, Rgba want, const std::string& what);
// Normal blend of opaque red at opacity o over opaque blue, in eight-bit steps.
Rgba redOverBlue(float o);

// A live output slot that keeps what it was last handed; engine thread.
class KeepingOutput final : public engine::OutputWindow {
 public:
  bool live() const override { return isLive; }
  engine::OutputPublishResult publish(unsigned texture, int width, int height, void* sync) override {
    last = {texture, width, height};
    fence = sync;
    ++publishes;
    return {1, 0};
  }
  engine::OutputStatus status() const override { return {}; }
  void releaseSinks() override {}

  bool isLive = true;
  engine::SizedPicture last;
  void* fence = nullptr;
  int publishes = 0;
};

// The real engine on the test context with plug-ins the test names and makes;
// the test's thread is the engine thread. Call makeEngine after the GL check,
// wire what the test needs, then startEngine; finishEngine in TearDown.
struct RoadEngine {
  using PluginMaker = std::function<std::unique_ptr<engine::GeneratorHost>(const PluginInfo&)>;

  // Names a plug-in in the resolver's catalogue as "/plugins/<name>".
  void addPlugin(const std::string& name, int type = 0);
  void makeEngine(PluginMaker maker);
  bool startEngine();
  // Stops the engine (if made) and gives back the host makers it replaced.
  void finishEngine();
  void stepEngine(double now, float* row);

  engine::HostMakers saved;
  FakeResolver resolver;
  TestContextWindow window;
  ProfileHistory history{0, "engine", false};
  std::unique_ptr<engine::Engine> engine;
  std::array<engine::OutputWindow*, 8> outputSlots{};
};

}  // namespace ovrak::test
