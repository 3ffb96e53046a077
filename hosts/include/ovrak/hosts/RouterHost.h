#pragma once
// The built-in router: feeds one picture of the running show (a deck, a
// deck's preview, a layer or an output) into a slot. "ovrak:router" plays it
// as a source; "ovrak:router-fx" blends it over its input as a layer would.
// Engine thread, with the engine's GL context current.
#include <string>
#include <vector>

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/Generators.h"

namespace ovrak::engine {
class RouteTaps;
}

namespace ovrak::hosts {

class RouterHost final : public engine::GeneratorHost {
 public:
  RouterHost(std::string id, engine::RouteTaps* taps);
  ~RouterHost() override;
  RouterHost(const RouterHost&) = delete;
  RouterHost& operator=(const RouterHost&) = delete;

  bool load(int width, int height) override;
  void unload() override;
  bool render(std::span<const unsigned> inputs, unsigned& out) override;
  bool isLoaded() const override { return framebuffer_ != 0; }
  bool isEffect() const override { return fx_; }
  const std::vector<ParameterInfo>& parameters() const override { return params_; }
  bool setParameter(int index, float value) override;
  bool setText(int index, const std::string& text) override;
  bool resize(int width, int height) override;
  std::string name() const override { return "Ovrak Router"; }
  std::string identifier() const override { return id_; }
  int pluginType() const override { return fx_ ? 0 : 1; }
  int minInputs() const override { return fx_ ? 1 : 0; }
  int maxInputs() const override { return fx_ ? 1 : 0; }
  int routeDraws() const override { return routeDraws_; }
  int routeState() const override { return routeState_; }

  const engine::RouteSource& source() const { return source_; }
  int fit() const { return fit_; }
  int blend() const { return blend_; }
  float opacity() const { return opacity_; }

 private:
  void releaseOutput();

  std::string id_;
  bool fx_ = false;
  engine::RouteTaps* taps_ = nullptr;
  std::vector<ParameterInfo> params_;
  engine::RouteSource source_;
  bool sourceValid_ = true;
  int fit_ = 2;
  int blend_ = 0;
  float opacity_ = 1.f;
  int routeState_ = 1;
  int routeDraws_ = 0;
  bool cleared_ = false;
  unsigned framebuffer_ = 0;
  unsigned texture_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ovrak::hosts
