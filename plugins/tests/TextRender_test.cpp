// The glyph renderer and the text source on a real GL context: coverage
// against a supersampled CPU coverage of the same curves, outline and halo,
// and the source's pages through the program's FFGL host.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FontCatalog.h"
#include "GlTestContext.h"
#include "PluginDirs.h"
#include "TextLayout.h"
#include "TextRenderer.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/FfglLibrary.h"
#include "ovrak/ffgl/FfglAbi.h"

#include <dlfcn.h>

namespace ovrak::test {
namespace {

using zorp::text::TextFrame;

// Nonzero winding of (x, y) against quadratic curves, by a ray towards +x.
int txrWinding(const std::vector<slughorn::Curve>& curves, double x, double y) {
  int w = 0;
  for (const slughorn::Curve& c : curves) {
    const double a = double(c.p1y) - 2.0 * c.p2y + c.p3y, b = 2.0 * (double(c.p2y) - c.p1y), k = double(c.p1y) - y;
    double roots[2];
    int n = 0;
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12) roots[n++] = -k / b;
    } else {
      const double disc = b * b - 4 * a * k;
      if (disc >= 0) {
        const double s = std::sqrt(disc);
        roots[n++] = (-b - s) / (2 * a);
        roots[n++] = (-b + s) / (2 * a);
      }
    }
    for (int i = 0; i < n; ++i) {
      const double t = roots[i];
      if (t < 0 || t >= 1) continue;
      const double xt = (1 - t) * (1 - t) * c.p1x + 2 * (1 - t) * t * c.p2x + t * t * c.p3x;
      const double dy = 2 * a * t + b;
      if (xt > x && dy != 0) w += dy > 0 ? 1 : -1;
    }
  }
  return w;
}

// The renderer's coverage rule on the CPU: a horizontal and a vertical ray from
// the pixel centre, each crossing box-filtered one pixel wide along its ray and
// weighted by its nearness; `ppe` is pixels per em.
double txrRayCoverage(const std::vector<slughorn::Curve>& curves, double x, double y, double ppe) {
  double cov[2] = {0, 0}, wgt[2] = {0, 0};
  for (const slughorn::Curve& c : curves)
    for (int axis = 0; axis < 2; ++axis) {
      // Along the ray the curve's other coordinate crosses zero; `along` is the ray's own.
      const double o1 = axis ? c.p1x - x : c.p1y - y, o2 = axis ? c.p2x - x : c.p2y - y,
                   o3 = axis ? c.p3x - x : c.p3y - y;
      const double a1 = axis ? c.p1y - y : c.p1x - x, a2 = axis ? c.p2y - y : c.p2x - x,
                   a3 = axis ? c.p3y - y : c.p3x - x;
      const double a = o1 - 2 * o2 + o3, b = 2 * (o2 - o1);
      double roots[2];
      int n = 0;
      if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) roots[n++] = -o1 / b;
      } else if (const double disc = b * b - 4 * a * o1; disc >= 0) {
        roots[n++] = (-b - std::sqrt(disc)) / (2 * a);
        roots[n++] = (-b + std::sqrt(disc)) / (2 * a);
      }
      for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        if (t < 0 || t >= 1) continue;
        const double slope = 2 * a * t + b;
        if (slope == 0) continue;
        const double r = ((1 - t) * (1 - t) * a1 + 2 * (1 - t) * t * a2 + t * t * a3) * ppe;
        // Rightward rays count upward crossings, upward rays leftward ones, so both agree.
        const double sign = (axis ? -slope : slope) > 0 ? 1 : -1;
        cov[axis] += sign * std::clamp(r + 0.5, 0.0, 1.0);
        wgt[axis] = std::max(wgt[axis], std::clamp(1 - std::fabs(r) * 2, 0.0, 1.0));
      }
    }
  const double blend = std::fabs(cov[0] * wgt[0] + cov[1] * wgt[1]) / std::max(wgt[0] + wgt[1], 1.0 / 65536);
  return std::clamp(std::max(blend, std::min(std::fabs(cov[0]), std::fabs(cov[1]))), 0.0, 1.0);
}

struct TxrTarget {
  GLuint tex = 0, fbo = 0;
  TxrTarget(int w, int h) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~TxrTarget() {
    glDeleteFramebuffers(1, &fbo);
    deleteTexture(tex);
  }
};

struct TxrScene {
  std::unique_ptr<zorp::text::FontCatalog> catalog;
  zorp::text::TextLayout layout;
  zorp::text::TextRenderer renderer;
  explicit TxrScene(const std::string& text) {
    catalog.reset(zorp::text::buildFontCatalogFrom({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}));
    layout.setCatalog(catalog.get());
    layout.update(text, zorp::text::TextStyle{0, 400, false, false}, zorp::text::ParagraphStyle{});
  }
};

TEST(TextRender, CoverageMatchesASupersampledCpuCoverageOfTheSameCurves) {
  OVRAK_REQUIRE_GL();
  constexpr int W = 160, H = 90;
  TxrScene scene("Sg@");
  ASSERT_TRUE(scene.renderer.init());
  scene.renderer.upload(scene.layout, 3);
  TextFrame f;
  f.instanceCount = int(scene.layout.instances.size());
  f.scale = 0.8f;
  f.perspective = 0.f;
  TxrTarget target(W, H);
  scene.renderer.draw(f, {0, 0, W, H}, target.fbo);
  const std::vector<std::uint8_t> px = readTexture(target.tex);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const float aspect = float(W) / H;
  const auto& st = scene.layout.stack();
  // Pixels wholly inside or outside: within two 8-bit steps of the area. Edge pixels:
  // two rays are not a box-filtered area (a pixel centred on a right-angled corner
  // holds a quarter of ink and gets a half), so there every pixel is held to the
  // rays' own coverage and the total ink to the area's.
  int worstWhole = 0, worstEdge = 0, worstRays = 0, inked = 0;
  const double ppe = f.scale * H / 2.0;
  double inkWant = 0, inkGot = 0;
  constexpr int kSub = 16;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double best = 0, bestRays = 0;
      for (const auto& in : scene.layout.instances) {
        int hits = 0;
        // The instance's own curves: find its shape by matching its band block.
        const std::vector<slughorn::Curve>* curves = nullptr;
        for (std::uint32_t c : st.shapeList) {
          const auto info = st.atlas->find(slughorn::Key::numeric(c));
          if (float(info.texX) == in.loc[0] && float(info.texY) == in.loc[1]) curves = info.curves;
        }
        if (!curves) continue;
        for (int sy = 0; sy < kSub; ++sy)
          for (int sx = 0; sx < kSub; ++sx) {
            const double nx = (x + (sx + 0.5) / kSub) / W * 2 - 1, ny = (y + (sy + 0.5) / kSub) / H * 2 - 1;
            const double ex = nx * aspect / f.scale - in.pos[0], ey = ny / f.scale - in.pos[1];
            if (txrWinding(*curves, ex, ey) != 0) ++hits;
          }
        best = std::max(best, double(hits) / (kSub * kSub));
        const double cx = ((x + 0.5) / W * 2 - 1) * aspect / f.scale - in.pos[0];
        const double cy = ((y + 0.5) / H * 2 - 1) / f.scale - in.pos[1];
        // Only inside the instance's quad (its em box grown by the pad) is anything drawn.
        const double pad = std::min(0.5, 2 / std::max(0.001, f.fit * f.scale * 0.5 * H) + 0.01);
        if (cx >= in.em[0] - pad && cx <= in.em[0] + in.em[2] + pad && cy >= in.em[1] - pad &&
            cy <= in.em[1] + in.em[3] + pad)
          bestRays = std::max(bestRays, txrRayCoverage(*curves, cx, cy, ppe));
      }
      const int want = int(std::lround(best * 255)), got = px[std::size_t((y * W + x) * 4 + 3)];
      if (want > 0) ++inked;
      inkWant += want;
      inkGot += got;
      int& worst = (want == 0 || want == 255) ? worstWhole : worstEdge;
      worst = std::max(worst, std::abs(want - got));
      worstRays = std::max(worstRays, std::abs(int(std::lround(bestRays * 255)) - got));
    }
  EXPECT_GT(inked, 200);
  EXPECT_LE(worstWhole, 2) << "largest difference in 8-bit steps";
  EXPECT_LE(worstRays, 2) << "largest difference from the rays' coverage";
  EXPECT_LE(worstEdge, 72) << "largest difference from the area at an edge";
  EXPECT_NEAR(inkGot / inkWant, 1.0, 0.01);
  scene.renderer.release();
}

TEST(TextRender, OutlineAndHaloLieOutsideTheGlyphs) {
  OVRAK_REQUIRE_GL();
  constexpr int W = 128, H = 64;
  TxrScene scene("I");
  ASSERT_TRUE(scene.renderer.init());
  scene.renderer.upload(scene.layout, 3);
  TextFrame f;
  f.instanceCount = int(scene.layout.instances.size());
  f.scale = 1.2f;
  f.perspective = 0.f;
  f.fill = 0.f;
  f.outline = 3.f / H;
  f.colorB = {1.f, 0.f, 0.f};
  TxrTarget target(W, H);
  scene.renderer.draw(f, {0, 0, W, H}, target.fbo);
  std::vector<std::uint8_t> px = readTexture(target.tex);
  auto alpha = [&](int x, int y) { return int(px[std::size_t((y * W + x) * 4 + 3)]); };
  // Hollow: the stem's middle is empty, its outline to the side is drawn red.
  int stemLeft = -1;
  for (int x = 0; x < W && stemLeft < 0; ++x)
    if (alpha(x, H / 2) > 200) stemLeft = x;
  ASSERT_GE(stemLeft, 0);
  EXPECT_EQ(alpha(W / 2, H / 2), 0);
  EXPECT_GT(px[std::size_t((H / 2 * W + stemLeft) * 4)], 200);
  EXPECT_EQ(alpha(2, 2), 0);
  // A wide halo on the full glyph: brightest next to it, none far away.
  f.fill = 1.f;
  f.outline = 0.f;
  f.glow = 40.f / H;
  scene.renderer.draw(f, {0, 0, W, H}, target.fbo);
  px = readTexture(target.tex);
  EXPECT_EQ(alpha(W / 2, H / 2), 255);
  EXPECT_GT(alpha(stemLeft - 4, H / 2), alpha(stemLeft - 20, H / 2));
  EXPECT_GT(alpha(stemLeft - 20, H / 2), 0);
  EXPECT_EQ(alpha(0, 0) == 0 || alpha(0, 0) < alpha(stemLeft - 20, H / 2), true);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // An empty viewport draws nothing and clears nothing.
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glClearColor(0.f, 0.f, 1.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  scene.renderer.draw(f, {0, 0, 0, 0}, target.fbo);
  EXPECT_EQ(readTexture(target.tex)[2], 255);
  scene.renderer.release();
}

TEST(TextRender, FloodStepsAndTheViewMatrix) {
  struct Row {
    float m;
    int divisor;
    std::vector<int> steps;
  } rows[] = {{130.f, 2, {64, 32, 16, 8, 4, 2, 1, 1}},
              {1.f, 1, {2, 1, 1}},
              {1000.f, 1, {512, 256, 128, 64, 32, 16, 8, 4, 2, 1}},
              {2000.f, 1, {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2}}};
  for (const Row& r : rows) {
    int steps[10];
    const int n = zorp::text::floodSteps(r.m, r.divisor, steps);
    EXPECT_EQ(std::vector<int>(steps, steps + n), r.steps) << r.m;
  }
  // A point at y = 1 on the text plane lands on the frame's top edge at any field of view.
  for (float persp : {0.f, 0.35f, 1.f}) {
    TextFrame f;
    f.scale = 1.f;
    f.perspective = persp;
    const auto m = zorp::text::TextRenderer::buildMvp(f, 16.f / 9.f);
    const float y = m[5] * 1 + m[13], w = m[7] * 1 + m[15];
    EXPECT_NEAR(y / w, 1.f, 1e-4f) << persp;
  }
}

// The text source through the program's host, at 64 x 36.
struct TxrSource {
  hosts::FFGLHost host;
  double time = 0;
  unsigned out = 0;
  bool ready = false;
  explicit TxrSource(int width = 64, int height = 36) {
    ready = host.setPlugin(loadPlugin(deliveredPluginDir() + "/ffgl-plugin-ovrak-text.so")) && host.load(width, height);
  }
  std::vector<std::uint8_t> frame(double dt = 1.0 / 30) {
    time += dt;
    host.setTime(time);
    EXPECT_TRUE(host.render({}, out));
    return readTexture(out);
  }
  static int inked(const std::vector<std::uint8_t>& px) {
    int n = 0;
    for (std::size_t i = 3; i < px.size(); i += 4) n += px[i] > 128;
    return n;
  }
  // Frames until the font scan has published (the first frames draw nothing).
  std::vector<std::uint8_t> settled() {
    std::vector<std::uint8_t> px = frame();
    for (int i = 0; i < 600 && inked(px) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      px = frame();
    }
    return px;
  }
};

TEST(TextSource, PagesStepOnFlashAndEachShowsItsOwnWords) {
  OVRAK_REQUIRE_GL();
  TxrSource hello, world, both;
  ASSERT_TRUE(hello.ready && world.ready && both.ready);
  ASSERT_TRUE(hello.host.setText(13, "Hello"));
  ASSERT_TRUE(world.host.setText(13, "World"));
  ASSERT_TRUE(both.host.setText(13, "Hello|World"));
  const auto h = hello.settled(), w = world.settled();
  ASSERT_GT(TxrSource::inked(h), 0) << "no font found";
  EXPECT_NE(h, w);
  EXPECT_EQ(both.settled(), h);
  // Speed 0: only a flash steps the page; the swell has settled a second later.
  ASSERT_TRUE(both.host.setParameter(11, 1.f));
  both.frame();
  ASSERT_TRUE(both.host.setParameter(11, 0.f));
  for (int i = 0; i < 30; ++i) both.frame();
  EXPECT_EQ(both.frame(), w);
  // Bad text: drawn or cleared, never a crash.
  std::string big(100000, 'x');
  for (const std::string& text : {std::string("\xC3\x41\xFF"), std::string("\x01\x02\x1B"), big, std::string("|")}) {
    ASSERT_TRUE(both.host.setText(13, text));
    both.frame();
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// "Weight" is rounded half away from zero and held to the seven weights. Drawn in the
// variable Inter, where each weight has an outline of its own, so a picture tells
// which weight was asked for.
TEST(TextSource, WeightRoundsToTheNearestOptionAndClampsToTheEnds) {
  OVRAK_REQUIRE_GL();
  TxrSource warm;
  ASSERT_TRUE(warm.ready);
  ASSERT_GT(TxrSource::inked(warm.settled()), 0) << "no font found";
  warm.host.pollParameterEvents();
  const auto fonts = warm.host.parameters().at(16).options;
  ASSERT_TRUE(fonts);
  const auto inter = std::find(fonts->begin(), fonts->end(), "Inter");
  ASSERT_NE(inter, fonts->end()) << "fonts-inter-variable is not installed (scripts/install-deps.sh)";
  auto picture = [&](float weight) {
    TxrSource s;
    EXPECT_TRUE(s.ready);
    EXPECT_TRUE(s.host.setText(13, "Hm"));
    EXPECT_TRUE(s.host.setParameter(16, float(inter - fonts->begin())));
    EXPECT_TRUE(s.host.setParameter(17, weight));
    return s.settled();
  };
  std::vector<std::vector<std::uint8_t>> option;
  for (int k = 0; k < 7; ++k) option.push_back(picture(float(k)));
  for (int a = 0; a < 7; ++a)
    for (int b = a + 1; b < 7; ++b) ASSERT_NE(option[a], option[b]) << "options " << a << " and " << b << " look alike";
  struct Row {
    float weight;
    int option;  // Thin 0 … Black 6
  } rows[] = {{1.4f, 1}, {6.7f, 6}, {1.5f, 2}, {2.5f, 3}, {-0.4f, 0}, {-0.6f, 0}, {250.f, 6}};
  for (const Row& r : rows) EXPECT_EQ(picture(r.weight), option[std::size_t(r.option)]) << r.weight;
}

// After a stall the pages catch up by at most eight steps. The frame clock counts a
// stall as a quarter second, so half a second at Speed 1 (rate 32) moves the word clock
// by 6.4 units: six pages. A host that jumps "Phase" by twelve units gets eight.
TEST(TextSource, AStallCatchesUpAtMostEightPages) {
  OVRAK_REQUIRE_GL();
  auto alone = [](const char* text) {
    TxrSource s;
    EXPECT_TRUE(s.ready);
    EXPECT_TRUE(s.host.setText(13, text));
    return s.settled();
  };
  struct Row {
    float speed;
    double step;  // seconds of the one frame that moves
    float phase;
    const char* shown;
  } rows[] = {{1.f, 0.5, 0.f, "G"}, {0.f, 1.0 / 30, 12.f, "I"}, {0.f, 1.0 / 30, 5.f, "F"}};
  for (const Row& r : rows) {
    TxrSource s;
    ASSERT_TRUE(s.ready);
    // Nine pages: six, eight and twelve steps from the first each land on another.
    ASSERT_TRUE(s.host.setText(13, "A|B|C|D|E|F|G|H|I"));
    ASSERT_GT(TxrSource::inked(s.settled()), 0) << "no font found";
    s.host.setParameter(0, r.speed);
    s.host.setParameter(1, r.phase);
    s.frame(r.step);
    s.host.setParameter(0, 0.f);
    for (int i = 0; i < 30; ++i) s.frame();  // the step's swell settles
    EXPECT_EQ(s.frame(), alone(r.shown)) << r.shown;
  }
}

// The ink's spread about its centre along x and y (alpha-weighted standard deviations):
// a picture drawn larger by a factor spreads by that factor.
std::array<double, 2> txrSpread(const std::vector<std::uint8_t>& px, int w) {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i * 4 < px.size(); ++i) {
    const double a = px[i * 4 + 3], x = double(i % std::size_t(w)), y = double(i / std::size_t(w));
    n += a;
    sx += a * x;
    sy += a * y;
    sxx += a * x * x;
    syy += a * y * y;
  }
  if (n == 0) return {0, 0};
  return {std::sqrt(sxx / n - sx / n * sx / n), std::sqrt(syy / n - sy / n * sy / n)};
}

// A "Flash" press swells the text by 6 % on its frame and lets it settle back; a press
// that also steps the page swells it no further than one alone.
TEST(TextSource, AFlashSwellsTheTextBySixPercent) {
  OVRAK_REQUIRE_GL();
  constexpr int W = 320, H = 180;
  for (const char* text : {"HOI", "HOI|HOI"}) {
    TxrSource s(W, H);
    ASSERT_TRUE(s.ready);
    ASSERT_TRUE(s.host.setText(13, text));
    const auto still = s.settled();
    ASSERT_GT(TxrSource::inked(still), 0) << "no font found";
    ASSERT_TRUE(s.host.setParameter(11, 1.f));
    const auto swollen = s.frame();
    ASSERT_TRUE(s.host.setParameter(11, 0.f));
    const auto before = txrSpread(still, W), after = txrSpread(swollen, W);
    for (int axis = 0; axis < 2; ++axis) EXPECT_NEAR(after[axis] / before[axis], 1.06, 0.004) << text << " axis " << axis;
    for (int i = 0; i < 30; ++i) s.frame();
    EXPECT_EQ(s.frame(), still) << text;
  }
}

// Each mode at a chosen place of its page clock (Speed 0, the clock set by "Phase"):
// half way through, Scroll and Crawl show the page where Static does; at the start the
// page waits outside the frame.
TEST(TextSource, ModesAtChosenTimes) {
  OVRAK_REQUIRE_GL();
  auto picture = [](int mode, float phase, const char* text) {
    TxrSource s;
    EXPECT_TRUE(s.ready);
    EXPECT_TRUE(s.host.setText(13, text));
    EXPECT_TRUE(s.host.setParameter(14, float(mode)));
    EXPECT_TRUE(s.host.setParameter(1, phase));
    return s.settled();
  };
  const auto still = picture(0, 0.5f, "Hi");
  ASSERT_GT(TxrSource::inked(still), 0) << "no font found";
  struct Row {
    int mode;
    float phase;
    bool empty;
  } rows[] = {{1, 0.5f, false}, {3, 0.5f, false}, {1, 0.f, true}, {3, 0.f, true}};
  for (const Row& r : rows) {
    TxrSource s;
    ASSERT_TRUE(s.ready);
    s.host.setText(13, "Hi");
    s.host.setParameter(14, float(r.mode));
    s.host.setParameter(1, r.phase);
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 200; ++i) {
      px = s.frame();
      if (TxrSource::inked(px) > 0 || (r.empty && i > 40)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (r.empty) EXPECT_EQ(TxrSource::inked(px), 0) << r.mode;
    else EXPECT_EQ(px, still) << r.mode;
  }
  // Word Flash shows one word fitted to the frame; a flash moves to the next word.
  TxrSource flash;
  ASSERT_TRUE(flash.ready);
  flash.host.setText(13, "Hello World");
  flash.host.setParameter(14, 2.f);
  const auto first = flash.settled();
  const auto hello = picture(2, 0.f, "Hello"), world = picture(2, 0.f, "World");
  auto close = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(int(a[i]) - int(b[i])) > 2) return false;
    return true;
  };
  EXPECT_TRUE(close(first, hello));
  flash.host.setParameter(11, 1.f);
  flash.frame();
  flash.host.setParameter(11, 0.f);
  for (int i = 0; i < 30; ++i) flash.frame();
  EXPECT_TRUE(close(flash.frame(), world));
}

// A moving text (scrolling, waving, stepping words) shows the same picture at a given
// time whether it was played at 30 or at 60 frames per second.
TEST(TextSource, SamePictureAt30And60FramesPerSecond) {
  OVRAK_REQUIRE_GL();
  TxrSource warm;
  ASSERT_TRUE(warm.ready);
  ASSERT_GT(TxrSource::inked(warm.settled()), 0) << "no font found";
  struct Row {
    int mode;
    float wave;
  } rows[] = {{1, 0.5f}, {3, 0.f}, {2, 0.3f}, {0, 1.f}};
  for (const Row& r : rows) {
    std::vector<std::uint8_t> at[2];
    for (int k = 0; k < 2; ++k) {
      const int fps = k == 0 ? 30 : 60;
      TxrSource s;
      ASSERT_TRUE(s.ready);
      s.host.setText(13, "Wave on|and on");
      s.host.setParameter(0, 0.4f);
      s.host.setParameter(14, float(r.mode));
      s.host.setParameter(29, r.wave);
      s.time = -1.0 / fps;
      for (int f = 0; f <= fps * 13 / 10; ++f) at[k] = s.frame(1.0 / fps);
    }
    ASSERT_EQ(at[0].size(), at[1].size());
    int worst = 0;
    for (std::size_t i = 0; i < at[0].size(); ++i) worst = std::max(worst, std::abs(int(at[0][i]) - int(at[1][i])));
    EXPECT_LE(worst, 2) << "mode " << r.mode;
    EXPECT_GT(TxrSource::inked(at[0]) + r.mode, 0);
  }
}

// The "Font" option: "Default" alone while the scan runs, then every family once, with
// the elements-changed event; an instance made after the scan has them from the start.
TEST(TextSource, TheFontListGrowsOnceWhenTheScanFinishes) {
  OVRAK_REQUIRE_GL();
  namespace ff = ovrak::ffgl;
  void* lib = dlopen((deliveredPluginDir() + "/ffgl-plugin-ovrak-text.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const auto pm = reinterpret_cast<ff::PlugMain>(dlsym(lib, "plugMain"));
  ASSERT_NE(pm, nullptr);
  TxrTarget target(32, 18);
  ff::Viewport vp{0, 0, 32, 18};
  auto make = [&] { return pm(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr).pointerValue; };
  auto fonts = [&](void* inst) { return pm(ff::kGetNumElements, ff::fromUint(16), inst).uintValue; };
  auto events = [&](void* inst) {
    ff::ParameterEvent list[64];
    ff::ParameterEvents q{64, list};
    pm(ff::kGetParameterEvents, ff::fromPointer(&q), inst);
    std::uint64_t flags = 0;
    for (std::uint32_t i = 0; i < q.count; ++i)
      if (list[i].parameterNumber == 16) flags |= list[i].flags;
    return flags;
  };
  void* early = make();
  ASSERT_NE(early, nullptr);
  const std::uint32_t before = fonts(early);
  std::uint64_t seen = events(early);
  ff::ProcessRecord rec{0, nullptr, target.fbo};
  for (int i = 0; i < 400 && fonts(early) < 2; ++i) {
    pm(ff::kProcessOpenGL, ff::fromPointer(&rec), early);
    seen |= events(early);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  pm(ff::kProcessOpenGL, ff::fromPointer(&rec), early);
  seen |= events(early);
  ASSERT_GE(fonts(early), 2u) << "no font family found";
  if (before == 1) EXPECT_NE(seen & ff::kEventElements, 0u);
  else EXPECT_EQ(seen & ff::kEventElements, 0u);
  void* late = make();
  EXPECT_EQ(fonts(late), fonts(early));
  pm(ff::kProcessOpenGL, ff::fromPointer(&rec), late);
  EXPECT_EQ(events(late) & ff::kEventElements, 0u);
  for (void* inst : {early, late}) pm(ff::kDeinstantiateGL, ff::fromUint(0), inst);
  dlclose(lib);
}

}  // namespace
}  // namespace ovrak::test
