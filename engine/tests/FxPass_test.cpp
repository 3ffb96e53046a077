#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "PassTestSupport.h"

namespace ovrak::engine {
namespace {

using namespace passtest;

constexpr double kTau = 6.28318530717958647692;
const double kLuma[3] = {0.2126, 0.7152, 0.0722};

struct V2 {
  double x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
V2 mixv(V2 a, V2 b, double t) { return a + (b - a) * t; }
double mixd(double a, double b, double t) { return a + (b - a) * t; }
double luma(const Px& c) { return kLuma[0] * c[0] + kLuma[1] * c[1] + kLuma[2] * c[2]; }

// A picture as the GPU samples it with linear filtering and edge clamping.
struct Image {
  const Picture* px = nullptr;
  int w = 0, h = 0;
  Px texelAt(int x, int y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return texel(*px, y * w + x);
  }
  Px sample(V2 uv) const {
    if (!px) return {0, 0, 0, 0};
    const double fx = uv.x * w - 0.5, fy = uv.y * h - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    Px out{};
    for (int c = 0; c < 4; ++c)
      out[c] = mixd(mixd(texelAt(x0, y0)[c], texelAt(x0 + 1, y0)[c], tx),
                    mixd(texelAt(x0, y0 + 1)[c], texelAt(x0 + 1, y0 + 1)[c], tx), ty);
    return out;
  }
};

// The one-pass program on the CPU, after the pass has decoded the rack.
// `nudge` shifts the argument of every floor and step, to accept either side of
// a discontinuity that float rounding on the GPU may land on.
struct FxModel {
  Image content, mask, history;
  std::array<int, 4> effect{};
  std::array<double, 4> amount{}, character{0.5, 0.5, 0.5, 0.5};
  double feedbackAmount = 0, feedbackZoom = 1, time = 0;
  bool premul = false;
  bool hasMask = false;
  double maskOpacity = 1;
  AutoMask autoMask;
  double hueRadians = 0, saturation = 1, opacity = 1;
  double nudge = 0;
  int sa = -1, sb = -1;

  double w() const { return content.w; }
  double h() const { return content.h; }
  bool live(int i) const { return effect[i] != 0 && amount[i] > 0; }
  double stepf(double edge, double x) const { return x + nudge < edge ? 0.0 : 1.0; }
  double floorf(double x) const { return std::floor(x + nudge); }

  Px unpremul(Px c) const {
    if (!premul) return c;
    const double a = std::max(c[3], 1e-6);
    return {c[0] / a, c[1] / a, c[2] / a, c[3]};
  }
  Px repremul(Px c) const {
    if (!premul) return c;
    const double a = std::clamp(c[3], 0.0, 1.0);
    return {c[0] * a, c[1] * a, c[2] * a, a};
  }
  static double hash(double x) {
    const float v = std::sin(float(x) * 127.1f) * 43758.5453123f;
    return v - std::floor(v);
  }
  static double noise1(double t) {
    const double i = std::floor(t);
    double f = t - i;
    f = f * f * (3 - 2 * f);
    return mixd(hash(i), hash(i + 1), f) * 2 - 1;
  }
  V2 uvMap(int e, double A, double C, V2 uv) const {
    switch (e) {
      case 1: {
        const V2 d = uv - V2{0.5, 0.5};
        const double N = 2 + std::floor(14 * C + 0.5);
        const double seg = kTau / N;
        double a = std::fmod(std::atan2(d.y, d.x), seg);
        if (a < 0) a += seg;
        a = std::min(a, seg - a);
        const double r = std::hypot(d.x, d.y);
        return mixv(uv, V2{0.5 + r * std::cos(a), 0.5 + r * std::sin(a)}, A);
      }
      case 2: {
        V2 m = uv;
        if (C < 0.33333)
          m.x = 0.5 - std::abs(uv.x - 0.5);
        else if (C < 0.66667)
          m.y = 0.5 - std::abs(uv.y - 0.5);
        else
          m = {0.5 - std::abs(uv.x - 0.5), 0.5 - std::abs(uv.y - 0.5)};
        return mixv(uv, m, A);
      }
      case 3: {
        const double F = mixd(1, 12, C);
        return uv + V2{std::sin(kTau * F * uv.y + time), std::sin(kTau * F * uv.x + 1.7 * time)} * (A * 0.05);
      }
      case 4: {
        const double px = mixd(1, 64, A * A);
        const double ar = std::sqrt(std::exp2(mixd(-2, 2, C)));
        const V2 cell{px * ar, px / ar};
        return {(floorf(uv.x * w() / cell.x) + 0.5) * cell.x / w(), (floorf(uv.y * h() / cell.y) + 0.5) * cell.y / h()};
      }
      case 5: {
        const double t = time * 30;
        const double z = 1 + 0.1 * A * (1 - C) * noise1(t);
        const V2 off = V2{noise1(t + 11.3), noise1(t + 27.9)} * (A * 0.05 * C);
        return (uv - V2{0.5, 0.5}) * (1 / z) + V2{0.5, 0.5} + off;
      }
      default:
        return uv;
    }
  }
  V2 composeSpace(V2 uv) const {
    for (int i = 0; i < 4; ++i)
      if (live(i)) uv = uvMap(effect[i], amount[i], character[i], uv);
    return uv;
  }
  void pointwise(int e, double A, double C, Px& c) const {
    for (int k = 0; k < 3; ++k) {
      if (e == 7) {
        const double L = 2 + std::floor(14 * C + 0.5);
        c[k] = mixd(c[k], floorf(c[k] * L) / L, A);
      } else if (e == 8) {
        c[k] = mixd(c[k], mixd(c[k], 1 - c[k], stepf(C, c[k])), A);
      }
    }
    if (e == 9) {
      const double v = stepf(mixd(0.05, 0.95, C), luma(c));
      for (int k = 0; k < 3; ++k) c[k] = mixd(c[k], v, A);
    }
  }
  void pointwiseRange(Px& c, int after, int before) const {
    for (int i = 0; i < 4; ++i)
      if (i > after && i < before && live(i)) pointwise(effect[i], amount[i], character[i], c);
  }
  Px masking(Px c, V2 p) const {
    if (autoMask.on) {
      const double lo = autoMask.threshold - autoMask.softness;
      const double hi = std::max(lo + 1e-4, double(autoMask.threshold) + autoMask.softness);
      const double t = std::clamp((luma(c) + nudge - lo) / (hi - lo), 0.0, 1.0);
      c[3] *= t * t * (3 - 2 * t);
    }
    if (hasMask) {
      const Px m = mask.sample(p);
      c[3] *= mixd(1.0, luma(m) * m[3], maskOpacity);
    }
    return c;
  }
  Px tap(int level, V2 uv) const {
    if (level == 0 || sa < 0) {
      const V2 p = composeSpace(uv);
      Px c = masking(unpremul(content.sample(p)), p);
      pointwiseRange(c, -1, sa < 0 ? 4 : sa);
      return c;
    }
    Px c = sampling(sa, 0, uv);
    pointwiseRange(c, sa, sb < 0 ? 4 : sb);
    return c;
  }
  Px sampling(int s, int level, V2 uv) const {
    const double A = amount[s], C = character[s];
    if (effect[s] == 6) {
      const V2 px{1 / w(), 1 / h()};
      const Px centre = tap(level, uv);
      Px tint = centre;
      double l[9];
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const int k = (j + 1) * 3 + (i + 1);
          const Px t = k == 4 ? centre : tap(level, uv + V2{i * px.x, j * px.y});
          l[k] = luma(t);
          for (int c = 0; c < 3; ++c) tint[c] = std::max(tint[c], t[c]);
        }
      const double gx = l[0] + 2 * l[3] + l[6] - l[2] - 2 * l[5] - l[8];
      const double gy = l[0] + 2 * l[1] + l[2] - l[6] - 2 * l[7] - l[8];
      const double e = std::clamp(mixd(1, 8, C) * std::hypot(gx, gy), 0.0, 1.0);
      return {mixd(centre[0], tint[0] * e, A), mixd(centre[1], tint[1] * e, A), mixd(centre[2], tint[2] * e, A),
              centre[3]};
    }
    const V2 d = V2{std::cos(kTau * C), std::sin(kTau * C) * w() / h()} * (A * 0.02);
    const Px centre = tap(level, uv);
    return {tap(level, uv + d)[0], centre[1], tap(level, uv - d)[2], centre[3]};
  }
  // Final picture (premultiplied) and the rack's own picture.
  std::pair<Px, Px> shade(V2 uv) {
    sa = sb = -1;
    for (int i = 0; i < 4; ++i)
      if (live(i) && (effect[i] == 6 || effect[i] == 10)) {
        if (sa < 0)
          sa = i;
        else if (sb < 0)
          sb = i;
      }
    Px col;
    if (sb < 0) {
      col = tap(1, uv);
    } else {
      col = sampling(sb, 1, uv);
      pointwiseRange(col, sb, 4);
    }
    if (feedbackAmount > 0) {
      const Px hst = unpremul(history.sample((uv - V2{0.5, 0.5}) * (1 / feedbackZoom) + V2{0.5, 0.5}));
      for (int c = 0; c < 4; ++c) col[c] += feedbackAmount * hst[c];
    }
    const Px rack = repremul(col);
    for (double& v : col) v = std::clamp(v, 0.0, 1.0);
    double r = col[0], g = col[1], b = col[2];
    if (hueRadians != 0) {
      const double k = 0.57735, cs = std::cos(hueRadians), sn = std::sin(hueRadians);
      const double kd = k * k * (r + g + b) * (1 - cs);  // k dot(k, rgb) (1 - cos)
      const double nr = r * cs + k * (b - g) * sn + kd;  // cross((k,k,k), rgb) = k (b - g, r - b, g - r)
      const double ng = g * cs + k * (r - b) * sn + kd;
      const double nb = b * cs + k * (g - r) * sn + kd;
      r = std::clamp(nr, 0.0, 1.0), g = std::clamp(ng, 0.0, 1.0), b = std::clamp(nb, 0.0, 1.0);
    }
    if (saturation != 1) {
      const double y = kLuma[0] * r + kLuma[1] * g + kLuma[2] * b;
      r = std::clamp(mixd(y, r, saturation), 0.0, 1.0);
      g = std::clamp(mixd(y, g, saturation), 0.0, 1.0);
      b = std::clamp(mixd(y, b, saturation), 0.0, 1.0);
    }
    const double a = col[3] * opacity;
    return {Px{r * a, g * a, b * a, a}, rack};
  }
};

// Worst per-pixel error of `got` (8-bit steps) against the model, the best of
// the nudged evaluations; `rack` compares the rack's own picture instead.
double worstError(FxModel model, const Picture& got, bool rack, std::string* where) {
  double worst = 0;
  for (int y = 0; y < model.content.h; ++y)
    for (int x = 0; x < model.content.w; ++x) {
      const V2 uv{(x + 0.5) / model.content.w, (y + 0.5) / model.content.h};
      const int i = y * model.content.w + x;
      std::array<double, 4> best{1e9, 1e9, 1e9, 1e9};
      for (double nudge : {0.0, -3e-3, 3e-3}) {
        model.nudge = nudge;
        const auto [out, own] = model.shade(uv);
        for (int c = 0; c < 4; ++c)
          best[c] = std::min(best[c], std::abs(got[std::size_t(i) * 4 + c] - stored((rack ? own : out)[c])));
      }
      for (int c = 0; c < 4; ++c) {
        if (best[c] > worst) {
          worst = best[c];
          if (where) *where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c);
        }
      }
    }
  return worst;
}

void makeLinear(unsigned tex) {
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// A smooth picture: space effects move sample points by fractions of a pixel,
// which on noise would amplify rounding into whole steps.
Picture smoothPicture(int w, int h, bool premultiplied) {
  Picture px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double a = 0.6 + 0.4 * std::sin(0.3 * x + 0.2 * y);
      const double c[3] = {0.5 + 0.5 * std::sin(0.35 * x), 0.5 + 0.5 * std::cos(0.25 * y + 0.1 * x),
                           double(x + y) / (w + h)};
      for (int k = 0; k < 3; ++k)
        px[std::size_t(y * w + x) * 4 + k] = std::uint8_t(std::lround((premultiplied ? c[k] * a : c[k]) * 255));
      px[std::size_t(y * w + x) * 4 + 3] = std::uint8_t(std::lround(a * 255));
    }
  return px;
}

class FxPassTest : public PassTest {
 protected:
  static constexpr int kFx = 16;  // FX frames are 16 x 12: enough room for the space effects
  static constexpr int kFy = 12;
  void SetUp() override {
    PassTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int deck = 0; deck < kDecks; ++deck) renderer->setDeckSize(deck, kFx, kFy);
  }
  unsigned linearTexture(const Picture& px) {
    const unsigned t = texture(px, kFx, kFy);
    makeLinear(t);
    return t;
  }
};

FxRackParams rack(std::array<int, 4> effect, std::array<float, 4> amount, std::array<float, 4> character,
                  float time = 0.f) {
  FxRackParams r;
  r.effect = effect;
  r.amount = amount;
  r.character = character;
  r.time = time;
  return r;
}

// Every built-in effect, their combinations, the colour stage, the opacity and
// the masking, on straight layers and on a premultiplied deck side, each pixel
// against the program's formulas on the CPU.
TEST_F(FxPassTest, RackColourStageAndOpacityMatchTheFormulasPerPixel) {
  const Picture noise = makePicture(kFx, kFy, 11, false);
  const Picture noisePremul = makePicture(kFx, kFy, 12, true);
  const Picture smooth = smoothPicture(kFx, kFy, false);
  const Picture smoothPremul = smoothPicture(kFx, kFy, true);
  const Picture maskPx = makePicture(kFx, kFy, 13, false);
  const float pixelate4 = std::sqrt(3.f / 63.f);  // 4-pixel cells
  struct Case {
    const char* what;
    const Picture* content;
    bool deck;  // premultiplied side pass instead of a straight layer
    FxRackParams rack;
    float hue = 0.f, saturation = 1.f, opacity = 1.f;
    bool masked = false;
    AutoMask autoMask{};
  };
  const Case cases[] = {
      {"empty rack", &noise, false, {}},
      {"posterize", &noise, false, rack({7, 0, 0, 0}, {1, 0, 0, 0}, {0.3f, 0.5f, 0.5f, 0.5f})},
      {"invert above 0.5 at 0.7", &noise, false, rack({8, 0, 0, 0}, {0.7f, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f})},
      {"threshold", &noise, false, rack({0, 9, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.4f, 0.5f, 0.5f})},
      {"ids 12 and -1 and amount 0 are no effect", &noise, false,
       rack({12, -1, 8, 0}, {1, 1, 0, 0}, {0.5f, 0.5f, 0.f, 0.5f})},
      {"kaleido", &smooth, false, rack({1, 0, 0, 0}, {1, 0, 0, 0}, {0.2f, 0.5f, 0.5f, 0.5f})},
      {"mirror x", &smooth, false, rack({2, 0, 0, 0}, {0.8f, 0, 0, 0}, {0.1f, 0.5f, 0.5f, 0.5f})},
      {"mirror y", &smooth, false, rack({2, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f})},
      {"mirror both", &smooth, false, rack({2, 0, 0, 0}, {1, 0, 0, 0}, {0.9f, 0.5f, 0.5f, 0.5f})},
      {"wave", &smooth, false, rack({3, 0, 0, 0}, {0.6f, 0, 0, 0}, {0.3f, 0.5f, 0.5f, 0.5f}, 0.4f)},
      {"pixelate", &noise, false, rack({4, 0, 0, 0}, {pixelate4, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f})},
      {"shake and zoom", &smooth, false, rack({5, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, 0.37f)},
      {"space effects act first wherever they sit", &smooth, false,
       rack({7, 2, 0, 0}, {1, 1, 0, 0}, {0.2f, 0.1f, 0.5f, 0.5f})},
      {"edge", &noise, false, rack({6, 0, 0, 0}, {1, 0, 0, 0}, {0.3f, 0.5f, 0.5f, 0.5f})},
      {"chroma shift", &smooth, false, rack({10, 0, 0, 0}, {0.8f, 0, 0, 0}, {0.125f, 0.5f, 0.5f, 0.5f})},
      // Continuous pointwise steps around the sampling effects: chroma shift reads
      // between texels, where a posterize or threshold edge would hinge on rounding.
      {"invert, edge, invert, chroma", &smooth, false,
       rack({8, 6, 8, 10}, {0.5f, 0.6f, 0.3f, 1}, {0.f, 0.2f, 0.f, 0.3f})},
      {"three edges: the third is ignored", &noise, false,
       rack({6, 6, 6, 0}, {0.5f, 0.5f, 1, 0}, {0.5f, 0.1f, 0.9f, 0.5f})},
      {"hue 90", &noise, false, {}, 90.f},
      {"hue -200 and saturation 0.3", &noise, false, {}, -200.f, 0.3f},
      {"saturation 1.8", &noise, false, {}, 0.f, 1.8f},
      {"hue 0.03 is neutral", &noise, false, {}, 0.03f},
      {"opacity 0.6", &noise, false, {}, 0.f, 1.f, 0.6f},
      {"opacity 1.5 counts as 1", &noise, false, {}, 0.f, 1.f, 1.5f},
      {"mask and auto mask at every tap",
       &smooth,
       false,
       rack({2, 6, 0, 0}, {1, 1, 0, 0}, {0.9f, 0.4f, 0.5f, 0.5f}),
       0.f,
       1.f,
       1.f,
       true,
       {true, 0.3f, 0.1f}},
      {"deck pass: empty rack with hue", &noisePremul, true, {}, 45.f},
      {"deck pass: invert and mirror", &smoothPremul, true, rack({8, 2, 0, 0}, {1, 1, 0, 0}, {0.f, 0.9f, 0.5f, 0.5f})},
      {"deck pass: edge and saturation", &noisePremul, true, rack({6, 0, 0, 0}, {1, 0, 0, 0}, {0.6f, 0.5f, 0.5f, 0.5f}),
       0.f, 0.5f},
  };
  const unsigned maskTex = linearTexture(maskPx);
  for (const Case& c : cases) {
    const unsigned content = linearTexture(*c.content);
    unsigned out = 0;
    if (c.deck) {
      out = renderer->deckFx(4, content, c.rack, c.hue, c.saturation, PaletteDraw{});
    } else {
      LayerFxInput in;
      in.opacity = c.opacity;
      in.maskTexture = c.masked ? maskTex : 0u;
      in.maskOpacity = 0.8f;
      in.autoMask = c.autoMask;
      in.hue = c.hue;
      in.saturation = c.saturation;
      in.rack = c.rack;
      out = renderer->layerFx(21, content, in, false, nullptr);
    }
    ASSERT_NE(out, 0u) << c.what;
    ASSERT_NE(out, content) << c.what;

    FxModel m;
    m.content = {c.content, kFx, kFy};
    m.mask = {&maskPx, kFx, kFy};
    for (int i = 0; i < 4; ++i) {
      const int id = c.rack.effect[std::size_t(i)];
      m.effect[std::size_t(i)] = id >= 1 && id <= 10 ? id : 0;
      m.amount[std::size_t(i)] = std::clamp(c.rack.amount[std::size_t(i)], 0.f, 1.f);
      m.character[std::size_t(i)] = std::clamp(c.rack.character[std::size_t(i)], 0.f, 1.f);
    }
    m.time = c.rack.time;
    m.premul = c.deck;
    m.hasMask = c.masked;
    m.maskOpacity = 0.8;
    m.autoMask = c.autoMask;
    m.hueRadians = isNeutralColour(c.hue, c.saturation) ? 0.0 : c.hue * 0.017453292;
    m.saturation = isNeutralColour(c.hue, c.saturation) ? 1.0 : c.saturation;
    m.opacity = std::clamp(c.opacity, 0.f, 1.f);
    std::string where;
    const double worst = worstError(m, test::readTexture(out), false, &where);
    EXPECT_LE(worst, 2.0) << c.what << ": " << where;
  }
}

// Feedback adds the rack's previous picture, zoomed; only the first Feedback
// slot counts; the history holds the picture before colour stage and opacity.
TEST_F(FxPassTest, FeedbackReadsTheRacksPreviousPicture) {
  const Picture smooth = smoothPicture(kFx, kFy, false);
  const unsigned content = linearTexture(smooth);
  LayerFxInput in;
  in.rack = rack({11, 11, 8, 0}, {0.5f, 1, 0.4f, 0}, {0.8f, 0.1f, 0.3f, 0.5f});
  in.hue = 120.f;
  in.opacity = 0.7f;
  FxHistory& history = renderer->layerHistory(40);

  FxModel m;
  m.content = {&smooth, kFx, kFy};
  m.effect = {0, 0, 8, 0};
  m.amount = {0, 0, 0.4, 0};
  m.character = {0.5, 0.5, 0.3, 0.5};
  m.feedbackAmount = 0.5;
  m.feedbackZoom = 0.8f * 0.2f + 0.9f;
  m.hueRadians = 120 * 0.017453292;
  m.opacity = 0.7;

  Picture previous(std::size_t(kFx) * kFy * 4, 0);  // the first frame reads a cleared history
  for (int frame = 0; frame < 3; ++frame) {
    unsigned rackOut = 0;
    const unsigned out = renderer->layerFx(40, content, in, false, &rackOut);
    ASSERT_NE(out, 0u);
    ASSERT_NE(rackOut, 0u);
    EXPECT_TRUE(history.valid);
    m.history = {&previous, kFx, kFy};
    std::string where;
    EXPECT_LE(worstError(m, test::readTexture(out), false, &where), 2.0) << "frame " << frame << " " << where;
    const Picture own = test::readTexture(rackOut);
    EXPECT_LE(worstError(m, own, true, &where), 2.0) << "rack picture of frame " << frame << " " << where;
    previous = own;

    // The pick reads the newest history picture and writes none.
    const unsigned pick = renderer->pickFx(40, content, in);
    ASSERT_NE(pick, 0u);
    FxModel pickModel = m;
    pickModel.history = {&previous, kFx, kFy};
    EXPECT_LE(worstError(pickModel, test::readTexture(pick), false, &where), 2.0) << "pick after frame " << frame;
  }

  // A frame without Feedback leaves the history invalid; the next Feedback frame starts from clear.
  LayerFxInput plain = in;
  plain.rack = {};
  ASSERT_NE(renderer->layerFx(40, content, plain, false, nullptr), 0u);
  EXPECT_FALSE(history.valid);
  unsigned rackOut = 0;
  const unsigned out = renderer->layerFx(40, content, in, false, &rackOut);
  m.history = {};
  std::string where;
  EXPECT_LE(worstError(m, test::readTexture(out), false, &where), 2.0) << "after an invalid history " << where;
}

TEST_F(FxPassTest, SustainedFeedbackSaturatesAndDeckAlphaIsClamped) {
  const unsigned content = solid(60, 90, 120, 200);  // premultiplied
  const FxRackParams fb = rack({11, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f});
  unsigned out = 0;
  for (int frame = 0; frame < 12; ++frame) out = renderer->deckFx(2, content, fb, 0.f, 1.f, PaletteDraw{});
  ASSERT_EQ(out, renderer->sideFxOutput(2).texture);
  const Picture px = test::readTexture(out);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i + 3], 255);
    EXPECT_GE(px[i], 250);
    EXPECT_GE(px[i + 1], 250);
    EXPECT_GE(px[i + 2], 250);
  }
  EXPECT_TRUE(renderer->sideHistory(2).valid);
}

TEST_F(FxPassTest, CaptureKeepsTheRackPictureWithoutFeedback) {
  const Picture noise = makePicture(kFx, kFy, 21, false);
  const unsigned content = linearTexture(noise);
  LayerFxInput in;
  in.rack = rack({8, 0, 0, 0}, {1, 0, 0, 0}, {0, 0.5f, 0.5f, 0.5f});
  in.saturation = 0.f;
  in.opacity = 0.5f;
  unsigned rackOut = 0;
  ASSERT_NE(renderer->layerFx(9, content, in, true, &rackOut), 0u);
  FxHistory& h = renderer->layerHistory(9);
  ASSERT_NE(rackOut, 0u);
  EXPECT_FALSE(h.valid);
  EXPECT_EQ(rackOut, h.targets[std::size_t(1 - h.current)].texture);
  // The rack's own picture: inverted, straight, before saturation and opacity.
  const Picture own = test::readTexture(rackOut);
  for (int i = 0; i < kFx * kFy; ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(own[std::size_t(i) * 4 + c],
                  c < 3 ? 255 - noise[std::size_t(i) * 4 + c] : noise[std::size_t(i) * 4 + c], 1)
          << i << " " << c;
  // Without capture: no rack picture.
  ASSERT_NE(renderer->layerFx(9, content, in, false, &rackOut), 0u);
  EXPECT_EQ(rackOut, 0u);
}

TEST_F(FxPassTest, EntryPointsTargetsAndFallbacks) {
  Renderer& r = *renderer;
  const unsigned content = linearTexture(makePicture(kFx, kFy, 5, true));
  LayerFxInput in;

  // Layer 150 (bank 1, deck 1): its own output, counted on side 9.
  r.resetPassCounts();
  EXPECT_EQ(r.layerFx(150, content, in, false, nullptr), r.layerOutput(150).texture);
  EXPECT_EQ(r.passCount(9), 1);
  EXPECT_EQ(r.pickFx(150, content, in), r.pickTarget().texture);
  EXPECT_EQ(r.passCount(1), 1);
  EXPECT_EQ(r.layerFxToScratch(150, content, in), r.scratchTarget().texture);
  EXPECT_EQ(r.passCount(9), 1);
  EXPECT_EQ(r.passCount(1), 1);
  r.releaseScratch();

  r.layerHistory(150).valid = true;
  EXPECT_EQ(r.layerFx(150, 0, in, false, nullptr), 0u);
  EXPECT_FALSE(r.layerHistory(150).valid);
  EXPECT_EQ(r.layerFx(256, content, in, false, nullptr), 0u);
  EXPECT_EQ(r.pickFx(3, 0, in), 0u);
  EXPECT_EQ(r.layerFxToScratch(-1, content, in), 0u);
  r.layerHistory(7).valid = true;
  r.resetLayerHistory(7);
  EXPECT_FALSE(r.layerHistory(7).valid);

  // A side with nothing to do returns the composite itself and drops its history.
  r.sideHistory(3).valid = true;
  r.resetPassCounts();
  EXPECT_EQ(r.deckFx(3, content, FxRackParams{}, 360.f, 1.f, PaletteDraw{}), content);
  EXPECT_FALSE(r.sideHistory(3).valid);
  EXPECT_EQ(r.passCount(3), 0);
  EXPECT_EQ(r.deckFx(3, content, FxRackParams{}, 0.06f, 1.f, PaletteDraw{}), r.sideFxOutput(3).texture);
  EXPECT_EQ(r.passCount(3), 1);
  EXPECT_EQ(r.deckFx(16, content, FxRackParams{}, 90.f, 1.f, PaletteDraw{}), content);
  EXPECT_EQ(r.deckFxToScratch(3, content, FxRackParams{}), content);
  EXPECT_EQ(r.deckFxToScratch(3, content, rack({4, 0, 0, 0}, {0.5f, 0, 0, 0}, {})), r.scratchTarget().texture);
  r.releaseScratch();

  EXPECT_TRUE(anyFxEffect({0, 0, 0, 11}));
  EXPECT_FALSE(anyFxEffect({0, 12, -1, 0}));
  EXPECT_TRUE(isNeutralColour(720.02f, 1.0005f));
  EXPECT_FALSE(isNeutralColour(0.06f, 1.f));
  EXPECT_FALSE(isNeutralColour(0.f, 1.002f));
}

}  // namespace
}  // namespace ovrak::engine

namespace ovrak::engine {
namespace {

// A program built for the stages a pass runs draws exactly what the generic
// program draws, frame after frame (feedback included).
// Why a layer with an empty rack, a neutral colour stage and opacity 1 still
// runs its passes instead of handing on the generator's picture: the road to
// straight alpha and back gives every valid premultiplied pixel back to the
// byte, but one brighter than its alpha (a generator adding light) comes back
// clamped to its alpha, and colour under alpha 0 comes back 0. A reference to
// the generator's picture would keep those pixels as they were.
TEST_F(FxPassTest, AnEmptyRackGivesValidPicturesBackAndClampsPixelsBrighterThanTheirAlpha) {
  Picture px = makePicture(kFx, kFy, 11, true);
  struct Bright {
    int at;
    std::array<std::uint8_t, 4> in, out;
  };
  const Bright bright[] = {
      {7, {200, 180, 90, 100}, {100, 100, 90, 100}},
      {8, {255, 255, 255, 1}, {1, 1, 1, 1}},
      {9, {60, 0, 0, 0}, {0, 0, 0, 0}},
      {10, {128, 64, 32, 64}, {64, 64, 32, 64}},
  };
  for (const Bright& b : bright) std::copy(b.in.begin(), b.in.end(), px.begin() + 4 * b.at);
  const unsigned generator = texture(px, kFx, kFy);

  const unsigned straight = renderer->unpremultiplySlot(0, generator);
  ASSERT_NE(straight, 0u);
  const Picture out = test::readTexture(renderer->layerFx(0, straight, LayerFxInput{}, false, nullptr));
  ASSERT_EQ(out.size(), px.size());
  for (int i = 0; i < kFx * kFy; ++i) {
    const Bright* b = nullptr;
    for (const Bright& c : bright)
      if (c.at == i) b = &c;
    for (int ch = 0; ch < 4; ++ch) {
      const int want = b ? b->out[std::size_t(ch)] : px[std::size_t(i) * 4 + ch];
      EXPECT_EQ(int(out[std::size_t(i) * 4 + ch]), want) << "pixel " << i << " channel " << ch;
    }
  }
}

TEST_F(FxPassTest, SpecialisedProgramsDrawWhatTheGenericOneDraws) {
  const Picture noise = makePicture(kFx, kFy, 21, false);
  const Picture noisePremul = makePicture(kFx, kFy, 22, true);
  const Picture maskPx = makePicture(kFx, kFy, 23, false);
  struct Case {
    const char* what;
    bool deck;
    FxRackParams rack;
    float hue = 0.f, saturation = 1.f, opacity = 1.f;
    bool masked = false;
    AutoMask autoMask{};
  };
  const Case cases[] = {
      {"empty rack", false, {}},
      {"one pointwise effect", false, rack({0, 0, 7, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0.3f, 0.5f})},
      {"a slot at amount 0", false, rack({8, 9, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.4f, 0.5f, 0.5f})},
      {"space, sampling and pointwise", false, rack({2, 6, 8, 10}, {1, 0.6f, 0.3f, 1}, {0.9f, 0.2f, 0.f, 0.3f})},
      {"two edges", false, rack({6, 0, 6, 0}, {0.5f, 0, 1, 0}, {0.5f, 0.5f, 0.9f, 0.5f})},
      {"time-driven", false, rack({3, 5, 0, 0}, {0.6f, 1, 0, 0}, {0.3f, 0.5f, 0.5f, 0.5f}, 0.4f)},
      {"feedback", false, rack({11, 8, 0, 0}, {0.5f, 0.4f, 0, 0}, {0.8f, 0.3f, 0.5f, 0.5f})},
      {"colour stage and opacity", false, {}, -200.f, 0.3f, 0.6f},
      {"mask", false, rack({4, 0, 0, 0}, {0.4f, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}), 0.f, 1.f, 1.f, true},
      {"auto mask", false, {}, 0.f, 1.f, 1.f, false, {true, 0.3f, 0.1f}},
      {"deck: hue", true, {}, 120.f},
      {"deck: feedback and kaleido", true, rack({1, 11, 0, 0}, {1, 1, 0, 0}, {0.2f, 0.5f, 0.5f, 0.5f})},
  };
  const unsigned maskTex = linearTexture(maskPx);
  const unsigned straight = linearTexture(noise);
  const unsigned premul = linearTexture(noisePremul);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<Picture, 2> frames[3];
    for (int specialised = 0; specialised < 2; ++specialised) {
      renderer->setFxSpecialisation(specialised == 1);
      for (int frame = 0; frame < 3; ++frame) {
        FxRackParams r = c.rack;
        r.time += 0.1f * float(frame);
        unsigned out = 0;
        if (c.deck) {
          out = renderer->deckFx(2 + specialised, premul, r, c.hue, c.saturation, PaletteDraw{});
        } else {
          LayerFxInput in;
          in.opacity = c.opacity;
          in.maskTexture = c.masked ? maskTex : 0u;
          in.maskOpacity = 0.7f;
          in.autoMask = c.autoMask;
          in.hue = c.hue;
          in.saturation = c.saturation;
          in.rack = r;
          out = renderer->layerFx(40 + specialised, straight, in, false, nullptr);
        }
        ASSERT_NE(out, 0u);
        frames[frame][std::size_t(specialised)] = test::readTexture(out);
      }
    }
    renderer->setFxSpecialisation(true);
    for (int frame = 0; frame < 3; ++frame)
      EXPECT_TRUE(frames[frame][0] == frames[frame][1]) << "frame " << frame;
  }
}

}  // namespace
}  // namespace ovrak::engine
