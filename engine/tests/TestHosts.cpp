#include "TestHosts.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>

namespace ovrak::test {

bool TestHost::setParameter(int index, float value) {
  if (index < 0 || index >= int(params.size())) return false;
  ParameterInfo& p = params[std::size_t(index)];
  if (p.type == 14 || p.type == 100) return false;
  p.value = value;
  return true;
}

bool TestHost::setText(int index, const std::string& text) {
  if (index < 0 || index >= int(params.size())) return false;
  ParameterInfo& p = params[std::size_t(index)];
  if (p.type != 14 && p.type != 100) return false;
  p.text = text;
  return true;
}

SolidHost::~SolidHost() {
  if (texture_) glDeleteTextures(1, &texture_);
}

void SolidHost::unload() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  TestHost::unload();
}

bool SolidHost::render(std::span<const unsigned>, unsigned& out) {
  if (!loaded) return false;
  const int w = width > 0 ? width : 16;
  const int h = height > 0 ? height : 16;
  if (texture_ == 0 || uploaded_ != colour || uploadedWidth_ != w || uploadedHeight_ != h) {
    if (texture_ == 0) glGenTextures(1, &texture_);
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = std::uint8_t(std::lround(std::fmin(std::fmax(colour[i % 4], 0.f), 1.f) * 255.f));
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    uploaded_ = colour;
    uploadedWidth_ = w;
    uploadedHeight_ = h;
  }
  ++renders;
  out = texture_;
  return true;
}

}  // namespace ovrak::test
