// Source texts of the compositor's programs (GLSL 4.10 core).
#include "zorp/gpu/PaletteGlsl.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/engine/BlendMode.h"

namespace ovrak::engine {
namespace {

constexpr const char* kHeader = "#version 410 core\n";

constexpr const char* kQuadVertex = R"(#version 410 core
layout (location = 0) in vec2 aPos;
layout (location = 1) in vec2 aTexCoord;
out vec2 TexCoord;
void main() {
  gl_Position = vec4(aPos, 0.0, 1.0);
  TexCoord = aTexCoord;
}
)";

constexpr const char* kSourcesCopyFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uTexture;
void main() {
  FragColor = texture(uTexture, TexCoord);
}
)";

constexpr const char* kUnpremultiplyFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uTexture;
void main() {
  vec4 c = texture(uTexture, TexCoord);
  FragColor = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
}
)";

constexpr const char* kPremultiplyFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uTexture;
void main() {
  vec4 c = texture(uTexture, TexCoord);
  FragColor = vec4(c.rgb * c.a, c.a);
}
)";

constexpr const char* kGrayscaleFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uTexture;
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
void main() {
  vec4 c = texture(uTexture, TexCoord);
  FragColor = vec4(vec3(dot(c.rgb, kLuma) * c.a), 1.0);
}
)";

constexpr const char* kBackgroundFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform int uBackgroundType;
uniform vec2 uResolution;
void main() {
  if (uBackgroundType == 0) { FragColor = vec4(0.0); return; }
  if (uBackgroundType == 1) { FragColor = vec4(0.0, 0.0, 0.0, 1.0); return; }
  if (uBackgroundType == 2) { FragColor = vec4(1.0, 0.0, 1.0, 1.0); return; }
  vec2 p = TexCoord * uResolution;
  float d1 = mod(p.x + p.y, 20.0);
  float d2 = mod(p.x - p.y, 20.0);
  float line = max(step(d1, 2.0), step(d2, 2.0));
  FragColor = vec4(mix(vec3(0.5), vec3(0.3), line), 1.0);
}
)";

// Separable modes are per channel and branch-free; the conditions include
// equality exactly as step() does.
constexpr const char* kBlendChunk = R"(
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

vec3 colorBurn(vec3 Cb, vec3 Cs) {
  vec3 r = vec3(1.0) - min(vec3(1.0), (vec3(1.0) - Cb) / max(Cs, vec3(1e-6)));
  return mix(r, vec3(0.0), step(Cs, vec3(0.0)));
}
vec3 colorDodge(vec3 Cb, vec3 Cs) {
  vec3 r = min(vec3(1.0), Cb / max(vec3(1.0) - Cs, vec3(1e-6)));
  return mix(r, vec3(1.0), step(vec3(1.0), Cs));
}
vec3 hardLight(vec3 Cb, vec3 Cs) {
  vec3 s2 = 2.0 * Cs - 1.0;
  vec3 screen = Cb + s2 - Cb * s2;
  vec3 multiply = Cb * (2.0 * Cs);
  return mix(multiply, screen, step(vec3(0.5), Cs));
}
vec3 softLight(vec3 Cb, vec3 Cs) {
  vec3 d = mix(sqrt(Cb), ((16.0 * Cb - 12.0) * Cb + 4.0) * Cb, step(Cb, vec3(0.25)));
  vec3 hi = Cb + (2.0 * Cs - 1.0) * (d - Cb);
  vec3 lo = Cb - (1.0 - 2.0 * Cs) * Cb * (1.0 - Cb);
  return mix(lo, hi, step(vec3(0.5), Cs));
}
vec3 vividLight(vec3 Cb, vec3 Cs) {
  return mix(colorBurn(Cb, 2.0 * Cs), colorDodge(Cb, 2.0 * Cs - 1.0), step(vec3(0.5), Cs));
}
vec3 pinLight(vec3 Cb, vec3 Cs) {
  return mix(min(Cb, 2.0 * Cs), max(Cb, 2.0 * Cs - 1.0), step(vec3(0.5), Cs));
}
vec3 divideBlend(vec3 Cb, vec3 Cs) {
  vec3 r = min(vec3(1.0), Cb / max(Cs, vec3(1e-6)));
  return mix(r, vec3(1.0), step(Cs, vec3(0.0)));
}

vec3 blendFn(int mode, vec3 Cb, vec3 Cs) {
  if (mode == 1) return min(Cb, Cs);
  if (mode == 2) return Cb * Cs;
  if (mode == 3) return colorBurn(Cb, Cs);
  if (mode == 4) return max(vec3(0.0), Cb + Cs - 1.0);
  if (mode == 5) return max(Cb, Cs);
  if (mode == 6) return Cb + Cs - Cb * Cs;
  if (mode == 7) return colorDodge(Cb, Cs);
  if (mode == 8) return min(vec3(1.0), Cb + Cs);
  if (mode == 9) return hardLight(Cs, Cb);
  if (mode == 10) return softLight(Cb, Cs);
  if (mode == 11) return hardLight(Cb, Cs);
  if (mode == 12) return vividLight(Cb, Cs);
  if (mode == 13) return clamp(Cb + 2.0 * Cs - 1.0, 0.0, 1.0);
  if (mode == 14) return pinLight(Cb, Cs);
  if (mode == 15) return abs(Cb - Cs);
  if (mode == 16) return Cb + Cs - 2.0 * Cb * Cs;
  if (mode == 17) return max(vec3(0.0), Cb - Cs);
  if (mode == 18) return divideBlend(Cb, Cs);
  return Cs;
}

// Premultiplied in and out: A the backdrop, L the layer's texel, op its opacity.
vec4 layerBlend(int mode, vec4 A, vec4 L, float op) {
  vec4 B = L * op;
  if (mode == 19) return mix(A, vec4(L.rgb, 1.0), clamp(op, 0.0, 1.0));
  if (mode == 20 || mode == 21) {
    float k = clamp(dot(L.rgb, kLuma), 0.0, 1.0);
    if (mode == 21) k = 1.0 - k;
    return A * mix(1.0, k, clamp(op, 0.0, 1.0));
  }
  vec3 Cb = A.rgb / max(A.a, 1e-5);
  vec3 Cs = B.rgb / max(B.a, 1e-5);
  vec3 X = blendFn(mode, Cb, Cs);
  vec3 colour = B.a * (1.0 - A.a) * Cs + B.a * A.a * X + (1.0 - B.a) * A.a * Cb;
  float alpha = B.a + A.a * (1.0 - B.a);
  return vec4(colour, alpha);
}
)";

constexpr const char* kBlendMain = R"(
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uLayer0Tex;
uniform sampler2D uLayer1Tex;
uniform float uLayer0Opacity;
uniform float uLayer1Opacity;
uniform int uBlendMode;
// A per-mode build defines BLEND_MODE as a constant, so the compiler keeps only
// that mode's arithmetic; the generic build reads the uniform.
#ifndef BLEND_MODE
#define BLEND_MODE uBlendMode
#endif
void main() {
#ifdef BACKDROP_FETCH
  // The backdrop is a target of exactly this size: its texel, unfiltered.
  vec4 A = texelFetch(uLayer0Tex, ivec2(gl_FragCoord.xy), 0) * uLayer0Opacity;
#else
  vec4 A = texture(uLayer0Tex, TexCoord) * uLayer0Opacity;
#endif
  vec4 L = texture(uLayer1Tex, TexCoord);
  FragColor = layerBlend(BLEND_MODE, A, L, uLayer1Opacity);
}
)";

constexpr const char* kMaskingChunk = R"(
uniform sampler2D uMask;
uniform int uHasMask;
uniform float uMaskOpacity;
uniform int uAutoMask;
uniform float uAutoMaskThreshold;
uniform float uAutoMaskSoftness;
const vec3 kMaskLuma = vec3(0.2126, 0.7152, 0.0722);

// A specialised build may fix either stage off; the generic one reads the uniforms.
#ifndef MASK_AUTO_ON
#define MASK_AUTO_ON (uAutoMask != 0)
#endif
#ifndef MASK_TEX_ON
#define MASK_TEX_ON (uHasMask != 0)
#endif

// Only the alpha of the straight colour is cut.
vec4 applyMasking(vec4 c, vec2 p) {
  if (MASK_AUTO_ON) {
    float lo = uAutoMaskThreshold - uAutoMaskSoftness;
    float hi = max(lo + 1e-4, uAutoMaskThreshold + uAutoMaskSoftness);
    c.a *= smoothstep(lo, hi, dot(c.rgb, kMaskLuma));
  }
  if (MASK_TEX_ON) {
    vec4 m = texture(uMask, p);
    c.a *= mix(1.0, dot(m.rgb, kMaskLuma) * m.a, uMaskOpacity);
  }
  return c;
}
)";

constexpr const char* kMaskingMain = R"(
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uContent;
void main() {
  FragColor = applyMasking(texture(uContent, TexCoord), TexCoord);
}
)";

constexpr const char* kCrossfadeFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uFromTex;
uniform sampler2D uToTex;
uniform float uFromWeight;
uniform float uToWeight;
void main() {
  FragColor = texture(uFromTex, TexCoord) * uFromWeight + texture(uToTex, TexCoord) * uToWeight;
}
)";

constexpr const char* kRowMixFragment = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uFromTex;
uniform sampler2D uToTex;
uniform float uFromWeight;
uniform float uToWeight;
void main() {
  vec4 a = texture(uFromTex, TexCoord);
  vec4 b = texture(uToTex, TexCoord);
  float wa = a.a * uFromWeight;
  float wb = b.a * uToWeight;
  float alpha = wa + wb;
  FragColor = alpha > 0.0 ? vec4((a.rgb * wa + b.rgb * wb) / alpha, alpha) : vec4(0.0);
}
)";

// The effect rack, the colour stage and the opacity in one draw. Taps nest by
// level because GLSL has no recursion: level 0 reads tap0, level 1 reads tap1.
constexpr const char* kOnePassBody = R"(
in vec2 TexCoord;
layout (location = 0) out vec4 FragColor;
layout (location = 1) out vec4 RackOut;
uniform sampler2D uContent;
uniform sampler2D uHistory;
uniform int uEffect[4];
uniform float uAmount[4];
uniform float uCharacter[4];
uniform float uFeedbackAmount;
uniform float uFeedbackZoom;
uniform float uTime;
uniform vec2 uResolution;
uniform int uPremulIO;
uniform float uHue;
uniform float uSaturation;
uniform float uContentOpacity;
uniform int uPaletteOn;
uniform int uPaletteMode;
uniform float uPaletteFade;
uniform float uPaletteAmount;
uniform int uPaletteKeep;
uniform int uPaletteStepped;
uniform vec4 uPaletteRange;

const float TAU = 6.28318530717958647692;
const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

// A specialised build (FX_FIXED) has the live slots' effect ids, the two
// sampling slots and the premultiplied flag as constants, so the compiler
// keeps only the live stages; FX_NO_* drop a stage whose uniforms would leave
// every pixel unchanged. The generic build decides all of it per draw.
#ifdef FX_FIXED
const int kFxEffect[4] = int[4](FX_E0, FX_E1, FX_E2, FX_E3);
#define FX_EFFECT(i) kFxEffect[i]
#define FX_LIVE(i) (kFxEffect[i] != 0)
#define FX_PREMUL_IO FX_PREMUL
const int gSA = FX_SA;
const int gSB = FX_SB;
#else
#define FX_EFFECT(i) uEffect[i]
#define FX_LIVE(i) (uEffect[i] != 0 && uAmount[i] > 0.0)
#define FX_PREMUL_IO uPremulIO
int gSA = -1;
int gSB = -1;
#endif

bool fxLive(int i) { return FX_LIVE(i); }
bool fxSampling(int e) { return e == 6 || e == 10; }

vec4 unpremul(vec4 c) { return FX_PREMUL_IO == 0 ? c : vec4(c.rgb / max(c.a, 1e-6), c.a); }
vec4 repremul(vec4 c) {
  if (FX_PREMUL_IO == 0) return c;
  float a = clamp(c.a, 0.0, 1.0);
  return vec4(c.rgb * a, a);
}

float fxHash(float x) { return fract(sin(x * 127.1) * 43758.5453123); }
float noise1(float t) {
  float i = floor(t);
  float f = fract(t);
  f = f * f * (3.0 - 2.0 * f);
  return mix(fxHash(i), fxHash(i + 1.0), f) * 2.0 - 1.0;
}

vec2 uvMap(int e, float A, float C, vec2 uv) {
  if (e == 1) {
    vec2 d = uv - 0.5;
    float N = 2.0 + floor(14.0 * C + 0.5);
    float seg = TAU / N;
    float a = mod(atan(d.y, d.x), seg);
    a = min(a, seg - a);
    return mix(uv, 0.5 + length(d) * vec2(cos(a), sin(a)), A);
  }
  if (e == 2) {
    vec2 m = uv;
    if (C < 0.33333) m.x = 0.5 - abs(uv.x - 0.5);
    else if (C < 0.66667) m.y = 0.5 - abs(uv.y - 0.5);
    else m = 0.5 - abs(uv - 0.5);
    return mix(uv, m, A);
  }
  if (e == 3) {
    float F = mix(1.0, 12.0, C);
    return uv + A * 0.05 * vec2(sin(TAU * F * uv.y + uTime), sin(TAU * F * uv.x + 1.7 * uTime));
  }
  if (e == 4) {
    float px = mix(1.0, 64.0, A * A);
    float ar = sqrt(exp2(mix(-2.0, 2.0, C)));
    vec2 cell = vec2(px * ar, px / ar);
    return (floor(uv * uResolution / cell) + 0.5) * cell / uResolution;
  }
  if (e == 5) {
    float t = uTime * 30.0;
    float z = 1.0 + 0.1 * A * (1.0 - C) * noise1(t);
    vec2 off = A * 0.05 * C * vec2(noise1(t + 11.3), noise1(t + 27.9));
    return (uv - 0.5) / z + 0.5 + off;
  }
  return uv;
}

vec2 composeSpace(vec2 uv) {
  for (int i = 0; i < 4; ++i)
    if (fxLive(i)) uv = uvMap(FX_EFFECT(i), uAmount[i], uCharacter[i], uv);
  return uv;
}

vec3 pointwise(int e, float A, float C, vec3 c) {
  if (e == 7) {
    float L = 2.0 + floor(14.0 * C + 0.5);
    return mix(c, floor(c * L) / L, A);
  }
  if (e == 8) return mix(c, mix(c, 1.0 - c, step(vec3(C), c)), A);
  if (e == 9) {
    float T = mix(0.05, 0.95, C);
    return mix(c, vec3(step(T, dot(c, kLuma))), A);
  }
  return c;
}

vec3 pointwiseRange(vec3 c, int after, int before) {
  for (int i = 0; i < 4; ++i)
    if (i > after && i < before && fxLive(i)) c = pointwise(FX_EFFECT(i), uAmount[i], uCharacter[i], c);
  return c;
}

vec4 tap0(vec2 uv) {
  vec2 p = composeSpace(uv);
  vec4 c = applyMasking(unpremul(texture(uContent, p)), p);
  c.rgb = pointwiseRange(c.rgb, -1, gSA < 0 ? 4 : gSA);
  return c;
}

vec4 edge0(vec2 uv, float A, float C) {
  vec2 px = 1.0 / uResolution;
  vec4 centre = tap0(uv);
  vec3 tint = centre.rgb;
  float l[9];
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      int k = (j + 1) * 3 + (i + 1);
      vec3 t = k == 4 ? centre.rgb : tap0(uv + vec2(i, j) * px).rgb;
      l[k] = dot(t, kLuma);
      tint = max(tint, t);
    }
  float gx = l[0] + 2.0 * l[3] + l[6] - l[2] - 2.0 * l[5] - l[8];
  float gy = l[0] + 2.0 * l[1] + l[2] - l[6] - 2.0 * l[7] - l[8];
  float e = clamp(mix(1.0, 8.0, C) * length(vec2(gx, gy)), 0.0, 1.0);
  return vec4(mix(centre.rgb, tint * e, A), centre.a);
}

vec4 chroma0(vec2 uv, float A, float C) {
  vec2 d = A * 0.02 * vec2(1.0, uResolution.x / uResolution.y) * vec2(cos(TAU * C), sin(TAU * C));
  vec4 centre = tap0(uv);
  return vec4(tap0(uv + d).r, centre.g, tap0(uv - d).b, centre.a);
}

vec4 sample0(int s, vec2 uv) {
  return FX_EFFECT(s) == 6 ? edge0(uv, uAmount[s], uCharacter[s]) : chroma0(uv, uAmount[s], uCharacter[s]);
}

vec4 tap1(vec2 uv) {
  if (gSA < 0) return tap0(uv);
  vec4 c = sample0(gSA, uv);
  c.rgb = pointwiseRange(c.rgb, gSA, gSB < 0 ? 4 : gSB);
  return c;
}

vec4 edge1(vec2 uv, float A, float C) {
  vec2 px = 1.0 / uResolution;
  vec4 centre = tap1(uv);
  vec3 tint = centre.rgb;
  float l[9];
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      int k = (j + 1) * 3 + (i + 1);
      vec3 t = k == 4 ? centre.rgb : tap1(uv + vec2(i, j) * px).rgb;
      l[k] = dot(t, kLuma);
      tint = max(tint, t);
    }
  float gx = l[0] + 2.0 * l[3] + l[6] - l[2] - 2.0 * l[5] - l[8];
  float gy = l[0] + 2.0 * l[1] + l[2] - l[6] - 2.0 * l[7] - l[8];
  float e = clamp(mix(1.0, 8.0, C) * length(vec2(gx, gy)), 0.0, 1.0);
  return vec4(mix(centre.rgb, tint * e, A), centre.a);
}

vec4 chroma1(vec2 uv, float A, float C) {
  vec2 d = A * 0.02 * vec2(1.0, uResolution.x / uResolution.y) * vec2(cos(TAU * C), sin(TAU * C));
  vec4 centre = tap1(uv);
  return vec4(tap1(uv + d).r, centre.g, tap1(uv - d).b, centre.a);
}

vec4 sample1(int s, vec2 uv) {
  return FX_EFFECT(s) == 6 ? edge1(uv, uAmount[s], uCharacter[s]) : chroma1(uv, uAmount[s], uCharacter[s]);
}

void main() {
#ifndef FX_FIXED
  for (int i = 0; i < 4; ++i) {
    if (fxLive(i) && fxSampling(uEffect[i])) {
      if (gSA < 0) gSA = i;
      else if (gSB < 0) gSB = i;
    }
  }
#endif
  vec4 col;
  if (gSB < 0) {
    col = tap1(TexCoord);
  } else {
    col = sample1(gSB, TexCoord);
    col.rgb = pointwiseRange(col.rgb, gSB, 4);
  }
#ifndef FX_NO_FEEDBACK
  if (uFeedbackAmount > 0.0)
    col += uFeedbackAmount * unpremul(texture(uHistory, (TexCoord - 0.5) / uFeedbackZoom + 0.5));
#endif
  RackOut = repremul(col);
  col = clamp(col, 0.0, 1.0);
  vec3 rgb = col.rgb;
#ifndef FX_NO_PALETTE
  if (uPaletteOn != 0)
    rgb = zcPaletteRecolour(rgb, uPaletteMode, uPaletteFade, uPaletteAmount, uPaletteKeep != 0,
                            uPaletteStepped != 0, uPaletteRange);
#endif
#ifndef FX_NO_COLOUR
  if (uHue != 0.0) {
    vec3 k = vec3(0.57735);
    float c = cos(uHue);
    rgb = clamp(rgb * c + cross(k, rgb) * sin(uHue) + k * dot(k, rgb) * (1.0 - c), 0.0, 1.0);
  }
  if (uSaturation != 1.0) rgb = clamp(mix(vec3(dot(rgb, kLuma)), rgb, uSaturation), 0.0, 1.0);
#endif
  float a = col.a * uContentOpacity;
  FragColor = vec4(rgb * a, a);
}
)";

constexpr const char* kMappingVertex = R"(#version 410 core
layout (location = 0) in vec2 aPos;
layout (location = 1) in vec2 aUv;
uniform vec2 uOutputSize;
uniform vec4 uSliceAxes;
uniform vec2 uSliceCenter;
out vec2 vUv;
out vec2 vSliceUv;
out vec2 vOutUv;
void main() {
  gl_Position = vec4(aPos / uOutputSize * 2.0 - 1.0, 0.0, 1.0);
  vec2 local = aUv * 2.0 - 1.0;
  vUv = uSliceCenter + mat2(uSliceAxes.xy, uSliceAxes.zw) * local;
  vSliceUv = aUv;
  vOutUv = aPos / uOutputSize;
}
)";

constexpr const char* kMappingFragment = R"(#version 410 core
in vec2 vUv;
in vec2 vSliceUv;
in vec2 vOutUv;
out vec4 FragColor;
uniform sampler2D uSrc;
uniform float uOpacity;
uniform sampler2D uInMask[6];
uniform sampler2D uOutMask[6];
uniform int uInMaskCount;
uniform int uOutMaskCount;
uniform vec4 uInMaskParam[6];
uniform vec4 uOutMaskParam[6];
uniform vec4 uInMaskRect[6];
uniform vec4 uOutMaskRect[6];
uniform int uInMasked;
uniform int uOutMasked;

float maskValue(float m, vec4 param) {
  if (param.y > 0.5) m = clamp((m - 0.5) / max(fwidth(m), 1e-5) + 0.5, 0.0, 1.0);
  return m * param.x;
}
float insideRect(vec2 iu) {
  return step(0.0, iu.x) * step(iu.x, 1.0) * step(0.0, iu.y) * step(iu.y, 1.0);
}

void main() {
  if (vUv.x < 0.0 || vUv.x > 1.0 || vUv.y < 0.0 || vUv.y > 1.0) {
    FragColor = vec4(0.0);
    return;
  }
  float inMask = 0.0;
  for (int k = 0; k < 6; ++k) {
    if (k >= uInMaskCount) break;
    vec4 rect = uInMaskRect[k];
    vec2 iu = (vSliceUv - rect.xy) / rect.zw;
    float m = mix(uInMaskParam[k].z, texture(uInMask[k], iu).r, insideRect(iu));
    inMask += maskValue(m, uInMaskParam[k]);
  }
  float outMask = 0.0;
  for (int k = 0; k < 6; ++k) {
    if (k >= uOutMaskCount) break;
    vec4 rect = uOutMaskRect[k];
    vec2 iu = (vOutUv - rect.xy) / rect.zw;
    float m = mix(uOutMaskParam[k].z, texture(uOutMask[k], iu).r, insideRect(iu));
    outMask += maskValue(m, uOutMaskParam[k]);
  }
  float mask = (uInMasked != 0 ? min(inMask, 1.0) : 1.0) * (uOutMasked != 0 ? min(outMask, 1.0) : 1.0);
  FragColor = texture(uSrc, vUv) * (uOpacity * mask);
}
)";

constexpr const char* kBakeVertex = R"(#version 410 core
void main() {
  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";

constexpr const char* kBakeFragment = R"(#version 410 core
out vec4 FragColor;
uniform sampler2D uSource;
uniform int uCut;
uniform int uInvert;
void main() {
  int v = int(texelFetch(uSource, ivec2(gl_FragCoord.xy), 0).r * 255.0 + 0.5);
  int b;
  if (uCut <= 0) b = uInvert != 0 ? 255 - v : v;
  else b = uInvert != 0 ? clamp(127 - (v - uCut), 0, 255) : clamp(v - uCut + 128, 0, 255);
  FragColor = vec4(float(b) / 255.0);
}
)";

}  // namespace

std::string_view layerBlendGlsl() { return kBlendChunk; }

RendererSources RendererSources::defaults() {
  RendererSources s;
  s.quadVertex = kQuadVertex;
  s.copyFragment = kSourcesCopyFragment;
  s.backgroundFragment = kBackgroundFragment;
  s.maskingFragment = std::string(kHeader) + kMaskingChunk + kMaskingMain;
  s.blendFragment = std::string(kHeader) + kBlendChunk + kBlendMain;
  s.grayscaleFragment = kGrayscaleFragment;
  s.crossfadeFragment = kCrossfadeFragment;
  s.rowMixFragment = kRowMixFragment;
  s.onePassFragment = std::string(kHeader) + kMaskingChunk + paletteGlslSource() + kOnePassBody;
  s.unpremultiplyFragment = kUnpremultiplyFragment;
  s.premultiplyFragment = kPremultiplyFragment;
  s.mappingVertex = kMappingVertex;
  s.mappingFragment = kMappingFragment;
  s.bakeVertex = kBakeVertex;
  s.bakeFragment = kBakeFragment;
  return s;
}

}  // namespace ovrak::engine
