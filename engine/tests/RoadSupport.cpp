#include "RoadSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

namespace ovrak::test {

Rgba texelOf(unsigned texture, int x, int y) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  unsigned char px[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return rgbaOf(px);
}

bool near(Rgba got, Rgba want) {
  return std::abs(got.r - want.r) <= 2.f && std::abs(got.g - want.g) <= 2.f && std::abs(got.b - want.b) <= 2.f &&
         std::abs(got.a - want.a) <= 2.f;
}

void expectNear(Rgba got, Rgba want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 2.f) << what;
  EXPECT_NEAR(got.g, want.g, 2.f) << what;
  EXPECT_NEAR(got.b, want.b, 2.f) << what;
  EXPECT_NEAR(got.a, want.a, 2.f) << what;
}

Rgba redOverBlue(float o) { return {std::round(255.f * o), 0.f, std::round(255.f * (1.f - o)), 255.f}; }

void RoadEngine::addPlugin(const std::string& name, int type) {
  auto info = std::make_shared<PluginInfo>();
  info->path = "/plugins/" + name;
  info->fileName = name;
  info->type = type;
  resolver.plugins.push_back(info);
}

void RoadEngine::makeEngine(PluginMaker maker) {
  saved = engine::hostMakers();
  engine::hostMakers().plugin = std::move(maker);
  engine = std::make_unique<engine::Engine>(resolver);
  engine->setContextWindow(&window);
}

bool RoadEngine::startEngine() {
  engine->start(history);
  return engine->ready();
}

void RoadEngine::finishEngine() {
  if (!engine) return;
  engine->finish();
  makeContextCurrent();
  engine::hostMakers() = saved;
}

void RoadEngine::stepEngine(double now, float* row) {
  StepContext ctx;
  ctx.now = now;
  ctx.row = row;
  engine->step(ctx);
}

}  // namespace ovrak::test
