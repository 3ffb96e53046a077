// The test picture an effect is previewed over: soft shapes, stripes, a
// checkerboard and a grey ramp, so that most effects show what they do.
// Drawn on the CPU in a 320 x 240 design space with edges smoothed over one
// pixel's footprint, so every size looks alike.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ovrak/engine/ImageTextures.h"
#include "ovrak/engine/LibraryPreview.h"

namespace ovrak::engine {
namespace {

using TpColour = std::array<double, 3>;

double tpClamp(double v) { return std::clamp(v, 0.0, 1.0); }

TpColour tpRgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

TpColour tpMix(const TpColour& a, const TpColour& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

TpColour tpPixel(double x, double y, double f) {
  const auto edge = [f](double d) { return tpClamp(0.5 - d / f); };
  const double root2 = std::sqrt(2.0);
  // Background gradient.
  const double a = tpClamp(x / 320.0 * 0.55 + y / 240.0 * 0.45);
  TpColour c = a < 0.5 ? tpMix(tpRgb(25, 26, 58), tpRgb(106, 47, 90), a / 0.5)
                       : tpMix(tpRgb(106, 47, 90), tpRgb(200, 100, 60), (a - 0.5) / 0.5);
  // Ring.
  const double r = std::hypot(x - 160.0, y - 120.0);
  const double w = tpClamp((std::abs(r - 96.0) - 2.0) * 0.25);
  c = tpMix(c, tpRgb(245, 210, 122), 0.55 * (1.0 - w * w * (3.0 - 2.0 * w)));
  // Striped band.
  const double band = edge(std::abs(x - y - 230.0) / root2 - 22.0);
  if (band > 0.0) {
    const double s = (x + y) / 12.0 - std::floor((x + y) / 12.0);
    const double stripe = tpClamp(0.5 - ((std::abs(s - 0.5) * 2.0 - 0.5) * 0.5 * 12.0 / root2) / f);
    c = tpMix(c, tpMix(tpRgb(35, 65, 122), tpRgb(242, 235, 217), stripe), band);
  }
  // Disc.
  c = tpMix(c, tpRgb(43, 181, 168), edge(std::hypot(x - 118.0, y - 104.0) - 52.0));
  // Rounded square, turned.
  {
    const double turn = 0.31415927, cs = std::cos(turn), sn = std::sin(turn);
    const double dx = x - 180.0, dy = y - 124.0;
    const double u = dx * cs + dy * sn, v = dy * cs - dx * sn;
    const double qx = std::abs(v) - 32.0, qy = std::abs(u) - 32.0;
    const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 12.0;
    c = tpMix(c, tpRgb(224, 69, 123), 0.85 * edge(d));
  }
  // Small disc.
  c = tpMix(c, tpRgb(198, 222, 78), edge(std::hypot(x - 52.0, y - 50.0) - 17.0));
  // Vignette.
  const double n = std::hypot((x - 160.0) / 160.0, (y - 120.0) / 120.0) / root2;
  const double vg = tpClamp((n - 0.45) / 0.55);
  const double dim = 1.0 - 0.35 * vg * vg * (3.0 - 2.0 * vg);
  c = {c[0] * dim, c[1] * dim, c[2] * dim};
  // Checkerboard and grey ramp replace the colour.
  if (x >= 12.0 && x < 60.0 && y >= 176.0 && y < 224.0) {
    const int cell = int(std::floor((x - 12.0) / 6.0)) + int(std::floor((y - 176.0) / 6.0));
    c = cell % 2 == 0 ? tpRgb(20, 20, 20) : tpRgb(235, 235, 235);
  }
  if (x >= 76.0 && x < 308.0 && y >= 204.0 && y < 224.0) {
    const double grey = tpClamp((x - 76.0) / 232.0);
    c = {grey, grey, grey};
  }
  return c;
}

}  // namespace

std::vector<std::uint8_t> testPicturePixels(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
  const double f = std::max(320.0 / width, 240.0 / height);
  for (int row = 0; row < height; ++row) {
    const double y = (row + 0.5) * 240.0 / height;
    for (int col = 0; col < width; ++col) {
      const TpColour c = tpPixel((col + 0.5) * 320.0 / width, y, f);
      std::uint8_t* px = &rgba[(std::size_t(row) * std::size_t(width) + std::size_t(col)) * 4];
      for (int i = 0; i < 3; ++i) px[i] = std::uint8_t(std::lround(255.0 * tpClamp(c[std::size_t(i)])));
      px[3] = 255;
    }
  }
  return rgba;
}

unsigned makeTestPicture(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  const std::vector<std::uint8_t> top = testPicturePixels(width, height);
  // GL's rows run bottom up: the design's top row goes last.
  std::vector<std::uint8_t> rows(top.size());
  const std::size_t stride = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(&top[std::size_t(height - 1 - y) * stride], stride, &rows[std::size_t(y) * stride]);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  setTextureParams();
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace ovrak::engine
