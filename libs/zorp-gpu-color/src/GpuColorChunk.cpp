// The colour chunk: pure functions, no uniforms, every name starting with zc.
#include "zorp/gpu/GpuColor.h"

namespace zorp::gpucolor {
namespace {

constexpr const char* kColorChunk = R"glsl(
// ---- colour space, house palette, posterize, dither
vec3 zcToLinear(vec3 srgb) { return pow(max(srgb, vec3(0.0)), vec3(2.2)); }
vec3 zcToSrgb(vec3 lin) { return pow(max(lin, vec3(0.0)), vec3(1.0 / 2.2)); }
float zcBias(float t, float mixBias) { return pow(clamp(t, 0.0, 1.0), exp2((0.5 - mixBias) * 4.0)); }
vec3 zcPalette(vec3 a, vec3 b, float t, float mixBias) {
  return zcToSrgb(mix(zcToLinear(a), zcToLinear(b), zcBias(t, mixBias)));
}
float zcPosterize(float t, float bands) {
  if (bands < 2.0) return t;
  return min(floor(clamp(t, 0.0, 1.0) * bands), bands - 1.0) / max(1.0, bands - 1.0);
}
float zcDither(vec2 fragCoord) {
  float n = fract(52.9829189 * fract(dot(fragCoord, vec2(0.06711056, 0.00583715))));
  return (n - 0.5) / 255.0;
}

// ---- the alpha contract: straight in and out unless a name says premultiplied
vec4 zcMixA(vec4 x, vec4 y, float s) {
  float wx = (1.0 - s) * x.a;
  float wy = s * y.a;
  float a = wx + wy;
  vec3 rgb = a > 1e-6 ? (x.rgb * wx + y.rgb * wy) / a : mix(x.rgb, y.rgb, s);
  return vec4(rgb, a);
}
vec4 zcPaletteA(vec3 a, float alphaA, vec3 b, float alphaB, float t, float mixBias) {
  vec4 m = zcMixA(vec4(zcToLinear(a), alphaA), vec4(zcToLinear(b), alphaB), zcBias(t, mixBias));
  return vec4(zcToSrgb(m.rgb), m.a);
}
vec4 zcTail(vec3 color, float brightness, float opacity) {
  return vec4(clamp(zcToSrgb(zcToLinear(color) * max(brightness, 0.0)), 0.0, 1.0), clamp(opacity, 0.0, 1.0));
}
vec4 zcTailA(vec4 color, float brightness, float opacity) { return zcTail(color.rgb, brightness, opacity * color.a); }
vec4 zcOpacity(vec4 straight, float opacity) { return vec4(straight.rgb, straight.a * clamp(opacity, 0.0, 1.0)); }
vec4 zcOver(vec4 top, vec4 ground) {
  float ta = clamp(top.a, 0.0, 1.0);
  float ga = clamp(ground.a, 0.0, 1.0) * (1.0 - ta);
  float a = ta + ga;
  vec3 rgb = a > 1e-6 ? (top.rgb * ta + ground.rgb * ga) / a : vec3(0.0);
  return vec4(rgb, a);
}
vec4 zcUnpremul(vec4 premul) {
  vec3 p = max(premul.rgb, vec3(0.0));
  float a = clamp(max(premul.a, max(p.r, max(p.g, p.b))), 0.0, 1.0);
  return a > 1e-6 ? vec4(clamp(p / a, 0.0, 1.0), a) : vec4(0.0);
}
vec4 zcPremul(vec4 straight) { return vec4(straight.rgb * straight.a, straight.a); }
vec4 zcAddLight(vec4 light, vec4 ground) {
  float ga = clamp(ground.a, 0.0, 1.0);
  float la = clamp(light.a, 0.0, 1.0);
  return zcUnpremul(vec4(ground.rgb * ga + light.rgb, la + ga * (1.0 - la)));
}
vec4 zcTailLight(vec3 light, float brightness, float opacity, float background) {
  vec3 lit = zcTail(light, brightness, 1.0).rgb;
  return zcOpacity(zcAddLight(vec4(lit, 0.0), vec4(0.0, 0.0, 0.0, background)), opacity);
}

// ---- grading on display values (white balance alone in linear light)
float zcLuma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
vec3 zcBrightness(vec3 c, float v) { return c + v; }
vec3 zcContrast(vec3 c, float v) {
  float k = 1.0 + clamp(v, -1.0, 1.0);
  return (c - 0.5) * (k * k) + 0.5;
}
vec3 zcGamma(vec3 c, float g) { return pow(max(c, vec3(0.0)), vec3(1.0 / max(g, 1e-4))); }
vec3 zcSaturate(vec3 c, float v) { return mix(vec3(zcLuma(c)), c, 1.0 + v); }
vec3 zcHueRotate(vec3 c, float degrees) {
  float y = dot(c, vec3(0.299, 0.587, 0.114));
  float i = dot(c, vec3(0.595716, -0.274453, -0.321263));
  float q = dot(c, vec3(0.211456, -0.522591, 0.311135));
  float r = radians(degrees);
  float cr = cos(r);
  float sr = sin(r);
  float i2 = i * cr - q * sr;
  float q2 = i * sr + q * cr;
  return vec3(y + 0.956295720 * i2 + 0.621024416 * q2, y - 0.272122099 * i2 - 0.647380597 * q2,
              y - 1.106989017 * i2 + 1.704614998 * q2);
}
vec3 zcTemperature(vec3 c, float temp, float tint) {
  vec3 gain = vec3(exp2(0.5 * temp), exp2(-0.5 * tint), exp2(-0.5 * temp));
  gain /= dot(gain, vec3(0.2126, 0.7152, 0.0722));
  return zcToSrgb(zcToLinear(c) * gain);
}
vec3 zcLevels(vec3 c, vec3 inBlack, vec3 inWhite, vec3 gamma, vec3 outBlack, vec3 outWhite) {
  vec3 w = max(inWhite, inBlack + 1e-3);
  vec3 x = clamp((c - inBlack) / (w - inBlack), 0.0, 1.0);
  x = pow(x, 1.0 / max(gamma, vec3(1e-4)));
  return mix(outBlack, outWhite, x);
}
vec3 zcLevels(vec3 c, float inBlack, float inWhite, float gamma, float outBlack, float outWhite) {
  return zcLevels(c, vec3(inBlack), vec3(inWhite), vec3(gamma), vec3(outBlack), vec3(outWhite));
}
vec3 zcRamp3(float t, vec3 shadows, vec3 mids, vec3 highs, float midpoint) {
  float x = clamp(t, 0.0, 1.0);
  float m = clamp(midpoint, 1e-3, 1.0 - 1e-3);
  vec3 s = zcToLinear(shadows);
  vec3 d = zcToLinear(mids);
  vec3 h = zcToLinear(highs);
  vec3 lin = x < m ? mix(s, d, x / m) : mix(d, h, (x - m) / (1.0 - m));
  return zcToSrgb(lin);
}
float zcSoftStep(float x, float level, float softness) {
  if (softness <= 0.0) return step(level, x);
  return smoothstep(level - softness * 0.5, level + softness * 0.5, x);
}
float zcChannel(vec3 c, float a, int which) {
  if (which == 1) return c.r;
  if (which == 2) return c.g;
  if (which == 3) return c.b;
  if (which == 4) return a;
  if (which == 5) return max(c.r, max(c.g, c.b));
  if (which == 6) return min(c.r, min(c.g, c.b));
  return zcLuma(c);
}

// ---- keying: a matte, 1 keep and 0 keyed out
vec4 zcMatteOut(vec3 c, float a, float matte, bool keepAlpha, bool showMatte) {
  float m = clamp(matte, 0.0, 1.0);
  if (showMatte) return vec4(m, m, m, 1.0);
  return vec4(c, keepAlpha ? a * m : m);
}
float zcKeyLuma(vec3 c, float a, int which, float level, float softness, bool invert) {
  float m = zcSoftStep(zcChannel(c, a, which), level, softness);
  return invert ? 1.0 - m : m;
}
vec3 zcYCbCr(vec3 c) {
  float y = zcLuma(c);
  return vec3(y, (c.b - y) / 1.8556, (c.r - y) / 1.5748);
}
float zcKeyChroma(vec3 c, vec3 key, float tolerance, float softness, float lumaWeight) {
  vec3 p = zcYCbCr(c);
  vec3 k = zcYCbCr(key);
  float d = length(vec3(p.y - k.y, p.z - k.z, lumaWeight * (p.x - k.x)));
  float tol = max(tolerance, 0.0);
  float s = clamp(softness, 0.0, 1.0);
  return zcSoftStep(d, tol * (1.0 - 0.5 * s), tol * s);
}
vec3 zcSpill(vec3 c, vec3 key, float amount) {
  float hi = max(key.r, max(key.g, key.b));
  float lo = min(key.r, min(key.g, key.b));
  if (hi - lo < 1e-3) return c;
  vec3 r = c;
  if (key.g >= key.r && key.g >= key.b) r.g = min(c.g, 0.5 * (c.r + c.b));
  else if (key.r >= key.b) r.r = min(c.r, 0.5 * (c.g + c.b));
  else r.b = min(c.b, 0.5 * (c.r + c.g));
  return mix(c, r, clamp(amount, 0.0, 1.0));
}
float zcChoke(float matte, float choke) {
  // A hard matte stays put: at full erosion the formula alone would drop a 1 to 0.
  if (matte >= 1.0) return 1.0;
  if (matte <= 0.0) return 0.0;
  float k = clamp(choke, -1.0, 1.0);
  if (k >= 0.0) return clamp((matte - k) / max(1.0 - k, 1e-3), 0.0, 1.0);
  return clamp(matte / max(1.0 + k, 1e-3), 0.0, 1.0);
}

// ---- blending: the W3C separable composite, straight in and out
vec4 zcBlend(vec4 dst, vec4 src, int mode) {
  float sa = clamp(src.a, 0.0, 1.0);
  float da = clamp(dst.a, 0.0, 1.0);
  vec3 b = src.rgb;
  if (mode == 1) b = dst.rgb + src.rgb;
  else if (mode == 2) b = dst.rgb + src.rgb - dst.rgb * src.rgb;
  else if (mode == 3) b = max(dst.rgb, src.rgb);
  float a = sa + da * (1.0 - sa);
  vec3 cp = src.rgb * sa * (1.0 - da) + dst.rgb * da * (1.0 - sa) + sa * da * b;
  return a > 0.0 ? vec4(cp / a, a) : vec4(0.0, 0.0, 0.0, a);
}
)glsl";

}  // namespace

const char* colorGlslSource() { return kColorChunk; }

}  // namespace zorp::gpucolor
