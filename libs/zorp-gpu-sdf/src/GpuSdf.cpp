#include "zorp/gpu/GpuSdf.h"

namespace zorp::gpusdf {
namespace {

constexpr const char* kSdfChunk = R"glsl(
const float ZSD_PI = 3.14159265359;
float zsdCircle(vec2 p, float r) { return length(p) - r; }
float zsdBox(vec2 p, vec2 halfSize) {
  vec2 d = abs(p) - halfSize;
  return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0);
}
float zsdSegment(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}
float zsdNgon(vec2 p, float r, int n) {
  float sides = float(max(n, 3));
  float an = ZSD_PI / sides;
  float he = r * tan(an);
  p = vec2(-p.y, -p.x);
  float bn = 2.0 * an * floor((atan(p.y, p.x) + an) / (2.0 * an));
  float c = cos(-bn);
  float s = sin(-bn);
  p = vec2(c * p.x - s * p.y, s * p.x + c * p.y);
  return length(p - vec2(r, clamp(p.y, -he, he))) * sign(p.x - r);
}
float zsdStar(vec2 p, float r, int n, float inset) {
  float points = float(max(n, 3));
  float m = mix(2.0, points, clamp(inset, 0.0, 1.0));
  float an = ZSD_PI / points;
  float en = ZSD_PI / max(m, 2.0);
  vec2 acs = vec2(cos(an), sin(an));
  vec2 ecs = vec2(cos(en), sin(en));
  float bn = mod(atan(p.x, p.y), 2.0 * an) - an;
  p = length(p) * vec2(cos(bn), abs(sin(bn)));
  p -= r * acs;
  p += ecs * clamp(-dot(p, ecs), 0.0, r * acs.y / max(ecs.y, 1e-6));
  return length(p) * sign(p.x);
}
float zsdCross(vec2 p, float arm, float thickness) {
  vec2 q = abs(p);
  return min(zsdBox(q, vec2(arm, thickness)), zsdBox(q, vec2(thickness, arm)));
}
float zsdRing(float d, float halfWidth) { return abs(d) - halfWidth; }
float zsdRepeatRadial(float d, float spacing) {
  if (spacing <= 0.0) return d;
  return abs(mod(d + 0.5 * spacing, spacing) - 0.5 * spacing);
}
float zsdSmin(float a, float b, float k) {
  if (k <= 0.0) return min(a, b);
  float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return mix(b, a, h) - k * h * (1.0 - h);
}
float zsFill(float d, float softnessPx) {
  float w = fwidth(d);
  float e = w * (0.5 + max(softnessPx, 0.0));
  return 1.0 - smoothstep(-e, e, d);
}
float zsStroke(float d, float widthPx, float softnessPx) {
  float w = fwidth(d);
  float half_ = 0.5 * max(widthPx, 0.0) * w;
  return zsFill(abs(d) - half_, softnessPx);
}
float zsGlow(float d, float k) {
  if (k <= 0.0) return 0.0;
  float f = k / (k + max(d, 0.0));
  return f * f;
}
)glsl";

}  // namespace

const char* sdfGlslSource() { return kSdfChunk; }

}  // namespace zorp::gpusdf
