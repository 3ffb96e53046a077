// Full-frame words in any installed font: a title, a ticker, a crawl or a word
// flasher. The host thread hands the text over; the render thread lays out its
// own copy and draws glyphs from their outlines.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FontCatalog.h"
#include "TextLayout.h"
#include "TextRenderer.h"
#include "ovrak/plugin/NativeSource.h"

namespace {

namespace ff = ovrak::ffgl;
using zorp::text::TextFrame;

// The scan starts when the library is loaded.
[[maybe_unused]] const bool gTextScanStarted = (zorp::text::startFontScan(), true);

constexpr zorp::nativehead::SourceConfig kTextConfig{.hasPhase = true, .hasColorMix = false, .hasFlash = true,
                                                     .colorA = {1.f, 1.f, 1.f}, .colorB = {0.f, 0.f, 0.f},
                                                     .colorMix = 0.5f};

enum TextParam : std::uint32_t {
  kText = 13, kMode, kSize, kFont, kWeight, kItalic, kCaps, kAlign, kTracking, kLineHeight, kFit, kPosX, kPosY,
  kOutline, kGlow, kReveal, kWave, kTwist, kJitter, kScatter, kTilt, kTurn, kSpin, kPerspective, kLastOwn = kPerspective
};

constexpr const char* kModes[] = {"Static", "Scroll", "Word Flash", "Crawl"};
constexpr const char* kWeights[] = {"Thin", "Light", "Regular", "Medium", "Semibold", "Bold", "Black"};
constexpr const char* kCapsOptions[] = {"As Typed", "UPPER"};
constexpr const char* kAligns[] = {"Left", "Center", "Right"};
constexpr int kWeightValues[] = {100, 300, 400, 500, 600, 700, 900};

double textFraction(double x) { return std::isfinite(x) ? x - std::floor(x) : 0.0; }

class OvrakText final : public zorp::nativehead::NativeSource {
 public:
  OvrakText() : NativeSource(kTextConfig) {
    AddTextParameter(kText, "Text", ff::kParamText, "OVRAK");
    option(kMode, "Mode", kModes, 4, 0.f);
    number(kSize, "Size", 0.35f);
    std::vector<std::string> labels;
    std::vector<float> values;
    const zorp::text::FontCatalog* catalog = zorp::text::publishedCatalog();
    zorp::text::fontOptionList(catalog, labels, values);
    AddOptionParameter(kFont, "Font", std::uint32_t(labels.size()), 0.f);
    for (std::size_t i = 0; i < labels.size(); ++i) SetOptionElement(kFont, std::uint32_t(i), labels[i].c_str(), values[i]);
    store(kFont, 0.f);
    fontListComplete_ = labels.size() >= 2;
    option(kWeight, "Weight", kWeights, 7, 5.f);
    AddSwitchParameter(kItalic, "Italic", ff::kParamBoolean, false);
    store(kItalic, 0.f);
    option(kCaps, "Caps", kCapsOptions, 2, 0.f);
    option(kAlign, "Align", kAligns, 3, 1.f);
    number(kTracking, "Tracking", 0.f, true);
    number(kLineHeight, "Line Height", 1.f / 3.f);
    AddSwitchParameter(kFit, "Fit", ff::kParamBoolean, true);
    store(kFit, 1.f);
    number(kPosX, "Pos X", 0.f, true);
    number(kPosY, "Pos Y", 0.f, true);
    number(kOutline, "Outline", 0.f);
    number(kGlow, "Glow", 0.f);
    number(kReveal, "Reveal", 1.f);
    number(kWave, "Wave", 0.f);
    number(kTwist, "Twist", 0.f);
    number(kJitter, "Jitter", 0.f);
    number(kScatter, "Scatter", 0.f);
    number(kTilt, "Tilt", 0.f, true);
    number(kTurn, "Turn", 0.f, true);
    number(kSpin, "Spin", 0.f, true);
    number(kPerspective, "Perspective", 0.35f);
    declareTail();
    zorp::nativehead::logLine("Created Ovrak Text plugin (native)");
  }

  FFResult StartGL(const ff::Viewport* viewport) override {
    if (!renderer_.init()) {
      StopGL();
      return FF_FAIL;
    }
    glReinit_ = true;
    return NativeSource::StartGL(viewport);
  }

  FFResult StopGL() override {
    renderer_.release();
    glReinit_ = true;
    return FF_SUCCESS;
  }

  FFResult SetFloatValue(std::uint32_t i, float x) override {
    if (setCommonFloatValue(i, x) == FF_SUCCESS) return FF_SUCCESS;
    if (i > kText && i <= kLastOwn) {
      values_[i - kText] = x;
      return FF_SUCCESS;
    }
    return FF_FAIL;
  }

  float FloatValue(std::uint32_t i) override {
    float v = 0.f;
    if (commonFloatValue(i, v)) return v;
    if (i > kText && i <= kLastOwn) return values_[i - kText];
    return 0.f;
  }

  FFResult SetTextValue(std::uint32_t i, const char* text) override {
    if (i != kText) return FF_FAIL;
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      pending_ = text ? text : "";
    }
    textChanged_.exchange(1);
    return FF_SUCCESS;
  }

  const char* TextValue(std::uint32_t i) override {
    if (i != kText) return nullptr;
    std::lock_guard<std::mutex> lock(textMutex_);
    handedOut_ = pending_;
    return handedOut_.c_str();
  }

  FFResult ProcessOpenGL(ff::ProcessRecord* pGL) override {
    clock.update(HostTime(), Bpm(), BarPhase());
    updateFlash();
    if (textChanged_.exchange(0)) {
      std::lock_guard<std::mutex> lock(textMutex_);
      current_ = pending_;
    }
    if (!layout_.hasCatalog())
      if (const zorp::text::FontCatalog* catalog = zorp::text::publishedCatalog()) {
        layout_.setCatalog(catalog);
        if (!fontListComplete_) {
          std::vector<std::string> labels;
          std::vector<float> values;
          zorp::text::fontOptionList(catalog, labels, values);
          replaceOptionElements(kFont, labels, values, true);
          fontListComplete_ = true;
        }
      }
    const zorp::text::TextStyle style{int(std::lround(value(kFont))) - 1,
                                      kWeightValues[std::clamp(int(std::lround(value(kWeight))), 0, 6)],
                                      value(kItalic) >= 0.5f, value(kCaps) >= 0.5f};
    const zorp::text::ParagraphStyle paragraph{std::clamp(int(std::lround(value(kAlign))), 0, 2),
                                               std::clamp(value(kTracking), -1.f, 1.f) * 0.5f,
                                               std::clamp(value(kLineHeight), 0.f, 1.f) * 1.5f + 0.7f};
    const int mask = layout_.update(current_, style, paragraph);
    if (glReinit_) {
      glReinit_ = false;
      renderer_.upload(layout_, 3);
      word_ = 0;
    } else {
      renderer_.upload(layout_, mask);
      if (mask & 2) word_ = 0;
    }
    advance(pageTime_, 0.12);
    advance(wordTime_, 0.8);
    advance(animTime_, 0.5);
    const int mode = std::clamp(int(std::lround(value(kMode))), 0, 3);
    const bool moving = mode == 1 || mode == 3;
    const double pageUnits = std::floor(pageTime_.sum()), wordUnits = std::floor(wordTime_.sum());
    const double pageSteps = std::clamp(pageUnits - prevPageUnits_, 0.0, 8.0);
    const double wordSteps = std::clamp(wordUnits - prevWordUnits_, 0.0, 8.0);
    prevPageUnits_ = pageUnits;
    prevWordUnits_ = wordUnits;
    int steps = int(moving ? pageSteps : wordSteps) + (flashFired ? 1 : 0);
    decayKick();

    TextFrame frame;
    const float aspect = Viewport().height > 0 ? float(Viewport().width) / float(Viewport().height) : 1.f;
    const int p = int(layout_.pages.size());
    if (p > 0) {
      page_ = std::clamp(page_, 0, p - 1);
      const auto wordsOf = [&](int pg) { return layout_.pages[std::size_t(pg)].wordCount; };
      const bool canStep = p >= 2 || (mode == 2 && wordsOf(page_) >= 2);
      if (steps > 0 && canStep) {
        for (; steps > 0; --steps) {
          if (mode == 2 && word_ + 1 < wordsOf(page_)) {
            ++word_;
          } else {
            page_ = (page_ + 1) % p;
            word_ = 0;
          }
        }
        kickEnvelope_ = 1.f;
      }
      const zorp::text::TextPage& pg = layout_.pages[std::size_t(page_)];
      const float fitSize = std::clamp(value(kSize), 0.f, 1.f) * 0.98f + 0.02f;
      frame.scale = 2.f * fitSize / std::max(0.001f, layout_.capHeight);
      const float viewW = aspect * 1.88f / frame.scale, viewH = 1.88f / frame.scale;
      auto fitScale = [&](float w, float h) {
        if (value(kFit) < 0.5f) return 1.f;
        return std::min({1.f, viewW / std::max(1e-4f, w), viewH / std::max(1e-4f, h)});
      };
      const float kick = std::max(flashValue, kickEnvelope_) * 0.06f + 1.f;
      frame.firstInstance = pg.firstInstance;
      frame.instanceCount = pg.instanceCount;
      if (mode == 2 && pg.wordCount > 0) {
        const int w = std::clamp(word_, 0, pg.wordCount - 1);
        frame.word = w;
        const zorp::text::WordBox& box = layout_.wordBoxes[std::size_t(pg.firstWordBox + w)];
        frame.fit = fitScale(2 * box.halfWidth, 2 * box.halfHeight) * kick;
        frame.offsetX = -box.centreX * frame.fit;
        frame.offsetY = -box.centreY * frame.fit;
      } else if (mode == 1) {
        const float f = value(kFit) >= 0.5f ? std::min(1.f, viewH / std::max(1e-4f, pg.height)) : 1.f;
        frame.fit = f * kick;
        const float travel = frame.fit * pg.width + viewW / 0.94f + 1.f;
        frame.offsetX = travel * 0.5f - float(textFraction(pageTime_.sum())) * travel;
      } else if (mode == 3) {
        const float f = value(kFit) >= 0.5f ? std::min(1.f, viewW / std::max(1e-4f, pg.width)) : 1.f;
        frame.fit = f * kick;
        const float travel = frame.fit * pg.height + viewH / 0.94f + 1.f;
        frame.offsetY = float(textFraction(pageTime_.sum())) * travel - travel * 0.5f;
      } else {
        frame.fit = fitScale(pg.width, pg.height) * kick;
      }
      frame.offsetX += aspect * std::clamp(value(kPosX), -1.f, 1.f) / frame.scale;
      frame.offsetY += std::clamp(value(kPosY), -1.f, 1.f) / frame.scale;
    }
    frame.tilt = std::clamp(value(kTilt), -1.f, 1.f) * 1.3963f;
    frame.turn = std::clamp(value(kTurn), -1.f, 1.f) * 1.3963f;
    frame.spin = std::clamp(value(kSpin), -1.f, 1.f) * 3.1415927f;
    frame.perspective = value(kPerspective);
    frame.reveal = value(kReveal);
    frame.wave = std::clamp(value(kWave), 0.f, 1.f);
    frame.twist = std::clamp(value(kTwist), 0.f, 1.f);
    frame.jitter = std::clamp(value(kJitter), 0.f, 1.f);
    frame.scatter = std::clamp(value(kScatter), 0.f, 1.f);
    const double t = animTime_.sum();
    frame.anim = std::isfinite(t) ? float(t - std::floor(t / 64.0) * 64.0) : 0.f;
    frame.colorA = colorAValue();
    frame.colorB = colorBValue();
    frame.alphaA = alphaAValue();
    frame.alphaB = alphaBValue();
    frame.fill = intensityValue();
    frame.outline = std::clamp(value(kOutline), 0.f, 1.f) * 0.03f;
    frame.glow = std::clamp(value(kGlow), 0.f, 1.f) * 0.12f;
    frame.brightness = brightnessValue();
    frame.opacity = opacityValue();
    const zorp::HostTarget host = hostTarget(pGL);
    const zorp::text::TextViewport vp{int(Viewport().x), int(Viewport().y), int(Viewport().width),
                                      int(Viewport().height)};
    renderer_.draw(frame, vp, host.framebuffer);
    restoreHostTarget(host);
    return FF_SUCCESS;
  }

 private:
  void store(std::uint32_t i, float v) {
    values_[i - kText] = defaults_[i - kText] = v;
    noteDefault(i, v);
  }
  void number(std::uint32_t i, const char* name, float v, bool signedRange = false) {
    AddFloatParameter(i, name, ff::kParamStandard, v);
    store(i, v);
    if (signedRange) applyRange(i, -1.f, 1.f);
  }
  void option(std::uint32_t i, const char* name, const char* const* labels, std::uint32_t n, float v) {
    AddOptionParameter(i, name, n, v);
    for (std::uint32_t k = 0; k < n; ++k) SetOptionElement(i, k, labels[k], float(k));
    store(i, v);
  }
  // The stored value; one that is not finite reads as its default.
  float value(std::uint32_t i) const { return usable(values_[i - kText], defaults_[i - kText]); }

  void replaceOptionElements(std::uint32_t index, const std::vector<std::string>& labels,
                             const std::vector<float>& values, bool raiseEvent) {
    ParameterRecord* p = FindParameter(index);
    if (!p || p->type != ff::kParamOption || labels.size() != values.size()) return;
    p->elements.resize(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) p->elements[k] = ParameterElement{labels[k], values[k]};
    if (raiseEvent) p->pendingEvents |= ff::kEventElements;
  }

  void decayKick() {
    if (kickEnvelope_ <= 0.f) return;
    const double k = std::clamp(double(usable(decay, 0.25f)), 0.0, 1.0);
    kickEnvelope_ = float(double(kickEnvelope_) * std::exp(-4.6 * clock.dt / (0.05 * std::exp2(5.3 * k))));
    if (kickEnvelope_ < 0.01f) kickEnvelope_ = 0.f;
  }

  std::mutex textMutex_;
  std::string pending_ = "OVRAK";
  std::string handedOut_;
  std::string current_;
  std::atomic<std::uint8_t> textChanged_{1};
  bool glReinit_ = true;
  bool fontListComplete_ = false;
  int page_ = 0, word_ = 0;
  zorp::nativehead::SourceTime pageTime_, wordTime_, animTime_;
  double prevPageUnits_ = 0.0, prevWordUnits_ = 0.0;
  float kickEnvelope_ = 0.f;
  std::array<float, kLastOwn - kText + 1> values_{};
  std::array<float, kLastOwn - kText + 1> defaults_{};
  zorp::text::TextLayout layout_;
  zorp::text::TextRenderer renderer_;
};

PluginDescriptor gTextDescriptor(createPluginInstance<OvrakText>, "OV24", "Ovrak Text", ff::kTypeSource,
                                 "Full-frame words in any installed font: title, ticker, crawl or word flasher — Ovrak "
                                 "native source",
                                 "Ships with Ovrak; not sold or distributed separately.", 2, 0);

}  // namespace
