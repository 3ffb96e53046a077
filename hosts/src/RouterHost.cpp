#include "ovrak/hosts/RouterHost.h"

#include <cmath>
#include <iostream>
#include <memory>

#include "SourceTargets.h"
#include "ovrak/Keys.h"
#include "ovrak/engine/BlendMode.h"
#include "ovrak/engine/RouteTaps.h"

namespace ovrak::hosts {
namespace {

ParameterInfo routerParam(int index, const char* name, int type, float value, float max) {
  ParameterInfo p;
  p.index = index;
  p.name = name;
  p.key = keys::intern(p.name);
  p.label = p.name;
  p.type = type;
  p.value = value;
  p.defaultValue = value;
  p.min = 0.f;
  p.max = max;
  return p;
}

// Rounded half away from zero, then clamped.
int routerChoice(float value, int max) {
  const float r = std::round(value);
  return r < 0.f ? 0 : (r > float(max) ? max : int(r));
}

}  // namespace

RouterHost::RouterHost(std::string id, engine::RouteTaps* taps)
    : id_(std::move(id)), fx_(id_ == "ovrak:router-fx"), taps_(taps) {
  ParameterInfo source = routerParam(0, "Source", 100, 0.f, 1.f);
  source.text = "none";
  params_.push_back(std::move(source));
  ParameterInfo fit = routerParam(1, "Fit", 11, 2.f, 2.f);
  fit.options = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Fit", "Fill", "Stretch"});
  params_.push_back(std::move(fit));
  if (fx_) {
    ParameterInfo blend = routerParam(2, "Blend", 11, 0.f, float(engine::kLayerBlendModeCount - 1));
    auto names = std::make_shared<std::vector<std::string>>();
    for (int m = 0; m < engine::kLayerBlendModeCount; ++m) names->emplace_back(engine::layerBlendModeName(m));
    blend.options = std::move(names);
    params_.push_back(std::move(blend));
    params_.push_back(routerParam(3, "Opacity", 10, 1.f, 1.f));
  }
}

RouterHost::~RouterHost() { releaseOutput(); }

void RouterHost::releaseOutput() { deleteOutputTarget(framebuffer_, texture_); }

bool RouterHost::load(int width, int height) {
  releaseOutput();
  if (width < 1 || height < 1) return false;
  if (!makeOutputTarget(framebuffer_, texture_, width, height, "RouterHost: output framebuffer incomplete")) return false;
  width_ = width;
  height_ = height;
  engine::clearTarget(framebuffer_, width_, height_);
  cleared_ = true;
  return true;
}

bool RouterHost::resize(int width, int height) {
  if (framebuffer_ && width == width_ && height == height_) return true;
  return load(width, height);
}

void RouterHost::unload() {
  releaseOutput();
  width_ = height_ = 0;
  cleared_ = false;
}

bool RouterHost::setText(int index, const std::string& text) {
  if (index != 0) return false;
  source_ = engine::parseRouteSource(text);
  sourceValid_ = engine::isValidRouteSource(text);
  params_[0].text = text;
  return true;
}

bool RouterHost::setParameter(int index, float value) {
  if (std::isnan(value)) value = 0.f;
  if (index == 1) {
    fit_ = routerChoice(value, 2);
    params_[1].value = float(fit_);
    return true;
  }
  if (fx_ && index == 2) {
    blend_ = routerChoice(value, engine::kLayerBlendModeCount - 1);
    params_[2].value = float(blend_);
    return true;
  }
  if (fx_ && index == 3) {
    opacity_ = value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
    params_[3].value = opacity_;
    return true;
  }
  return false;
}

bool RouterHost::render(std::span<const unsigned> inputs, unsigned& out) {
  routeDraws_ = 0;
  if (!framebuffer_) return false;
  const unsigned input = fx_ && !inputs.empty() ? inputs.front() : 0u;
  engine::RouteTapResult found;
  if (!sourceValid_) {
    routeState_ = 4;
  } else if (taps_) {
    if (source_.kind == 0) {
      routeState_ = 1;
    } else {
      found = taps_->lookup(source_);
      routeState_ = found.state;
    }
  } else {
    routeState_ = source_.kind == 0 ? 1 : 2;
  }
  if (input != 0 && taps_) {
    taps_->drawBlended(framebuffer_, width_, height_, input, found, fit_, blend_, opacity_);
    routeDraws_ = 1;
    cleared_ = false;
  } else if (routeState_ != 0 || !taps_) {
    if (!cleared_) engine::clearTarget(framebuffer_, width_, height_);
    cleared_ = true;
  } else {
    taps_->drawFitted(framebuffer_, width_, height_, found, fit_);
    routeDraws_ = 1;
    cleared_ = false;
  }
  out = texture_;
  return true;
}

}  // namespace ovrak::hosts
