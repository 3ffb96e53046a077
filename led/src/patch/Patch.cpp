// The rig patch: one pass over the fixtures, then one over every chain's items.
#include "ovrak/led/Patch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/RigJson.h"

namespace led_ent {

namespace {

using zorp::led::Rig;

struct PatchPortState {
  std::int32_t universe = 0, channel = 0, inUniverse = 0, onPort = 0;
  bool overflowReported = false;
};

struct PatchItem {
  std::uint8_t kind;  // 0 pixel, 1 fixture header, 2 fixture footer, 3 blank, 4 gap
  std::int32_t a;
  std::int32_t width;
};

PatchIssue patchIssue(std::uint8_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
PatchIssue patchIssue(std::uint8_t kind, const char* format, ...) {
  PatchIssue issue;
  issue.kind = kind;
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  issue.message = buffer;
  return issue;
}

zorp::led::PixelType patchFallbackType() {
  zorp::led::PixelType t;
  t.name = "RGB";
  t.layout = *zorp::led::parseChannelLayout("RGB");
  return t;
}

class PatchCompiler {
 public:
  PatchCompiler(const Rig& rig, const zorp::led::Library& library) : rig_(rig), lib_(library) {}

  Patch run() {
    fixtures();
    const auto n = static_cast<std::size_t>(p_.pixelCount);
    p_.pixelAddress.assign(n, PatchAddress{});
    p_.pixelChain.assign(n, -1);
    p_.fixtureHead.assign(rig_.fixtures.size(), PatchAddress{});
    p_.fixtureTail.assign(rig_.fixtures.size(), PatchAddress{});
    assigned_.assign(n, 0);
    for (std::size_t c = 0; c < rig_.chains.size(); ++c) chain(static_cast<std::int32_t>(c));
    footers();
    for (const PatchConstant& k : p_.constants) {
      UniverseUse& use = p_.universes[{k.controller, k.port, k.universe}];
      if (k.channel >= 0 && k.channel < 512) {
        if (use.slots[k.channel] == -1) use.slots[k.channel] = -3;
        use.highest = std::max(use.highest, k.channel);
      }
    }
    for (std::size_t f = 0; f < rig_.fixtures.size(); ++f) {
      std::int32_t missing = 0;
      for (std::int32_t j = 0; j < p_.fixturePixels[f]; ++j) {
        const std::int32_t a = p_.fixtureFirst[f] + j;
        if (!assigned_[a]) p_.order.push_back(a), ++missing;
      }
      if (missing)
        warn(patchIssue(kIssueUnpatched, "fixture %d: %d of %d pixels in no chain", rig_.fixtures[f].id, missing,
                        p_.fixturePixels[f]));
    }
    return std::move(p_);
  }

 private:
  void warn(PatchIssue issue) { (issue.kind <= 3 ? p_.conflicts : p_.warnings).push_back(std::move(issue)); }

  std::int32_t intern(const std::string& name, std::size_t f) {
    if (auto it = typeIndex_.find(name); it != typeIndex_.end()) return it->second;
    const zorp::led::PixelType* type = rig_.findPixelType(lib_, name);
    if (!type) {
      warn(patchIssue(kIssueUnknownPixelType, "fixture %d: unknown pixel type \"%s\", patched as RGB",
                      rig_.fixtures[f].id, name.c_str()));
      p_.pixelTypes.push_back(patchFallbackType());
    } else {
      p_.pixelTypes.push_back(*type);
    }
    const auto index = static_cast<std::int32_t>(p_.pixelTypes.size() - 1);
    typeIndex_.emplace(name, index);
    typeBytes_.push_back(p_.pixelTypes.back().channelBytes());
    return index;
  }

  void fixtures() {
    for (std::size_t f = 0; f < rig_.fixtures.size(); ++f) {
      const zorp::led::Fixture& fx = rig_.fixtures[f];
      fixtureIndex_[fx.id] = static_cast<std::int32_t>(f);
      const zorp::led::Model* model = rig_.modelOf(lib_, fx);
      std::int32_t m = 0;
      std::string typeName;
      if (model) {
        m = zorp::led::modelPixelCount(*model);
        typeName = model->pixelType;
      } else {
        warn(patchIssue(kIssueUnknownModel, "fixture %d: unknown model \"%s\"", fx.id, fx.model.c_str()));
      }
      const std::int32_t count = std::min(zorp::led::kMaxPixels - p_.pixelCount, m);
      p_.fixtureFirst.push_back(p_.pixelCount);
      p_.fixturePixels.push_back(count);
      const std::int32_t defaultType = intern(typeName, f);
      for (std::int32_t j = 0; j < count; ++j) {
        std::int32_t type = defaultType;
        for (const zorp::led::TypeRange& r : fx.typeRanges) {
          const std::int32_t end = (r.to == -1 || r.to > count) ? count : std::max(r.to, 0);
          if (r.from <= j && j < end) type = intern(r.pixelType, f);
        }
        p_.pixelFixture.push_back(static_cast<std::int32_t>(f));
        p_.pixelType.push_back(type);
      }
      p_.pixelCount += count;
    }
  }

  std::int32_t pixelBytes(std::int32_t a) const { return typeBytes_[p_.pixelType[a]]; }

  // Returns whether the universe is valid for claims.
  bool checkUniverse(std::int32_t c, const zorp::led::Controller& ctl, std::int32_t port, std::int32_t u) {
    const std::uint8_t proto = ctl.ports[port].protocol;
    const bool valid = proto == 0 ? (u >= 0 && u <= 32767) : proto == 1 ? (u >= 1 && u <= 63999) : proto == 2 ? u >= 0 : false;
    if (!valid) {
      if (reported_.insert({u, ~port, ctl.id}).second) {
        PatchIssue i = patchIssue(kIssueUniverseInvalid, "controller %d: universe %d is not a valid %s universe", ctl.id,
                                  u, zorp::led::protocolName(proto));
        i.chain = c, i.controller = ctl.id, i.port = port, i.universe = u;
        warn(std::move(i));
      }
      return false;
    }
    const std::int32_t k = profile_.universesPerPort;
    if (k > 0 && (u < base_ || u >= base_ + k) && reported_.insert({u, port, ctl.id}).second) {
      PatchIssue i = patchIssue(kIssueUniverseRange, "controller %d port %d: universe %d is beyond the port's %d", ctl.id,
                                port + 1, profile_.displayUniverse(u), k);
      i.chain = c, i.controller = ctl.id, i.port = port, i.universe = u;
      warn(std::move(i));
    }
    return true;
  }

  void claim(std::int32_t c, const zorp::led::Controller& ctl, std::int32_t port, std::int32_t u, std::int32_t s,
             std::int32_t x) {
    if (s < 0 || s >= 512) return;
    auto [it, fresh] = claims_.try_emplace({ctl.id, u});
    if (fresh) it->second.fill(-1);
    std::int32_t& slot = it->second[s];
    if (slot == -1) {
      slot = x;
    } else {
      PatchIssue i = patchIssue(kIssueOverlap, "controller %d universe %d channel %d: claimed twice", ctl.id,
                                profile_.displayUniverse(u), s + 1);
      i.chain = c, i.pixel = x, i.other = slot, i.controller = ctl.id, i.port = port, i.universe = u, i.channel = s;
      warn(std::move(i));
    }
    UniverseUse& use = p_.universes[{ctl.id, port, u}];
    use.protocol = ctl.ports[port].protocol;
    if (use.slots[s] == -1) use.slots[s] = x;
    use.highest = std::max(use.highest, s);
  }

  void chain(std::int32_t c) {
    const zorp::led::Chain& ch = rig_.chains[c];
    const zorp::led::Controller* ctl = rig_.findController(ch.controller);
    if (!ctl) {
      PatchIssue i = patchIssue(kIssueUnknownController, "chain %d: no controller %d", c, ch.controller);
      i.chain = c, i.controller = ch.controller;
      return warn(std::move(i));
    }
    if (ch.port < 0 || ch.port >= static_cast<std::int32_t>(ctl->ports.size())) {
      PatchIssue i = patchIssue(kIssueUnknownPort, "chain %d: controller %d has no port %d", c, ctl->id, ch.port);
      i.chain = c, i.controller = ctl->id, i.port = ch.port;
      return warn(std::move(i));
    }
    EffectiveProfile eff = effectiveProfile(*ctl, lib_);
    if (!eff.found) {
      PatchIssue i = patchIssue(kIssueUnknownProfile, "controller %d: unknown profile \"%s\", patched as a generic node",
                                ctl->id, ctl->profile.c_str());
      i.chain = c, i.controller = ctl->id;
      warn(std::move(i));
    }
    profile_ = std::move(eff.profile);
    const zorp::led::Port& port = ctl->ports[ch.port];
    if (port.protocol == zorp::led::kProtocolDdp) {
      // A DDP stream is contiguous: its 512-byte blocks are cut at byte 512, not at a
      // pixel, so a port packs pixels across blocks with nothing reserved or capped.
      profile_.splitPixels = true;
      profile_.channelsPerUniverse = 512;
      profile_.pixelsPerUniverse = 0;
      profile_.reservedFirst = 0;
    }
    base_ = port.universe >= 0 ? port.universe : ctl->portUniverse(profile_, ch.port);
    const std::int32_t t = std::max(profile_.reservedFirst, ch.padding.reservedFirst);
    const std::int32_t v = std::min(profile_.channelsPerUniverse, 512) - ch.padding.trailingPad;
    const std::int32_t usable = v - t;

    items_.clear();
    std::int32_t y = -1;
    for (const zorp::led::FixtureRange& r : ch.ranges) {
      auto fit = fixtureIndex_.find(r.fixture);
      if (fit == fixtureIndex_.end()) {
        PatchIssue i = patchIssue(kIssueUnknownFixture, "chain %d: no fixture %d", c, r.fixture);
        i.chain = c;
        warn(std::move(i));
        continue;
      }
      const std::int32_t f = fit->second;
      const std::int32_t n = p_.fixturePixels[f];
      const std::int32_t i0 = std::clamp(r.from, 0, n);
      const std::int32_t end = zorp::led::rangeEnd(r.to, n);
      if (i0 >= end) continue;
      const std::int32_t first = p_.fixtureFirst[f];
      const zorp::led::PixelType& baseType = p_.pixelTypes[p_.pixelType[first]];
      if (y < 0) y = pixelBytes(first + i0);
      const std::int32_t unit = ch.padding.inPixels ? pixelBytes(first + i0) : 1;
      if (ch.padding.gapBefore) items_.push_back({4, -1, unit * ch.padding.gapBefore});
      if (i0 == 0 && !baseType.header.empty()) items_.push_back({1, f, zorp::led::channelBytes(baseType.header)});
      for (std::int32_t j = i0; j < end; ++j) items_.push_back({0, first + j, pixelBytes(first + j)});
      if (end == n && !baseType.footer.empty()) items_.push_back({2, f, zorp::led::channelBytes(baseType.footer)});
      if (ch.padding.gapAfter) items_.push_back({4, -1, unit * ch.padding.gapAfter});
    }
    if (ch.reverse) std::reverse(items_.begin(), items_.end());
    if (ch.padding.blankEvery > 0 || !ch.padding.blankAt.empty()) {
      std::vector<PatchItem> with;
      std::int32_t k = 0;
      for (const PatchItem& it : items_) {
        if (it.kind == 0) {
          if (std::find(ch.padding.blankAt.begin(), ch.padding.blankAt.end(), k) != ch.padding.blankAt.end())
            with.push_back({3, -1, it.width});
          if (ch.padding.blankEvery > 0 && k > 0 && k % ch.padding.blankEvery == 0) with.push_back({3, -1, it.width});
          ++k;
        }
        with.push_back(it);
      }
      items_ = std::move(with);
    }
    if (ch.padding.startOffset)
      items_.insert(items_.begin(),
                    {4, -1, ch.padding.inPixels && y > 1 ? ch.padding.startOffset * y : ch.padding.startOffset});

    auto [pit, fresh] = ports_.try_emplace({ctl->id, ch.port});
    PatchPortState& ps = pit->second;
    if (fresh) {
      ps.universe = base_;
      ps.channel = std::max(t, port.pad);
      for (std::uint8_t b : port.header) {
        p_.constants.push_back({ctl->id, ch.port, ps.universe, ps.channel, b});
        if (++ps.channel >= v) ps.universe += 1, ps.channel = t, ps.inUniverse = 0;
      }
    }
    if (ch.start.universe >= 0) {
      ps.universe = ch.start.universe, ps.channel = t, ps.inUniverse = 0;
      if (ch.start.channel >= 0) ps.channel = ch.start.channel;
    } else if (ch.start.channel >= 0) {
      ps.channel = ch.start.channel, ps.inUniverse = 0;
    }

    bool runOpen = false;
    PatchRun run;
    for (const PatchItem& item : items_) {
      std::int32_t width = item.width;
      if (item.kind == 4) {
        while (width > 0) {
          if (ps.channel >= v) ps.universe += 1, ps.inUniverse = 0, ps.channel = t;
          const std::int32_t take = std::min(v - ps.channel, width);
          if (take <= 0) break;  // no usable channel at all
          ps.channel += take;
          width -= take;
        }
        continue;
      }
      const bool countsAsPixel = item.kind == 0 || item.kind == 3;
      if (ps.channel < t) ps.channel = t;
      if (width <= 0) continue;
      if (!profile_.splitPixels && usable < width) {
        PatchIssue i = patchIssue(kIssuePixelTooWide, "chain %d: a %d-channel item does not fit a %d-channel universe unsplit",
                                  c, width, usable);
        i.chain = c, i.pixel = item.kind == 0 ? item.a : -1, i.controller = ctl->id, i.port = ch.port;
        warn(std::move(i));
        continue;
      }
      const bool full = countsAsPixel && profile_.pixelsPerUniverse > 0 && ps.inUniverse >= profile_.pixelsPerUniverse;
      if (ps.channel >= v || full || (!profile_.splitPixels && ps.channel + width > v))
        ps.universe += 1, ps.channel = t, ps.inUniverse = 0;
      PatchAddress addr;
      addr.controller = ctl->id;
      addr.port = ch.port;
      addr.universe = ps.universe;
      addr.channel = ps.channel;
      addr.width = width;
      addr.firstPart = std::max(0, std::min(v - ps.channel, width));
      addr.continueAt = t;
      const std::int32_t u = ps.universe;
      if (item.kind <= 2) {
        const std::int32_t claimant = item.kind == 0 ? item.a : -2;
        if (checkUniverse(c, *ctl, ch.port, u))
          for (std::int32_t i = 0; i < addr.firstPart; ++i) claim(c, *ctl, ch.port, u, addr.channel + i, claimant);
        if (addr.firstPart < width && checkUniverse(c, *ctl, ch.port, u + 1))
          for (std::int32_t i = 0; i < width - addr.firstPart; ++i) claim(c, *ctl, ch.port, u + 1, t + i, claimant);
      }
      if (countsAsPixel) p_.universes[{ctl->id, ch.port, u}].pixels += 1;
      if (addr.firstPart < width) {
        ps.universe = u + 1, ps.inUniverse = 0, ps.channel = t + width - addr.firstPart;
      } else {
        ps.channel = addr.channel + width;
      }
      if (countsAsPixel) ps.inUniverse += 1;
      if (item.kind == 3) continue;
      if (item.kind == 1 || item.kind == 2) {
        PatchAddress& slot = item.kind == 1 ? p_.fixtureHead[item.a] : p_.fixtureTail[item.a];
        if (slot.controller < 0) slot = addr;
        continue;
      }
      const std::int32_t a = item.a;
      const std::int32_t f = p_.pixelFixture[a];
      const std::int32_t local = a - p_.fixtureFirst[f];
      if (assigned_[a]) {
        const zorp::led::Fixture& fx = rig_.fixtures[f];
        PatchIssue i = patchIssue(kIssuePixelTwice, "fixture %d pixel %d is in two chains", fx.id, local);
        i.chain = c, i.pixel = a, i.controller = ctl->id;
        warn(std::move(i));
      } else {
        assigned_[a] = 1;
        p_.pixelAddress[a] = addr;
        p_.pixelChain[a] = c;
        p_.order.push_back(a);
      }
      if (runOpen && run.fixture == rig_.fixtures[f].id && runFixtureIndex_ == f) {
        run.from = std::min(run.from, local);
        run.to = std::max(run.to, local + 1);
        run.last = addr;
      } else {
        if (runOpen) p_.runs.push_back(run);
        run = PatchRun{c, ctl->id, ch.port, rig_.fixtures[f].id, local, local + 1, addr, addr};
        runFixtureIndex_ = f;
        runOpen = true;
      }
      ps.onPort += 1;
      if (profile_.maxPixelsPerPort > 0 && ps.onPort + profile_.leadInPixels > profile_.maxPixelsPerPort &&
          !ps.overflowReported) {
        ps.overflowReported = true;
        PatchIssue i = patchIssue(kIssuePortOverflow, "controller %d port %d: more than %d pixels", ctl->id, ch.port + 1,
                                  profile_.maxPixelsPerPort);
        i.chain = c, i.controller = ctl->id, i.port = ch.port;
        warn(std::move(i));
      }
    }
    if (runOpen) p_.runs.push_back(run);
  }

  void footers() {
    for (const zorp::led::Controller& ctl : rig_.controllers) {
      for (std::size_t port = 0; port < ctl.ports.size(); ++port) {
        const zorp::led::Port& pt = ctl.ports[port];
        if (pt.footer.empty()) continue;
        auto it = ports_.find({ctl.id, static_cast<std::int32_t>(port)});
        if (it == ports_.end()) continue;
        const zorp::led::Profile profile = effectiveProfile(ctl, lib_).profile;
        std::int32_t u = it->second.universe, chn = it->second.channel;
        const std::int32_t size = std::min(profile.channelsPerUniverse, 512);
        for (std::uint8_t b : pt.footer) {
          if (chn >= size) chn = profile.reservedFirst, u += 1;
          p_.constants.push_back({ctl.id, static_cast<std::int32_t>(port), u, chn, b});
          UniverseUse& use = p_.universes[{ctl.id, static_cast<std::int32_t>(port), u}];
          use.protocol = pt.protocol;
          if (chn >= 0 && chn < 512) {
            if (use.slots[chn] == -1) use.slots[chn] = -3;
            use.highest = std::max(use.highest, chn);
          }
          chn += 1;
        }
      }
    }
  }

  const Rig& rig_;
  const zorp::led::Library& lib_;
  Patch p_;
  std::unordered_map<std::int32_t, std::int32_t> fixtureIndex_;
  std::unordered_map<std::string, std::int32_t> typeIndex_;
  std::vector<std::int32_t> typeBytes_;
  std::vector<std::uint8_t> assigned_;
  std::map<std::pair<std::int32_t, std::int32_t>, PatchPortState> ports_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::array<std::int32_t, 512>> claims_;
  std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> reported_;
  std::vector<PatchItem> items_;
  zorp::led::Profile profile_;
  std::int32_t base_ = 0;
  std::int32_t runFixtureIndex_ = -1;
};

}  // namespace

const char* issueKindName(std::uint8_t kind) {
  static constexpr const char* kNames[] = {"overlap", "pixel-twice", "universe-invalid", "pixel-too-wide",
                                           "port-overflow", "universe-range", "unknown-controller", "unknown-port",
                                           "unknown-fixture", "unknown-model", "unknown-pixel-type", "unknown-profile",
                                           "unpatched"};
  return kind < std::size(kNames) ? kNames[kind] : "?";
}

EffectiveProfile effectiveProfile(const zorp::led::Controller& controller, const zorp::led::Library& library) {
  EffectiveProfile out;
  if (const zorp::led::Profile* p = library.findProfile(controller.profile)) {
    out.profile = *p;
    out.found = true;
  } else {
    // Named after what was asked for, so that overrides still read back.
    out.profile.name = controller.profile.empty() ? "generic" : controller.profile;
  }
  if (controller.overrides != "{}" && !controller.overrides.empty())
    out.profile = zorp::led::applyProfileOverrides(out.profile, controller.overrides);
  return out;
}

Patch validateRig(const zorp::led::Rig& rig, const zorp::led::Library& library) {
  return PatchCompiler(rig, library).run();
}

}  // namespace led_ent
