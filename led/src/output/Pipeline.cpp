// The per-frame pixel pipeline: sampled colours through looks, corrections,
// white extraction, gamma and level into the channel bytes of every universe.
// Runs on the "led" thread; allocates nothing once the plan is built.
#include <algorithm>
#include <cmath>

#include "ovrak/led/OutputPlan.h"

namespace led_ent {

namespace {

constexpr std::uint8_t kPipeBayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                         12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                         3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                         15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

float pipeClamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

void pipeWrite(std::vector<UniverseFrame>& frames, const PixelRoute& r, std::int32_t b, std::uint8_t value) {
  if (b < r.firstCount) {
    const std::int32_t c = r.start + b;
    if (c >= 0 && c < 512) frames[r.universe].data[c] = value;
  } else if (r.next >= 0) {
    const std::int32_t c = r.nextStart + b - r.firstCount;
    if (c >= 0 && c < 512) frames[r.next].data[c] = value;
  }
}

}  // namespace

float OutputPlan::gammaLookup(std::int32_t table, float v) const {
  if (table < 0) return v;
  if (v <= 0.f) return 0.f;
  const GammaTable& t = gammaTables[table];
  if (v > 1.f) return std::pow(v, t.gamma);
  const float x = v * 1024.f;
  const int n = static_cast<int>(x);
  return t.table[n] + (t.table[n + 1] - t.table[n]) * (x - static_cast<float>(n));
}

void OutputPlan::shadePixel(std::int32_t i, const SampleFrame& s, const FrameSettings& fs, float k,
                            std::array<float, 6>& out, float& coverageOut, float& alphaOut,
                            PixelTrace* trace) const {
  out.fill(0.f);
  coverageOut = 0.f;
  alphaOut = 0.f;
  if (pixelFlags[i] & 3u) return;
  const bool sampled = s.pixelCount == pixelCount;
  float R = sampled ? s.r[i] : 0.f, G = sampled ? s.g[i] : 0.f, B = sampled ? s.b[i] : 0.f, A = sampled ? s.a[i] : 0.f;
  if (trace) trace->sample = {R, G, B, A};
  float groupLevel = 1.f;
  bool direct = false;
  for (std::uint32_t bits = pixelGroups[i]; bits;) {
    const int g = 31 - __builtin_clz(bits);
    bits &= ~(1u << g);
    if (static_cast<std::size_t>(g) < fs.groupLevels.size()) groupLevel *= fs.groupLevels[g];
    if (!direct && static_cast<std::size_t>(g) < fs.groupDirect.size() && fs.groupDirect[g] == 1 &&
        static_cast<std::size_t>(g) < fs.groupColours.size()) {
      const auto& c = fs.groupColours[g];
      R = c[0], G = c[1], B = c[2], A = c[3];
      direct = true;
      if (trace) trace->direct = g;
    }
  }
  R = pipeClamp01(R), G = pipeClamp01(G), B = pipeClamp01(B);
  const float alpha = pipeClamp01(A);
  if (trace) trace->source = trace->hueSat = trace->matrix = {R, G, B};
  const EffectiveCorrection& c = corrections[pixelCorrection[i]];
  const CorrectionFlags& f = correctionFlags[pixelCorrection[i]];
  if (f.hueSat) {
    if (c.hue != 0.f) {
      const double th = c.hue * M_PI / 180.0, co = std::cos(th), si = std::sin(th);
      const float C = static_cast<float>(co + (1 - co) / 3), P = static_cast<float>((1 - co) / 3 + si / std::sqrt(3.0)),
                  D = static_cast<float>((1 - co) / 3 - si / std::sqrt(3.0));
      const float r2 = C * R + D * G + P * B, g2 = P * R + C * G + D * B, b2 = D * R + P * G + C * B;
      R = r2, G = g2, B = b2;
    }
    if (c.sat != 1.f) {
      const float Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
      R = Y + (R - Y) * c.sat, G = Y + (G - Y) * c.sat, B = Y + (B - Y) * c.sat;
    }
    R = std::max(R, 0.f), G = std::max(G, 0.f), B = std::max(B, 0.f);
    if (trace) trace->hueSat = trace->matrix = {R, G, B};
  }
  if (f.matrix) {
    const auto& m = c.matrix;
    const float r2 = m[0] * R + m[1] * G + m[2] * B, g2 = m[3] * R + m[4] * G + m[5] * B,
                b2 = m[6] * R + m[7] * G + m[8] * B;
    R = std::max(r2, 0.f), G = std::max(g2, 0.f), B = std::max(b2, 0.f);
    if (trace) trace->matrix = {R, G, B};
  }
  const PixelTypeInfo& t = typeInfo[pixelTypeIndex[i]];
  float W = 0.f, WW = 0.f, CW = 0.f;
  if (t.whiteMode == 3 && t.hasTunableWhite) {
    const float cct = fs.cct > 0.f ? fs.cct : t.cctK;
    const float m = t.coolK == t.warmK ? 0.5f : pipeClamp01((cct - t.warmK) / (t.coolK - t.warmK));
    const float x = std::max({R, G, B});
    WW = (1.f - m) * x, CW = m * x;
  } else if (t.hasWhite) {
    if (t.whiteMode == 1) {
      W = pipeClamp01(t.whiteFactor) * std::min({R, G, B});
      R -= W, G -= W, B -= W;
    } else if (t.whiteMode == 2) {
      W = pipeClamp01(0.2126f * R + 0.7152f * G + 0.0722f * B);
      R = G = B = 0.f;
    }
  }
  if (trace) trace->white = {R, G, B, W, WW, CW};
  if (f.gamma) {
    R = gammaLookup(f.gammaTable[0], R), G = gammaLookup(f.gammaTable[1], G), B = gammaLookup(f.gammaTable[2], B);
    if (t.hasWhite || t.hasTunableWhite)
      W = gammaLookup(f.gammaTable[3], W), WW = gammaLookup(f.gammaTable[3], WW), CW = gammaLookup(f.gammaTable[3], CW);
  }
  const float L = groupLevel * c.level * fs.level * k;
  if (trace) {
    trace->gamma = {R, G, B, W, WW, CW};
    trace->corrected = {f.gain[0] * R * c.level, f.gain[1] * G * c.level, f.gain[2] * B * c.level,
                        W * c.level,         WW * c.level,        CW * c.level};
    trace->level = c.level, trace->groupLevel = groupLevel, trace->master = fs.level, trace->blackout = 1.f - k;
  }
  out = {L * f.gain[0] * R, L * f.gain[1] * G, L * f.gain[2] * B, L * W, L * WW, L * CW};
  if (f.floorCeiling)
    for (int ch = 0; ch < 6; ++ch) {
      const int e = ch < 3 ? ch : 3;
      out[ch] = out[ch] < c.floor[e] ? 0.f : std::min(out[ch], c.ceiling[e]);
    }
  coverageOut = pipeClamp01(L * alpha);
  alphaOut = alpha;
  if (trace) trace->look = out;
}

void OutputPlan::exprInputs(std::int32_t i, double now, ExprInputs& out) const {
  out = {colour[0][i], colour[1][i], colour[2][i], colour[3][i], alpha[i], static_cast<float>(now),
         static_cast<float>(pixelLocal[i]), placedX[i], placedY[i], pixelU[i], pixelV[i], fixtureSize[i]};
}

void OutputPlan::encodeChannels(std::int32_t first, std::int32_t end, std::int32_t pixel, const PixelRoute& r,
                                const ExprInputs& vars, float cov, float k, float scale, std::int32_t code,
                                std::vector<UniverseFrame>& frames) const {
  std::int32_t b = 0;
  const PixelTypeInfo& t = typeInfo[pixelTypeIndex[pixel]];
  for (std::int32_t o = first; o < end; ++o) {
    const ChannelOp& op = ops[o];
    float v = 0.f;
    bool raw = false;
    std::int64_t rawValue = 0;
    switch (static_cast<zorp::led::ChannelRole>(op.role)) {
      case zorp::led::ChannelRole::R: case zorp::led::ChannelRole::G: case zorp::led::ChannelRole::B:
      case zorp::led::ChannelRole::W: case zorp::led::ChannelRole::WW: case zorp::led::ChannelRole::CW:
        v = std::min(1.f, scale * colour[op.colour][pixel]);
        break;
      case zorp::led::ChannelRole::Dim:
        if (t.globalBrightnessBits < 1) v = k;
        else raw = true, rawValue = code;
        break;
      case zorp::led::ChannelRole::Strobe: case zorp::led::ChannelRole::Fixed:
        raw = true, rawValue = op.fixed;
        break;
      case zorp::led::ChannelRole::Coverage:
        v = cov;
        break;
      case zorp::led::ChannelRole::Expr:
        v = op.expr < 0 ? 0.f : std::clamp(exprs[op.expr].evaluate(vars), 0.f, 1.f);
        break;
      default:  // A, UV, L, C, Pad
        v = 0.f;
    }
    const std::int64_t full = op.width == 16 ? 65535 : 255;
    std::int64_t value;
    if (raw) {
      value = rawValue;
    } else {
      float tau = 0.5f;
      if (dither) {
        const std::uint32_t idx = static_cast<std::uint32_t>(frameCounter) + 11u * static_cast<std::uint32_t>(o - first) -
                                  27u * static_cast<std::uint32_t>(pixel);
        tau = (kPipeBayer[idx & 63] + 0.5f) / 64.f;
      }
      value = v <= 0.f ? 0 : v >= 1.f ? full : std::min<std::int64_t>(full, static_cast<std::int64_t>(std::floor(full * v + tau)));
    }
    value = std::clamp<std::int64_t>(value, 0, full);
    if (op.width == 16) {
      const auto hi = static_cast<std::uint8_t>(value >> 8), lo = static_cast<std::uint8_t>(value & 0xFF);
      pipeWrite(frames, r, b, op.byteOrder == 1 ? lo : hi);
      pipeWrite(frames, r, b + 1, op.byteOrder == 1 ? hi : lo);
      b += 2;
    } else {
      pipeWrite(frames, r, b, static_cast<std::uint8_t>(value));
      b += 1;
    }
  }
}

void OutputPlan::place(const std::unordered_map<std::int32_t, zorp::led::Transform>& transforms) {
  for (std::int32_t p = 0; p < pixelCount; ++p) {
    auto it = pixelFixture[p] < 0 ? transforms.end() : transforms.find(pixelFixtureId[p]);
    if (it == transforms.end()) {
      placedX[p] = modelX[p], placedY[p] = modelY[p];
      continue;
    }
    const zorp::led::Transform& t = it->second;
    const double a = t.rot * M_PI / 180.0;
    const double u = (t.mirror ? -modelX[p] : modelX[p]) * t.sx, w = modelY[p] * t.sy;
    placedX[p] = static_cast<float>(u * std::cos(a) - w * std::sin(a) + t.x);
    placedY[p] = static_cast<float>(u * std::sin(a) + w * std::cos(a) + t.y);
  }
}

void computeFrame(OutputPlan& plan, const SampleFrame& samples, const FrameSettings& fs, const TestPattern* test,
                  double now, std::vector<UniverseFrame>& frames) {
  if (frames.size() != plan.universes.size()) frames = plan.universes;
  if (plan.needsTemplate) {
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].data = plan.universes[i].data;
    plan.needsTemplate = false;
  }
  const double dt = plan.hasLastTime ? std::max(0.0, now - plan.lastTime) : 0.0;
  plan.hasLastTime = true;
  plan.lastTime = now;
  if (fs.freeze && plan.hasFrame) {
    frames = plan.lastFrame;
    return;
  }
  plan.frameCounter += 1;
  const float k = 1.f - std::clamp(fs.blackout, 0.f, 1.f);
  const std::int32_t n = plan.pixelCount;
  std::array<float, 6> out;
  for (std::int32_t i = 0; i < n; ++i) {
    plan.shadePixel(i, samples, fs, k, out, plan.coverage[i], plan.alpha[i]);
    for (int c = 0; c < 6; ++c) plan.colour[c][i] = out[c];
  }
  if (fs.mode == 1 && test && test->kind != 0) {
    for (int c = 0; c < 6; ++c) std::fill(plan.colour[c].begin(), plan.colour[c].end(), 0.f);
    std::fill(plan.coverage.begin(), plan.coverage.end(), 0.f);
    auto eligible = [&](std::int32_t p) {
      if (plan.pixelFlags[p] & 5u) return false;
      if (test->targets.empty()) return true;
      for (const TestTarget& t : test->targets)
        if (t.fixtureId == plan.pixelFixtureId[p] && plan.pixelLocal[p] >= t.from &&
            (t.to == -1 || plan.pixelLocal[p] < t.to))
          return true;
      return false;
    };
    auto light = [&](std::int32_t p, float v) {
      const PixelTypeInfo& t = plan.typeInfo[plan.pixelTypeIndex[p]];
      for (int c = 0; c < 6; ++c) plan.colour[c][p] = t.has[c] ? v : 0.f;
      plan.coverage[p] = v;
    };
    const float o = k * std::clamp(test->level, 0.f, 1.f);
    const double frac = test->phase - std::floor(test->phase);
    if (test->kind == 1) {
      std::int32_t count = 0;
      for (std::int32_t p : plan.order) count += eligible(p) ? 1 : 0;
      if (count > 0) {
        const std::int32_t target = std::min(static_cast<std::int32_t>(std::floor(count * frac)), count - 1);
        std::int32_t seen = 0;
        for (std::int32_t p : plan.order)
          if (eligible(p) && seen++ == target) light(p, o);
      }
    } else {
      for (std::int32_t p = 0; p < n; ++p) {
        if (!eligible(p)) continue;
        switch (test->kind) {
          case 2: {
            const int s = static_cast<int>(std::floor(4 * frac));
            const PixelTypeInfo& t = plan.typeInfo[plan.pixelTypeIndex[p]];
            if (t.has[s]) plan.colour[s][p] = o;
            plan.coverage[p] = o;
            break;
          }
          case 3: case 5: light(p, o); break;
          case 4: {
            const std::int32_t d = plan.displayUniverse[p];
            if (d < 0) break;
            const std::int64_t tt = d % 16, period = 2 * tt + 6;
            std::int64_t step = static_cast<std::int64_t>(std::floor(4 * test->phase)) % period;
            if (step < 0) step += period;
            if (step < 2 * tt + 2 && step % 2 == 0) light(p, o);
            break;
          }
          case 6:
            light(p, plan.fixtureSize[p] <= 1.f ? o : o * plan.pixelLocal[p] / (plan.fixtureSize[p] - 1.f));
            break;
          default: break;
        }
      }
    }
  }
  if (plan.smoothSec > 0.f) {
    if (plan.smoothingPrimed) {
      const float f = dt > 0 ? static_cast<float>(1.0 - std::exp(-dt / plan.smoothSec)) : 0.f;
      for (int c = 0; c < 6; ++c)
        for (std::int32_t i = 0; i < n; ++i) {
          float& s = plan.smoothed[c][i];
          s += (plan.colour[c][i] - s) * f;
          plan.colour[c][i] = s;
        }
    } else {
      plan.smoothed = plan.colour;
      plan.smoothingPrimed = true;
    }
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const PixelTypeInfo& t = plan.typeInfo[plan.pixelTypeIndex[i]];
    float cur = plan.colour[0][i] * t.mA[0] + plan.colour[1][i] * t.mA[1] + plan.colour[2][i] * t.mA[2];
    if (t.hasWhite || t.hasTunableWhite)
      cur += plan.colour[3][i] * t.mA[3] + plan.colour[4][i] * t.mA[4] + plan.colour[5][i] * t.mA[5];
    plan.current[i] = cur;
  }
  limitPower(plan);
  for (std::int32_t i = 0; i < n; ++i)
    if (plan.powerScale[i] < 1.f)
      for (int c = 0; c < 6; ++c) plan.colour[c][i] *= plan.powerScale[i];
  ExprInputs vars{};
  for (std::int32_t i = 0; i < n; ++i) {
    const PixelRoute& r = plan.route[i];
    if (r.universe < 0) continue;
    const PixelProgram& prog = plan.programs[plan.pixelProgram[i]];
    const PixelTypeInfo& t = plan.typeInfo[prog.pixelTypeIndex];
    std::int32_t code = 0;
    float scale = 1.f;
    if (t.globalBrightnessBits >= 1) {
      const std::int32_t top = (1 << std::min(t.globalBrightnessBits, 16)) - 1;
      float M = 0.f;
      for (int c = 0; c < 6; ++c) M = std::max(M, plan.colour[c][i]);
      if (M <= 0.f) code = 0, scale = 0.f;
      else if (M >= 1.f) code = top, scale = 1.f;
      else {
        code = std::min(top, std::max(1, static_cast<std::int32_t>(std::ceil(M * top - 0.0001f))));
        scale = static_cast<float>(top) / static_cast<float>(code);
      }
    }
    if (prog.hasExpr) plan.exprInputs(i, now, vars);
    plan.encodeChannels(prog.bodyFirst, prog.bodyEnd, i, r, vars, plan.coverage[i], k, scale, code, frames);
  }
  for (std::size_t f = 0; f < plan.fixtureFirst.size(); ++f) {
    const std::int32_t j = plan.fixtureFirst[f];
    if (j >= n) continue;
    const PixelProgram& prog = plan.programs[plan.pixelProgram[j]];
    if (prog.hasExpr) plan.exprInputs(j, now, vars);
    if (plan.headRoute[f].universe >= 0)
      plan.encodeChannels(prog.headFirst, prog.headEnd, j, plan.headRoute[f], vars, plan.coverage[j], k, 1.f, 0, frames);
    if (plan.tailRoute[f].universe >= 0)
      plan.encodeChannels(prog.tailFirst, prog.tailEnd, j, plan.tailRoute[f], vars, plan.coverage[j], k, 1.f, 0, frames);
  }
  // Element-wise copy: the frame lists have the same shape, so nothing allocates.
  if (plan.lastFrame.size() == frames.size()) std::copy(frames.begin(), frames.end(), plan.lastFrame.begin());
  else plan.lastFrame = frames;
  plan.hasFrame = true;
}

PixelTrace tracePixel(const OutputPlan& plan, std::int32_t pixel, const SampleFrame& samples,
                      const FrameSettings& settings, const TestPattern* test, const std::vector<UniverseFrame>& frames) {
  PixelTrace t;
  if (pixel < 0 || pixel >= plan.pixelCount) return t;
  const auto i = static_cast<std::size_t>(pixel);
  t.valid = true;
  t.pixel = pixel;
  t.fixtureId = plan.pixelFixtureId[i];
  t.local = plan.pixelLocal[i];
  const std::uint8_t flags = plan.pixelFlags[i];
  t.dummy = flags & 1u, t.hidden = flags & 2u, t.dead = flags & 4u;
  t.correctionIndex = plan.pixelCorrection[i];
  t.correction = plan.corrections[t.correctionIndex];
  const float k = 1.f - std::clamp(settings.blackout, 0.f, 1.f);
  std::array<float, 6> out;
  float coverage = 0.f, alpha = 0.f;
  plan.shadePixel(pixel, samples, settings, k, out, coverage, alpha, &t);
  t.test = settings.mode == 1 && test && test->kind != 0;
  t.smoothed = plan.smoothSec > 0.f;
  t.gain = plan.powerScale[i];
  t.mA = plan.current[i] * plan.powerScale[i];
  const PixelTypeInfo& type = plan.typeInfo[plan.pixelTypeIndex[i]];
  t.has = type.has;
  for (int c = 0; c < 6; ++c) t.final[c] = plan.colour[c][i];
  const PixelRoute& r = plan.route[i];
  if (r.universe < 0) return t;
  const PixelProgram& prog = plan.programs[plan.pixelProgram[i]];
  std::int32_t b = 0;
  auto record = [&](std::uint8_t role) {
    std::int32_t u = -1, c = 0;
    if (b < r.firstCount) u = r.universe, c = r.start + b;
    else if (r.next >= 0) u = r.next, c = r.nextStart + b - r.firstCount;
    ++b;
    if (u < 0 || static_cast<std::size_t>(u) >= frames.size() || c < 0 || c > 511) return;
    const UniverseFrame& f = frames[static_cast<std::size_t>(u)];
    t.channels.push_back({f.controllerId, f.port, f.universe, c, f.protocol, role, f.data[static_cast<std::size_t>(c)]});
  };
  for (std::int32_t o = prog.bodyFirst; o < prog.bodyEnd; ++o) {
    const ChannelOp& op = plan.ops[static_cast<std::size_t>(o)];
    record(op.role);
    if (op.width == 16) record(op.role);
  }
  return t;
}

}  // namespace led_ent
