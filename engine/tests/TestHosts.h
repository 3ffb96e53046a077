#pragma once
// Hosts the engine tests play: a plain one that records what it is told,
// and one that renders a solid colour.
#include <array>
#include <string>
#include <vector>

#include "ovrak/engine/Generators.h"

namespace ovrak::test {

// Loaded when made unless told otherwise; counts loads and unloads and keeps
// the values it is set. Engine thread (tests drive it from one thread).
class TestHost : public engine::GeneratorHost {
 public:
  explicit TestHost(bool loadedAtStart = true) : loaded(loadedAtStart) {}

  bool load(int w, int h) override {
    ++loads;
    width = w;
    height = h;
    loaded = !failLoad;
    return loaded;
  }
  void unload() override {
    if (loaded) ++unloads;
    loaded = false;
  }
  bool isLoaded() const override { return loaded; }
  bool isEffect() const override { return effect; }
  int pluginType() const override { return effect ? 0 : 1; }
  const std::vector<ParameterInfo>& parameters() const override { return params; }
  bool setParameter(int index, float value) override;
  bool setText(int index, const std::string& text) override;
  bool resize(int w, int h) override {
    resizes.push_back({w, h});
    if (!loaded) return false;
    width = w;
    height = h;
    return true;
  }
  std::string name() const override { return hostName; }
  std::string identifier() const override { return hostId; }

  bool loaded = true;
  bool failLoad = false;
  bool effect = false;
  int loads = 0;
  int unloads = 0;
  int width = 0;
  int height = 0;
  std::string hostName = "Test";
  std::string hostId = "TEST";
  std::vector<ParameterInfo> params;
  std::vector<std::array<int, 2>> resizes;
};

// Renders a w x h texture of one premultiplied RGBA colour (0..1); needs a
// current GL context. Its texture is deleted when it unloads.
class SolidHost : public TestHost {
 public:
  explicit SolidHost(std::array<float, 4> rgba, int w = 16, int h = 16) : colour(rgba) {
    width = w;
    height = h;
  }
  ~SolidHost() override;
  bool render(std::span<const unsigned> inputs, unsigned& out) override;
  void unload() override;

  std::array<float, 4> colour;
  int renders = 0;

 private:
  unsigned texture_ = 0;
  std::array<float, 4> uploaded_{-1.f, -1.f, -1.f, -1.f};
  int uploadedWidth_ = 0, uploadedHeight_ = 0;
};

// An effect that renders `expression` (GLSL over `vec4 c`, its input's
// texel) into its own w x h texture; needs a current GL context. Its GL
// objects go when it unloads.
class FilterHost : public TestHost {
 public:
  FilterHost(std::string expression, int w, int h);
  ~FilterHost() override;
  bool render(std::span<const unsigned> inputs, unsigned& out) override;
  void unload() override;

  std::string expression;
  int renders = 0;
  unsigned lastInput = 0;

 private:
  void release();
  unsigned program_ = 0, vertexArray_ = 0, framebuffer_ = 0, texture_ = 0;
};

}  // namespace ovrak::test
