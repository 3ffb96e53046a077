// Compiles a published snapshot into the worker's flat output plan.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/OutputPlan.h"

namespace led_ent {

namespace {

void rcApply(EffectiveCorrection& e, const zorp::led::Correction* c, std::int32_t kind, std::int32_t index) {
  if (!c) return;
  const SourceRef s{kind, index};
  if (c->hasLevel) e.level = c->level, e.source[0] = s;
  if (c->hasGamma) e.gamma = c->gamma, e.source[1] = s;
  if (c->hasWhite) e.white = c->white, e.source[2] = s;
  if (c->hasFloor) e.floor = c->floor, e.source[3] = s;
  if (c->hasCeiling) e.ceiling = c->ceiling, e.source[4] = s;
  if (c->hasMatrix) e.matrix = c->matrix, e.source[5] = s;
  if (c->hasHue) e.hue = c->hue, e.source[6] = s;
  if (c->hasSat) e.sat = c->sat, e.source[7] = s;
  if (c->hasTint) e.tint = c->tint, e.source[8] = s;
  if (c->hasSpace) e.space = c->space, e.source[9] = s;
}

PixelRoute rcRouteOf(const PatchAddress& a, const std::map<UniverseKey, std::int32_t>& frameOf) {
  PixelRoute r;
  if (a.controller < 0) return r;
  auto it = frameOf.find({a.controller, a.port, a.universe});
  if (it == frameOf.end()) return r;
  r.universe = it->second;
  r.start = a.channel;
  r.firstCount = a.firstPart;
  if (a.firstPart < a.width) {
    auto next = frameOf.find({a.controller, a.port, a.universe + 1});
    r.next = next == frameOf.end() ? -1 : next->second;
    r.nextStart = a.continueAt;
  }
  return r;
}

class RigCompileContext {
 public:
  RigCompileContext(OutputPlan& plan, const Patch& patch) : plan_(plan), patch_(patch) {}

  std::int32_t compilePixelType(std::int32_t t, bool nodeColorOrder) {
    auto key = std::make_pair(t, nodeColorOrder);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const zorp::led::PixelType& type = patch_.pixelTypes[t];
    PixelProgram p;
    std::tie(p.bodyFirst, p.bodyEnd) = compileChannels(type.layout, nodeColorOrder, type);
    std::tie(p.headFirst, p.headEnd) = compileChannels(type.header, false, type);
    std::tie(p.tailFirst, p.tailEnd) = compileChannels(type.footer, false, type);
    p.pixelTypeIndex = t;
    p.bytesPerPixel = type.channelBytes();
    for (std::int32_t o = p.bodyFirst; o < p.tailEnd; ++o) p.hasExpr |= plan_.ops[o].expr >= 0;
    plan_.programs.push_back(p);
    const auto index = static_cast<std::int32_t>(plan_.programs.size() - 1);
    cache_.emplace(key, index);
    return index;
  }

 private:
  std::pair<std::int32_t, std::int32_t> compileChannels(zorp::led::ChannelList channels, bool canonical,
                                                        const zorp::led::PixelType& type) {
    if (canonical) {
      std::vector<std::size_t> at;
      std::vector<zorp::led::LayoutChannel> colours;
      for (std::size_t i = 0; i < channels.size(); ++i)
        if (zorp::led::isValidChannelKind(channels[i].role)) at.push_back(i), colours.push_back(channels[i]);
      std::stable_sort(colours.begin(), colours.end(),
                       [](const auto& a, const auto& b) { return static_cast<int>(a.role) < static_cast<int>(b.role); });
      for (std::size_t i = 0; i < at.size(); ++i) channels[at[i]] = colours[i];
    }
    const auto first = static_cast<std::int32_t>(plan_.ops.size());
    for (const zorp::led::LayoutChannel& c : channels) {
      ChannelOp op;
      op.role = static_cast<std::uint8_t>(c.role);
      op.width = c.bits <= 8 ? 8 : 16;
      op.byteOrder = static_cast<std::uint8_t>(c.byteOrder);
      op.colour = op.role <= 5 ? op.role : 255;
      op.fixed = std::max(c.fixed, 0);
      if (c.role == zorp::led::ChannelRole::Expr) {
        PixelExpr program;
        std::string error;
        if (PixelExpr::compile(c.expr, program, error)) {
          op.expr = static_cast<std::int32_t>(plan_.exprs.size());
          plan_.exprs.push_back(std::move(program));
        } else {
          plan_.notes.push_back("pixel type \"" + type.name + "\": expression \"" + c.expr + "\": " + error +
                                "; the channel sends 0");
        }
      }
      plan_.ops.push_back(op);
    }
    return {first, static_cast<std::int32_t>(plan_.ops.size())};
  }

  OutputPlan& plan_;
  const Patch& patch_;
  std::map<std::pair<std::int32_t, bool>, std::int32_t> cache_;
};

std::int16_t rcGammaTable(OutputPlan& plan, float gamma) {
  for (std::size_t i = 0; i < plan.gammaTables.size(); ++i)
    if (plan.gammaTables[i].gamma == gamma) return static_cast<std::int16_t>(i);
  GammaTable t;
  t.gamma = gamma;
  for (int i = 0; i <= 1024; ++i) t.table[i] = static_cast<float>(std::pow(i / 1024.0, static_cast<double>(gamma)));
  t.table[1025] = t.table[1024];
  plan.gammaTables.push_back(t);
  return static_cast<std::int16_t>(plan.gammaTables.size() - 1);
}

}  // namespace

EffectiveCorrection resolveCorrection(const CorrectionSources& s) {
  EffectiveCorrection e;
  e.gamma.fill(s.gammaDefault);
  e.source[1] = {1, -1};
  rcApply(e, s.rig, 2, -1);
  rcApply(e, s.controller, 3, -1);
  for (const auto& [c, index] : s.groups) rcApply(e, c, 4, index);
  rcApply(e, s.fixture, 5, -1);
  rcApply(e, s.range, 6, -1);
  if (s.nodeGamma && std::any_of(e.gamma.begin(), e.gamma.end(), [](float g) { return g != 1.f; })) {
    e.gamma.fill(1.f);
    e.source[1] = {7, -1};
  }
  return e;
}

namespace {

// A cleared plan that keeps the per-pixel buffers' memory: a rebake of a rig of
// the same size then writes into pages already mapped.
void rcResetKeepingBuffers(OutputPlan& plan) {
  OutputPlan fresh;
  auto keep = [](auto& from, auto& into) {
    into = std::move(from);
    into.clear();
  };
  keep(plan.pixelProgram, fresh.pixelProgram);
  keep(plan.pixelCorrection, fresh.pixelCorrection);
  keep(plan.pixelTypeIndex, fresh.pixelTypeIndex);
  keep(plan.pixelFlags, fresh.pixelFlags);
  keep(plan.pixelGroups, fresh.pixelGroups);
  keep(plan.pixelFixture, fresh.pixelFixture);
  keep(plan.pixelLocal, fresh.pixelLocal);
  keep(plan.pixelFixtureId, fresh.pixelFixtureId);
  keep(plan.displayUniverse, fresh.displayUniverse);
  for (auto member : {&OutputPlan::placedX, &OutputPlan::placedY, &OutputPlan::pixelU, &OutputPlan::pixelV,
                      &OutputPlan::fixtureSize, &OutputPlan::modelX, &OutputPlan::modelY, &OutputPlan::alpha,
                      &OutputPlan::coverage, &OutputPlan::current, &OutputPlan::powerScale})
    keep(plan.*member, fresh.*member);
  for (int c = 0; c < 6; ++c) keep(plan.colour[c], fresh.colour[c]), keep(plan.smoothed[c], fresh.smoothed[c]);
  keep(plan.route, fresh.route);
  keep(plan.order, fresh.order);
  keep(plan.universes, fresh.universes);
  keep(plan.lastFrame, fresh.lastFrame);
  fresh.power = std::move(plan.power);
  plan = std::move(fresh);
}

}  // namespace

void bakeRig(OutputPlan& plan, const zorp::led::Rig& rig, const Patch& patch, const zorp::led::Library& library) {
  rcResetKeepingBuffers(plan);
  const std::int32_t n = patch.pixelCount;
  const auto un = static_cast<std::size_t>(n);
  plan.pixelCount = n;
  plan.smoothSec = rig.temporal.smoothSec;
  plan.dither = rig.temporal.dither;

  for (const zorp::led::PixelType& t : patch.pixelTypes) {
    PixelTypeInfo info;
    for (std::size_t i = 0; i < t.layout.size(); ++i) {
      const int role = static_cast<int>(t.layout[i].role);
      if (role > 5) continue;
      info.has[role] = true;
      if (i < t.power.mAPerChannel.size()) info.mA[role] += t.power.mAPerChannel[i];
    }
    info.hasWhite = info.has[3];
    info.hasTunableWhite = info.has[4] || info.has[5];
    info.globalBrightnessBits = t.globalBrightnessBits;
    info.whiteMode = t.white.mode;
    info.whiteFactor = t.white.factor;
    info.cctK = t.white.cctK;
    info.warmK = t.white.warmK;
    info.coolK = t.white.coolK;
    info.idleMA = t.power.idleMA;
    info.volts = t.power.volts;
    plan.typeInfo.push_back(info);
  }

  std::map<UniverseKey, std::int32_t> frameOf;
  for (const auto& [key, use] : patch.universes) {
    UniverseFrame f;
    std::tie(f.controllerId, f.port, f.universe) = key;
    f.protocol = use.protocol;
    for (int c = 0; c < 512; ++c)
      if (use.slots[c] != -1) f.used[c >> 6] |= std::uint64_t{1} << (c & 63);
    f.length = use.highest + 1;
    frameOf.emplace(key, static_cast<std::int32_t>(plan.universes.size()));
    plan.universes.push_back(f);
  }
  for (const PatchConstant& k : patch.constants) {
    auto it = frameOf.find({k.controller, k.port, k.universe});
    if (it != frameOf.end() && k.channel >= 0 && k.channel < 512) plan.universes[it->second].data[k.channel] = k.value;
  }

  std::map<std::int32_t, EffectiveProfile> profiles;
  for (const zorp::led::Controller& c : rig.controllers) profiles[c.id] = effectiveProfile(c, library);

  plan.pixelProgram.assign(un, 0);
  plan.pixelCorrection.assign(un, 0);
  plan.pixelTypeIndex.assign(un, 0);
  plan.pixelFlags.assign(un, 0);
  plan.pixelGroups.assign(un, 0);
  plan.pixelFixture.assign(un, -1);
  plan.pixelLocal.assign(un, 0);
  plan.pixelFixtureId.assign(un, 0);
  plan.displayUniverse.assign(un, -1);
  for (auto* v : {&plan.placedX, &plan.placedY, &plan.pixelU, &plan.pixelV, &plan.fixtureSize, &plan.modelX,
                  &plan.modelY})
    v->assign(un, 0.f);
  plan.route.assign(un, PixelRoute{});
  plan.fixtureFirst = patch.fixtureFirst;
  for (std::size_t j = 0; j < rig.fixtures.size(); ++j) {
    plan.headRoute.push_back(j < patch.fixtureHead.size() ? rcRouteOf(patch.fixtureHead[j], frameOf) : PixelRoute{});
    plan.tailRoute.push_back(j < patch.fixtureTail.size() ? rcRouteOf(patch.fixtureTail[j], frameOf) : PixelRoute{});
  }

  std::unordered_map<std::int32_t, std::int32_t> fixtureIndex;
  for (std::size_t j = 0; j < rig.fixtures.size(); ++j) fixtureIndex[rig.fixtures[j].id] = static_cast<std::int32_t>(j);

  for (std::size_t j = 0; j < rig.fixtures.size() && j < patch.fixtureFirst.size(); ++j) {
    const zorp::led::Fixture& fx = rig.fixtures[j];
    const std::int32_t f = patch.fixtureFirst[j], count = patch.fixturePixels[j];
    zorp::led::ModelPixels pixels;
    if (const zorp::led::Model* m = rig.modelOf(library, fx)) pixels = zorp::led::modelPixels(*m);
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t p = f + k;
      plan.pixelFixture[p] = static_cast<std::int32_t>(j);
      plan.pixelLocal[p] = k;
      plan.pixelFixtureId[p] = fx.id;
      plan.fixtureSize[p] = static_cast<float>(count);
      if (static_cast<std::size_t>(k) < pixels.positions.size()) {
        plan.modelX[p] = plan.placedX[p] = static_cast<float>(pixels.positions[k].x);
        plan.modelY[p] = plan.placedY[p] = static_cast<float>(pixels.positions[k].y);
        plan.pixelU[p] = static_cast<float>(pixels.uv[k].first);
        plan.pixelV[p] = static_cast<float>(pixels.uv[k].second);
      }
      std::uint32_t flags = fx.enabled ? 0 : 2;
      for (const zorp::led::PixelFlagRange& r : fx.flags)
        if (r.from <= k && (r.to == -1 || k < r.to)) flags |= 1u << (r.kind % 32);
      plan.pixelFlags[p] = static_cast<std::uint8_t>(flags);
    }
  }

  for (std::size_t g = 0; g < rig.groups.size() && g < 32; ++g) {
    for (const zorp::led::FixtureRange& m : rig.groups[g].members) {
      auto it = fixtureIndex.find(m.fixture);
      if (it == fixtureIndex.end() || static_cast<std::size_t>(it->second) >= patch.fixturePixels.size()) continue;
      const std::int32_t count = patch.fixturePixels[it->second], first = patch.fixtureFirst[it->second];
      const std::int32_t end = (m.to != -1 && m.to <= count) ? m.to : count;
      for (std::int32_t k = std::max(m.from, 0); k < end; ++k) plan.pixelGroups[first + k] |= 1u << g;
    }
  }

  RigCompileContext ctx(plan, patch);
  std::map<std::tuple<std::int32_t, std::int32_t, std::uint32_t, std::int32_t>, std::uint16_t> correctionOf;
  for (std::int32_t p = 0; p < n; ++p) {
    const PatchAddress& a = patch.pixelAddress[p];
    const zorp::led::Controller* ctl = a.controller >= 0 ? rig.findController(a.controller) : nullptr;
    const zorp::led::Profile* profile = ctl ? &profiles[ctl->id].profile : nullptr;
    plan.pixelProgram[p] = static_cast<std::uint16_t>(ctx.compilePixelType(patch.pixelType[p], profile && profile->nodeColorOrder));
    plan.pixelTypeIndex[p] = static_cast<std::uint16_t>(patch.pixelType[p]);
    plan.route[p] = rcRouteOf(a, frameOf);
    if (profile) plan.displayUniverse[p] = profile->displayUniverse(a.universe);
    const std::int32_t fi = plan.pixelFixture[p];
    const zorp::led::Fixture* fx = fi >= 0 ? &rig.fixtures[fi] : nullptr;
    std::int32_t r = -1;
    if (fx)
      for (std::size_t i = 0; i < fx->rangeCorrections.size(); ++i) {
        const auto& rc = fx->rangeCorrections[i];
        if (rc.from <= plan.pixelLocal[p] && (rc.to == -1 || plan.pixelLocal[p] < rc.to)) r = static_cast<std::int32_t>(i);
      }
    const auto key = std::make_tuple(r, ctl ? ctl->id : -1, plan.pixelGroups[p], fi);
    auto found = correctionOf.find(key);
    if (found == correctionOf.end()) {
      CorrectionSources s;
      s.gammaDefault = patch.pixelTypes[patch.pixelType[p]].gammaDefault;
      s.rig = &rig.correction;
      s.controller = ctl ? &ctl->correction : nullptr;
      for (std::size_t g = 0; g < rig.groups.size() && g < 32; ++g)
        if (plan.pixelGroups[p] >> g & 1u) s.groups.push_back({&rig.groups[g].correction, static_cast<std::int32_t>(g)});
      s.fixture = fx ? &fx->correction : nullptr;
      s.range = fx && r >= 0 ? &fx->rangeCorrections[r].correction : nullptr;
      s.nodeGamma = profile && profile->nodeGamma;
      EffectiveCorrection e = resolveCorrection(s);
      if (e.source[1].kind == 7)
        plan.notes.push_back("fixture " + std::to_string(fx ? fx->id : -1) + ": controller " + std::to_string(ctl->id) +
                             " applies its own gamma; Ovrak sends gamma 1 (the double-gamma guard)");
      CorrectionFlags flags;
      flags.hueSat = e.hue != 0.f || e.sat != 1.f;
      const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
      flags.matrix = e.matrix != identity;
      flags.floorCeiling = std::any_of(e.floor.begin(), e.floor.end(), [](float v) { return v != 0.f; }) ||
                           std::any_of(e.ceiling.begin(), e.ceiling.end(), [](float v) { return v != 1.f; });
      for (int i = 0; i < 3; ++i) flags.gain[i] = e.white[i] * e.tint[i];
      flags.gamma = e.space == 0 && std::any_of(e.gamma.begin(), e.gamma.end(), [](float g) { return g != 1.f; });
      if (flags.gamma)
        for (int i = 0; i < 4; ++i) flags.gammaTable[i] = e.gamma[i] == 1.f ? -1 : rcGammaTable(plan, e.gamma[i]);
      plan.corrections.push_back(e);
      plan.correctionFlags.push_back(flags);
      found = correctionOf.emplace(key, static_cast<std::uint16_t>(plan.corrections.size() - 1)).first;
    }
    plan.pixelCorrection[p] = found->second;
  }
  plan.order = patch.order;
  for (int i = 0; i < 6; ++i) plan.colour[i].assign(un, 0.f), plan.smoothed[i].assign(un, 0.f);
  plan.alpha.assign(un, 0.f);
  plan.coverage.assign(un, 0.f);
  plan.current.assign(un, 0.f);
  plan.powerScale.assign(un, 1.f);
  buildPowerModel(plan.power, rig, patch, plan.typeInfo);
  plan.lastFrame = plan.universes;
}

}  // namespace led_ent
