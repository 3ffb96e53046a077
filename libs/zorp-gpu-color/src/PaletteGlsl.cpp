// The palette chunk: recolours a straight sRGB colour with one palette, or two
// while fading, in OKLab. The palettes are read in place by number, never passed
// as struct arguments (a struct argument is copied per call). Its CPU twin is
// ovrak/palettes/Recolour.h: a change to one is made to both.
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

const float kZcpEps = 1e-5;
const float kZcpRampGain = 2.0;
const float kZcpSnapEps = 1e-4;
const float kZcpSnapGain = 2.0;
const float kZcpChromaPull = 0.0;
const float kZcpLightPull = 0.0;
const float kZcpGreyKnee = 0.04;
const int kZcpGamutIters = 2;
const int kZcpMap = 0;
const int kZcpSnap = 1;

vec4 zcpRamp(int w, int k) { return w == 0 ? uPalette0.ramp[k] : uPalette1.ramp[k]; }
vec4 zcpHue(int w, int k) { return w == 0 ? uPalette0.hue[k] : uPalette1.hue[k]; }
vec4 zcpWeight(int w, int k) { return w == 0 ? uPalette0.weight[k] : uPalette1.weight[k]; }
vec4 zcpInfo(int w) { return w == 0 ? uPalette0.info : uPalette1.info; }

float zcpDecode1(float x) { return x <= 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4); }
float zcpEncode1(float y) {
  y = clamp(y, 0.0, 1.0);
  return y <= 0.0031308 ? 12.92 * y : 1.055 * pow(y, 1.0 / 2.4) - 0.055;
}
vec3 zcSrgbToLinearExact(vec3 c) { return vec3(zcpDecode1(c.r), zcpDecode1(c.g), zcpDecode1(c.b)); }
vec3 zcLinearToSrgbExact(vec3 c) { return vec3(zcpEncode1(c.r), zcpEncode1(c.g), zcpEncode1(c.b)); }
float zcpCbrt(float x) { return pow(max(x, 0.0), 1.0 / 3.0); }

vec3 zcLinearToOklab(vec3 c) {
  float l = zcpCbrt(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
  float m = zcpCbrt(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
  float s = zcpCbrt(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
  return vec3(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
              1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
              0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s);
}
// Out-of-gamut results are legitimately negative: cubed by multiplication, unclamped.
vec3 zcOklabToLinear(vec3 q) {
  float l = q.x + 0.3963377774 * q.y + 0.2158037573 * q.z;
  float m = q.x - 0.1055613458 * q.y - 0.0638541728 * q.z;
  float s = q.x - 0.0894841775 * q.y - 1.2914855480 * q.z;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return vec3(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
              -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
              -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
}
vec3 zcSrgbToOklab(vec3 c) { return zcLinearToOklab(zcSrgbToLinearExact(clamp(c, 0.0, 1.0))); }

// range = (offset, spread, reverse, blend wrap); (0, 1, 0, 0) gives t = L exactly.
float zcPaletteT(float L, vec4 range) {
  float u = L * range.y + ((0.5 - 0.5 * range.y) + range.x);
  float t = (u < 0.0 || u > 1.0) ? u - floor(u) : u;
  return range.z > 0.5 ? 1.0 - t : t;
}

vec3 zcPaletteMap(vec3 lab, int w, bool keep, bool stepped, vec4 range) {
  int n = int(floor(zcpInfo(w).x + 0.5));
  if (n < 2) return lab;
  float L = clamp(lab.x, 0.0, 1.0);
  float t = zcPaletteT(L, range);
  vec3 r;
  if (stepped) {
    r = zcpRamp(w, min(int(floor(t * float(n))), n - 1)).xyz;
  } else {
    int segs = range.w > 0.5 ? n : n - 1;
    float x = t * float(segs);
    int i = min(int(floor(x)), segs - 1);
    float u = x - float(i);
    int i1 = i + 1 < n ? i + 1 : 0;
    vec4 q = zcpRamp(w, i) * (1.0 - u) + zcpRamp(w, i1) * u;
    // A blend of two saturated swatches keeps their chroma instead of sinking toward grey.
    float g = min(q.w / max(length(q.yz), kZcpEps), kZcpRampGain);
    r = vec3(q.x, q.yz * g);
  }
  if (keep) {
    float k = min(1.0, min(L / max(r.x, kZcpEps), (1.0 - L) / max(1.0 - r.x, kZcpEps)));
    r = vec3(L, r.yz * k);
  }
  return r;
}

vec3 zcPaletteSnap(vec3 lab, int w) {
  vec4 info = zcpInfo(w);
  if (int(floor(info.x + 0.5)) < 2) return lab;
  float C = length(lab.yz);
  vec2 h = lab.yz / max(C, kZcpEps);
  float W = 0.0;
  vec2 D = vec2(0.0);
  float Lt = 0.0;
  float Ct = 0.0;
  for (int k = 0; k < 8; ++k) {
    vec4 hk = zcpHue(w, k);
    float d = max(1.0 - dot(h, hk.xy), 0.0);
    float r = 1.0 / (d + kZcpSnapEps);
    float m = zcpWeight(w, k / 4)[k % 4] * r * r;
    W += m;
    D += m * hk.xy;
    Lt += m * hk.z;
    Ct += m * hk.w;
  }
  float iw = 1.0 / max(W, 1e-20);
  D *= iw;
  Lt *= iw;
  Ct *= iw;
  float g = min(1.0 / max(length(D), kZcpEps), kZcpSnapGain);
  float knee = smoothstep(0.0, kZcpGreyKnee, C);
  float Co = C + (Ct - C) * kZcpChromaPull * knee;
  float Lo = lab.x + (Lt - lab.x) * kZcpLightPull * knee;
  vec2 target = Co * D * g;
  float P = info.y;
  return vec3(lab.x * (1.0 - P) + Lo * P, lab.yz * (1.0 - P) + target * P);
}

// Chroma narrowed at constant lightness toward the gamut edge, the rest clamped.
vec3 zcPaletteGamutFit(vec3 lab) {
  float L = clamp(lab.x, 0.0, 1.0);
  float grey = L * L * L;
  float s = 1.0;
  vec3 v = zcOklabToLinear(vec3(L, lab.yz));
  for (int i = 0; i < kZcpGamutIters; ++i) {
    float hi = max(v.r, max(v.g, v.b));
    float lo = min(v.r, min(v.g, v.b));
    float k = 1.0;
    if (hi > 1.0) k = min(k, (1.0 - grey) / (hi - grey));
    if (lo < 0.0) k = min(k, grey / (grey - lo));
    s *= k;
    v = zcOklabToLinear(vec3(L, lab.yz * s));
  }
  return clamp(v, 0.0, 1.0);
}

vec3 zcpApply(vec3 lab, int mode, int w, bool keep, bool stepped, vec4 range) {
  return mode == kZcpSnap ? zcPaletteSnap(lab, w) : zcPaletteMap(lab, w, keep, stepped, range);
}

vec3 zcPaletteRecolour(vec3 c, int mode, float fade, float amount, bool keep, bool stepped, vec4 range) {
  if (uPalette0.info.x < 1.5 && fade <= 0.0) return c;
  vec3 lab = zcSrgbToOklab(c);
  vec3 r = zcpApply(lab, mode, 0, keep, stepped, range);
  if (fade > 0.0) r = r * (1.0 - fade) + zcpApply(lab, mode, 1, keep, stepped, range) * fade;
  vec3 wet = zcLinearToSrgbExact(zcPaletteGamutFit(r));
  return c * (1.0 - amount) + wet * amount;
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
