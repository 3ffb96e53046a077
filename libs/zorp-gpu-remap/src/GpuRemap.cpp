#include "zorp/gpu/GpuRemap.h"

namespace zorp::gpuremap {
namespace {

constexpr const char* kRemapChunk = R"glsl(
// Edges: 0 Transparent, 1 Clamp, 2 Mirror, 3 Repeat.
vec2 zrWrap(vec2 s, int edge) {
  if (edge == 2) return 1.0 - abs(mod(s, 2.0) - 1.0);
  if (edge == 3) return fract(s);
  return clamp(s, 0.0, 1.0);
}
float zrBand(float x, float lo, float hi, float aa) {
  return clamp((x - lo) / aa + 0.5, 0.0, 1.0) * clamp((hi - x) / aa + 0.5, 0.0, 1.0);
}
float zrCoverage(vec2 s, vec2 aa) { return zrBand(s.x, 0.0, 1.0, aa.x) * zrBand(s.y, 0.0, 1.0, aa.y); }
vec4 zrSample(sampler2D t, vec2 s, vec2 maxUV, int edge, int hwWrap) {
  vec2 aa = max(fwidth(s), vec2(1e-6));
  vec4 c = hwWrap == 1 ? texture(t, s) : texture(t, zrWrap(s, edge) * maxUV);
  if (edge == 0) c *= zrCoverage(s, aa);
  return c;
}
vec2 zrCanvas(vec2 uv, float aspect) { return vec2((uv.x - 0.5) * aspect, uv.y - 0.5); }
vec2 zrUv(vec2 q, float aspect) { return vec2(q.x / aspect + 0.5, q.y + 0.5); }
vec2 zrPolar(vec2 q) { return vec2(length(q), atan(q.y, q.x)); }
vec2 zrCartesian(float r, float theta) { return r * vec2(cos(theta), sin(theta)); }
vec2 zrReflect(vec2 q, vec2 origin, float angle) {
  vec2 n = vec2(-sin(angle), cos(angle));
  vec2 d = q - origin;
  return origin + d - 2.0 * dot(d, n) * n;
}
vec4 zrCell(vec2 q, vec2 cell) {
  vec2 g = q / max(cell, vec2(1e-6));
  vec2 i = floor(g);
  return vec4(i, g - i);
}
)glsl";

}  // namespace

const char* remapGlslSource() { return kRemapChunk; }

}  // namespace zorp::gpuremap
