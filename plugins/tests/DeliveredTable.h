#pragma once
// The delivered effect and source libraries and what each must answer with.
#include <cstdint>

namespace ovrak::test {

struct DeliveredRow {
  const char* file;
  const char* id;
  const char* name;
  std::uint32_t parameters;
  const char* firstParameter;
  const char* lastParameter;
  bool source = false;
  std::uint32_t majorVersion = 1;
};

inline const DeliveredRow kDelivered[] = {
    {"ffgl-plugin-ovrak-color.so", "OV26", "Ovrak Color", 7, "Brightness", "Tint"},
    {"ffgl-plugin-ovrak-levels.so", "OV27", "Ovrak Levels", 14, "Input Black", "Blue Gamma"},
    {"ffgl-plugin-ovrak-blur.so", "OV38", "Ovrak Blur", 8, "Radius", "Quality"},
    {"ffgl-plugin-ovrak-tint.so", "OV28", "Ovrak Tint", 11, "Shadows R", "Source"},
    {"ffgl-plugin-ovrak-threshold.so", "OV29", "Ovrak Threshold", 12, "Level", "Above Alpha"},
    {"ffgl-plugin-ovrak-luma-key.so", "OV30", "Ovrak Luma Key", 6, "Source", "Show Matte"},
    {"ffgl-plugin-ovrak-chroma-key.so", "OV31", "Ovrak Chroma Key", 10, "Key R", "Show Matte"},
    {"ffgl-plugin-ovrak-mask.so", "OV32", "Ovrak Mask", 10, "Shape", "Outside"},
    {"ffgl-plugin-ovrak-vignette.so", "OV33", "Ovrak Vignette", 9, "Centre X", "Strength"},
    {"ffgl-plugin-ovrak-mirror.so", "OV34", "Ovrak Mirror", 10, "Mode", "Opacity"},
    {"ffgl-plugin-ovrak-kaleido.so", "OV35", "Ovrak Kaleido", 8, "Segments", "Edge"},
    {"ffgl-plugin-ovrak-repeat.so", "OV36", "Ovrak Repeat", 8, "Columns", "Origin Y"},
    {"ffgl-plugin-ovrak-glow.so", "OV39", "Ovrak Glow", 10, "Threshold", "Keep Picture"},
    {"ffgl-plugin-ovrak-transform.so", "OV25", "Ovrak Transform", 25, "Translate X", "Opacity"},
    {"ffgl-plugin-ovrak-pixelate.so", "OV37", "Ovrak Pixelate", 6, "Cells", "Angle"},
    {"ffgl-plugin-ovrak-feedback.so", "OV40", "Ovrak Feedback", 13, "Trail", "Clear"},
    {"ffgl-plugin-ovrak-palette.so", "OV41", "Ovrak Palette", 9, "Palette", "Blend Wrap"},
    {"ffgl-plugin-ovrak-solid.so", "OV01", "Ovrak Solid", 16, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-gradient.so", "OV02", "Ovrak Gradient", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-checker.so", "OV11", "Ovrak Checker", 21, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-plasma.so", "OV13", "Ovrak Plasma", 20, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-stripes.so", "OV03", "Ovrak Stripes", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-noise.so", "OV06", "Ovrak Noise", 24, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-strobe.so", "OV10", "Ovrak Strobe", 20, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-rays.so", "OV08", "Ovrak Rays", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-dots.so", "OV05", "Ovrak Dots", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-scan.so", "OV09", "Ovrak Scan", 21, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-voronoi.so", "OV12", "Ovrak Voronoi", 21, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-tunnel.so", "OV15", "Ovrak Tunnel", 23, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-rings.so", "OV18", "Ovrak Rings", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-blobs.so", "OV17", "Ovrak Blobs", 21, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-clouds.so", "OV23", "Ovrak Clouds", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-waves.so", "OV14", "Ovrak Waves", 25, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-grid.so", "OV04", "Ovrak Grid", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-tiles.so", "OV19", "Ovrak Tiles", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-shapes.so", "OV07", "Ovrak Shapes", 24, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-bars.so", "OV22", "Ovrak Bars", 29, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-starfield.so", "OV16", "Ovrak Starfield", 23, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-lightning.so", "OV21", "Ovrak Lightning", 21, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-particles.so", "OV20", "Ovrak Particles", 22, "Speed", "Opacity", true},
    {"ffgl-plugin-ovrak-text.so", "OV24", "Ovrak Text", 39, "Speed", "Opacity", true, 2},
};

}  // namespace ovrak::test
