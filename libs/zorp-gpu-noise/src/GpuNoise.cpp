#include "zorp/gpu/GpuNoise.h"

#include <GL/glew.h>

namespace zorp::gpunoise {
namespace {

constexpr const char* kNoiseChunk = R"glsl(
#define ZN_MAX_OCTAVES 8
uniform int zn_type;
uniform float zn_seed;
uniform float zn_period;
uniform int zn_harmonics;
uniform float zn_spread;
uniform float zn_gain;
uniform float zn_roughness;
uniform float zn_exponent;
uniform float zn_amplitude;
uniform float zn_offset;
uniform int zn_mono;

float zn_hash13(vec3 p3) {
  p3 = fract(p3 * 0.1031);
  p3 += dot(p3, p3.zyx + 31.32);
  return fract((p3.x + p3.y) * p3.z);
}
vec3 zn_hash33(vec3 p3) {
  p3 = fract(p3 * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yxz + 33.33);
  return fract((p3.xxy + p3.yxx) * p3.zyx) * 2.0 - 1.0;
}
vec3 zn_fade(vec3 f) { return f * f * f * (f * (f * 6.0 - 15.0) + 10.0); }
float zn_value(vec3 p) {
  vec3 i = floor(p);
  vec3 u = zn_fade(fract(p));
  float x00 = mix(zn_hash13(i), zn_hash13(i + vec3(1, 0, 0)), u.x);
  float x10 = mix(zn_hash13(i + vec3(0, 1, 0)), zn_hash13(i + vec3(1, 1, 0)), u.x);
  float x01 = mix(zn_hash13(i + vec3(0, 0, 1)), zn_hash13(i + vec3(1, 0, 1)), u.x);
  float x11 = mix(zn_hash13(i + vec3(0, 1, 1)), zn_hash13(i + vec3(1, 1, 1)), u.x);
  return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z) * 2.0 - 1.0;
}
float zn_grad(vec3 i, vec3 f, vec3 c) { return dot(zn_hash33(i + c), f - c); }
float zn_perlin(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  vec3 u = zn_fade(f);
  float x00 = mix(zn_grad(i, f, vec3(0, 0, 0)), zn_grad(i, f, vec3(1, 0, 0)), u.x);
  float x10 = mix(zn_grad(i, f, vec3(0, 1, 0)), zn_grad(i, f, vec3(1, 1, 0)), u.x);
  float x01 = mix(zn_grad(i, f, vec3(0, 0, 1)), zn_grad(i, f, vec3(1, 0, 1)), u.x);
  float x11 = mix(zn_grad(i, f, vec3(0, 1, 1)), zn_grad(i, f, vec3(1, 1, 1)), u.x);
  return clamp(mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z) * 1.4, -1.0, 1.0);
}
vec4 zn_permute(vec4 x) { return mod((x * 34.0 + 1.0) * x, 289.0); }
vec4 zn_taylorInvSqrt(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }
float zn_simplex(vec3 v) {
  const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
  const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);
  vec3 i = floor(v + dot(v, C.yyy));
  vec3 x0 = v - i + dot(i, C.xxx);
  vec3 g = step(x0.yzx, x0.xyz);
  vec3 l = 1.0 - g;
  vec3 i1 = min(g.xyz, l.zxy);
  vec3 i2 = max(g.xyz, l.zxy);
  vec3 x1 = x0 - i1 + C.xxx;
  vec3 x2 = x0 - i2 + C.yyy;
  vec3 x3 = x0 - D.yyy;
  i = mod(i, 289.0);
  vec4 p = zn_permute(zn_permute(zn_permute(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y + vec4(0.0, i1.y, i2.y, 1.0)) +
                      i.x + vec4(0.0, i1.x, i2.x, 1.0));
  vec3 ns = (1.0 / 7.0) * D.wyz - D.xzx;
  vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
  vec4 x_ = floor(j * ns.z);
  vec4 y_ = floor(j - 7.0 * x_);
  vec4 x = x_ * ns.x + ns.yyyy;
  vec4 y = y_ * ns.x + ns.yyyy;
  vec4 h = 1.0 - abs(x) - abs(y);
  vec4 b0 = vec4(x.xy, y.xy);
  vec4 b1 = vec4(x.zw, y.zw);
  vec4 s0 = floor(b0) * 2.0 + 1.0;
  vec4 s1 = floor(b1) * 2.0 + 1.0;
  vec4 sh = -step(h, vec4(0.0));
  vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
  vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
  vec3 p0 = vec3(a0.xy, h.x);
  vec3 p1 = vec3(a0.zw, h.y);
  vec3 p2 = vec3(a1.xy, h.z);
  vec3 p3 = vec3(a1.zw, h.w);
  vec4 norm = zn_taylorInvSqrt(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
  p0 *= norm.x;
  p1 *= norm.y;
  p2 *= norm.z;
  p3 *= norm.w;
  vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
  m = m * m;
  return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}
float zn_worley(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  float d = 1.0;
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) {
        vec3 g = vec3(x, y, z);
        vec3 r = g + zn_hash33(i + g) * 0.5 + 0.5 - f;
        d = min(d, dot(r, r));
      }
  return (1.0 - sqrt(d)) * 2.0 - 1.0;
}
float zn_random(vec3 p) { return zn_hash13(floor(p)) * 2.0 - 1.0; }
float zn_base(vec3 p) {
  if (zn_type == 0) return zn_perlin(p);
  if (zn_type == 1) return zn_simplex(p);
  if (zn_type == 2) return zn_value(p);
  if (zn_type == 3) return zn_worley(p);
  return zn_random(p);
}
float zn_fbm(vec3 p) {
  float sum = 0.0;
  float amp = 1.0;
  float norm = 0.0;
  float freq = 1.0;
  for (int i = 0; i < ZN_MAX_OCTAVES; ++i) {
    if (i > zn_harmonics) break;
    sum += amp * zn_base(p * freq);
    norm += amp;
    freq *= max(zn_spread, 1e-4);
    amp *= zn_roughness * zn_gain;
  }
  return norm > 1e-6 ? sum / norm : sum;
}
float zn_shape(float v) {
  v = sign(v) * pow(abs(v), max(zn_exponent, 1e-4));
  return zn_offset + zn_amplitude * v;
}
float zorpNoise(vec3 p) {
  vec3 q = p / max(zn_period, 1e-4) + vec3(17.0, 31.0, 13.0) * zn_seed;
  return zn_shape(zn_fbm(q));
}
vec3 zorpNoiseRGB(vec3 p) {
  if (zn_mono == 1) return vec3(zorpNoise(p));
  return vec3(zorpNoise(p), zorpNoise(p + vec3(19.19, 7.77, 3.33)), zorpNoise(p - vec3(11.30, 5.71, 8.90)));
}
)glsl";

}  // namespace

const char* noiseGlslSource() { return kNoiseChunk; }

void setUniforms(unsigned program, const NoiseParams& n) {
  const GLuint p = program;
  glUniform1i(glGetUniformLocation(p, "zn_type"), n.type);
  glUniform1f(glGetUniformLocation(p, "zn_seed"), n.seed);
  glUniform1f(glGetUniformLocation(p, "zn_period"), n.period);
  glUniform1i(glGetUniformLocation(p, "zn_harmonics"), n.harmonics);
  glUniform1f(glGetUniformLocation(p, "zn_spread"), n.spread);
  glUniform1f(glGetUniformLocation(p, "zn_gain"), n.gain);
  glUniform1f(glGetUniformLocation(p, "zn_roughness"), n.roughness);
  glUniform1f(glGetUniformLocation(p, "zn_exponent"), n.exponent);
  glUniform1f(glGetUniformLocation(p, "zn_amplitude"), n.amplitude);
  glUniform1f(glGetUniformLocation(p, "zn_offset"), n.offset);
  glUniform1i(glGetUniformLocation(p, "zn_mono"), n.mono);
}

}  // namespace zorp::gpunoise
