// The picture recoloured into a palette written as text, in OKLab (Map or Snap).
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/PaletteGlsl.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kPaletteModes[] = {"Map", "Snap"};
constexpr NativeParam kPaletteParams[] = {
    {"Palette", 100, 0.f, 0.f, 1.f, "Palette", nullptr, 0, "", "#000000 #3a0ca3 #f72585 #ffbe0b | Sunset Riot"},
    {"Mode", 11, 0.f, 0.f, 1.f, "Palette", kPaletteModes, 2},
    {"Keep Brightness", 0, 0.f, 0.f, 1.f, "Palette"},
    {"Sorted", 0, 1.f, 0.f, 1.f, "Palette"},
    {"Stepped", 0, 0.f, 0.f, 1.f, "Palette"},
    {"Offset", 10, 0.f, 0.f, 1.f, "Palette"},
    {"Spread", 10, 1.f, 0.f, 8.f, "Palette"},
    {"Reverse", 0, 0.f, 0.f, 1.f, "Palette"},
    {"Blend Wrap", 0, 0.f, 0.f, 1.f, "Palette"},
};

constexpr const char* kPaletteFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform int uMode;
uniform int uKeep;
uniform int uStepped;
uniform vec4 uRange;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 s = texture(InputTexture, uv * MaxUV);
  fragColor = vec4(zcPaletteRecolour(s.rgb, uMode, 0.0, 1.0, uKeep != 0, uStepped != 0, uRange), s.a);
}
)";

const std::string& paletteFragmentText() {
  static const std::string text = zorp::injectChunk(kPaletteFragment, ovrak::paletteGlslSource());
  return text;
}

class OvrakPalette final : public zorp::nativeeffect::SinglePassEffect {
 public:
  OvrakPalette()
      : SinglePassEffect(kPaletteParams, std::size(kPaletteParams), paletteFragmentText(),
                         "Created Ovrak Palette plugin (native effect)") {
    refresh();
  }
  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override {
    const FFResult r = SinglePassEffect::StartGL(viewport);
    if (r == FF_SUCCESS) locations_ = ovrak::palettes::PaletteLocations::find(pass_.program(), "uPalette0");
    return r;
  }
  FFResult StopGL() override {
    locations_ = {};
    return SinglePassEffect::StopGL();
  }
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    refresh();
    return drawSinglePass(pGL, pass_, zorp::nativeeffect::kEdgeClamp, 0, [&](zorp::Pass& p) {
      glUniform4fv(locations_.ramp, 8, &data_.ramp[0][0]);
      glUniform4fv(locations_.hue, 8, &data_.hue[0][0]);
      glUniform4fv(locations_.weight, 2, &data_.weight[0][0]);
      glUniform4fv(locations_.info, 1, data_.info.data());
      p.set1i("uMode", option(1, 1));
      p.set1i("uKeep", flag(2) ? 1 : 0);
      p.set1i("uStepped", flag(4) ? 1 : 0);
      p.set4f("uRange", number(5), number(6), flag(7) ? 1.f : 0.f, flag(8) ? 1.f : 0.f);
    });
  }

 private:
  // Parsing and the OKLab work run once per change of the text or of "Sorted".
  void refresh() {
    const bool sorted = flag(3);
    if (takeTextChange(0)) {
      text_ = copyText(0);
    } else if (built_ && sorted == builtSorted_) {
      return;
    }
    const std::optional<ovrak::Palette> parsed = ovrak::parsePaletteText(text_);
    data_ = ovrak::palettes::makeUniforms(parsed ? *parsed : ovrak::Palette{}, sorted);
    built_ = true;
    builtSorted_ = sorted;
  }

  ovrak::palettes::PaletteLocations locations_;
  ovrak::ZcPalette data_{};
  std::string text_;
  bool built_ = false;
  bool builtSorted_ = false;
};

PluginDescriptor gPaletteDescriptor(createPluginInstance<OvrakPalette>, "OV41", "Ovrak Palette",
                                    ovrak::ffgl::kTypeEffect,
                                    "The picture recoloured into a palette (Map or Snap) — Ovrak native effect",
                                    "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
