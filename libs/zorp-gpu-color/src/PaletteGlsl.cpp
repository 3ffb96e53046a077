// The palette chunk: recolours a straight sRGB colour with one palette, or two
// while fading, in OKLab. The palettes are read in place by number, never passed
// as struct arguments (a struct argument is copied per call).
#include "zorp/gpu/PaletteGlsl.h"

#include <GL/glew.h>

#include <string>

namespace ovrak {
namespace {

constexpr const char* kPaletteChunk = R"(
struct ZcPalette {
  vec4 ramp[8];
  vec4 hue[8];
  vec4 weight[2];
  vec4 info;
};
uniform ZcPalette uPalette0;
uniform ZcPalette uPalette1;

float zcpCount(int p) { return p == 0 ? uPalette0.info.x : uPalette1.info.x; }
vec4 zcpRamp(int p, int i) { return p == 0 ? uPalette0.ramp[i] : uPalette1.ramp[i]; }
vec4 zcpHue(int p, int i) { return p == 0 ? uPalette0.hue[i] : uPalette1.hue[i]; }
float zcpWeight(int p, int i) { return p == 0 ? uPalette0.weight[i / 4][i % 4] : uPalette1.weight[i / 4][i % 4]; }

vec3 zcSrgbToLinearExact(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, step(c, vec3(0.04045)));
}
vec3 zcLinearToSrgbExact(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, c * 12.92, step(c, vec3(0.0031308)));
}
vec3 zcLinearToOklab(vec3 c) {
  vec3 lms = vec3(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b,
                  0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b,
                  0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
  lms = pow(max(lms, vec3(0.0)), vec3(1.0 / 3.0));
  return vec3(0.2104542553 * lms.x + 0.7936177850 * lms.y - 0.0040720468 * lms.z,
              1.9779984951 * lms.x - 2.4285922050 * lms.y + 0.4505937099 * lms.z,
              0.0259040371 * lms.x + 0.7827717662 * lms.y - 0.8086757660 * lms.z);
}
vec3 zcOklabToLinear(vec3 lab) {
  vec3 lms = vec3(lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z,
                  lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z,
                  lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z);
  lms = lms * lms * lms;
  return vec3(4.0767416621 * lms.x - 3.3077115913 * lms.y + 0.2309699292 * lms.z,
              -1.2684380046 * lms.x + 2.6097574011 * lms.y - 0.3413193965 * lms.z,
              -0.0041960863 * lms.x - 0.7034186147 * lms.y + 1.7076147010 * lms.z);
}
bool zcpInGamut(vec3 c) { return all(greaterThanEqual(c, vec3(-1e-4))) && all(lessThanEqual(c, vec3(1.0 + 1e-4))); }

// Constant lightness: two steps that each scale the chroma so that the channel
// furthest out lands on the gamut edge (along the line from the grey of that
// lightness), then the residue clamped by the encoding.
vec3 zcpFitToSrgb(vec3 lab) {
  float grey = lab.x * lab.x * lab.x;
  vec3 lin = zcOklabToLinear(lab);
  for (int i = 0; i < 2; ++i) {
    if (zcpInGamut(lin)) break;
    float t = 1.0;
    for (int k = 0; k < 3; ++k) {
      float d = lin[k] - grey;
      if (lin[k] > 1.0 && d > 1e-6) t = min(t, (1.0 - grey) / d);
      if (lin[k] < 0.0 && d < -1e-6) t = min(t, grey / -d);
    }
    lab.yz *= clamp(t, 0.0, 1.0);
    lin = zcOklabToLinear(lab);
  }
  return zcLinearToSrgbExact(lin);
}

// Map: the lightness picks a place on the ramp; with keep the picture's own
// lightness stays (the fit then narrows a chroma it cannot hold).
vec3 zcpMap(int p, vec3 lab, bool keep, bool stepped, vec4 range) {
  int n = int(zcpCount(p) + 0.5);
  float u = (lab.x - 0.5) * range.y + 0.5 + range.x;
  if (u < 0.0 || u > 1.0) u = fract(u);
  if (range.z > 0.5) u = 1.0 - u;
  vec3 c;
  if (stepped) {
    c = zcpRamp(p, clamp(int(floor(u * float(n))), 0, n - 1)).xyz;
  } else if (range.w > 0.5) {
    float pos = u * float(n);
    int i = int(floor(pos)) % n;
    c = mix(zcpRamp(p, i).xyz, zcpRamp(p, (i + 1) % n).xyz, fract(pos));
  } else {
    float pos = u * float(n - 1);
    int i = clamp(int(floor(pos)), 0, n - 2);
    c = mix(zcpRamp(p, i).xyz, zcpRamp(p, i + 1).xyz, clamp(pos - float(i), 0.0, 1.0));
  }
  if (keep) c.x = lab.x;
  return c;
}

// Snap: the hue turns towards the swatch hues, each weighted by its chroma
// weight over the squared distance between the unit hues, as far as the
// palette's presence goes; lightness and chroma stay, grey stays grey.
vec3 zcpSnap(int p, vec3 lab) {
  float C = length(lab.yz);
  if (C <= 1e-6) return lab;
  vec2 h = lab.yz / C;
  vec2 sum = vec2(0.0);
  for (int k = 0; k < 8; ++k) {
    vec2 d = h - zcpHue(p, k).xy;
    sum += zcpHue(p, k).xy * (zcpWeight(p, k) / (dot(d, d) + 1e-4));
  }
  float len = length(sum);
  if (len <= 1e-6) return lab;
  float presence = p == 0 ? uPalette0.info.y : uPalette1.info.y;
  vec2 m = mix(h, sum / len, presence);
  float ml = length(m);
  m = ml <= 1e-6 ? sum / len : m / ml;
  return vec3(lab.x, m * C);
}

vec3 zcpApply(int p, vec3 lab, int mode, bool keep, bool stepped, vec4 range) {
  if (zcpCount(p) < 1.5) return lab;
  return mode == 1 ? zcpSnap(p, lab) : zcpMap(p, lab, keep, stepped, range);
}

vec3 zcPaletteRecolour(vec3 c, int mode, float fade, float amount, bool keep, bool stepped, vec4 range) {
  if (uPalette0.info.x < 1.5 && fade == 0.0) return c;
  vec3 lab = zcLinearToOklab(zcSrgbToLinearExact(c));
  vec3 r = zcpApply(0, lab, mode, keep, stepped, range);
  if (fade > 0.0) r = mix(r, zcpApply(1, lab, mode, keep, stepped, range), fade);
  return mix(c, zcpFitToSrgb(r), amount);
}
)";

}  // namespace

const char* paletteGlslSource() { return kPaletteChunk; }

namespace palettes {
PaletteLocations PaletteLocations::find(unsigned program, const char* structName) {
  PaletteLocations l;
  const std::string base(structName);
  l.ramp = glGetUniformLocation(program, (base + ".ramp").c_str());
  l.hue = glGetUniformLocation(program, (base + ".hue").c_str());
  l.weight = glGetUniformLocation(program, (base + ".weight").c_str());
  l.info = glGetUniformLocation(program, (base + ".info").c_str());
  return l;
}

}  // namespace palettes
}  // namespace ovrak
