// Rig edits of the fixture list: add, reshape, remove, reorder, copy, free,
// split, join and field edits.
#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "LedCommandBodies.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Geometry.h"
#include "ovrak/led/RigJson.h"

namespace led_ent {

namespace {

using zorp::led::Fixture;
using zorp::led::Model;
using zorp::led::Rig;

std::string lfPixelLimitText() { return "past the rig's " + std::to_string(zorp::led::kMaxPixels) + " pixels"; }

std::string lfLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Flags [from, to) cut at `at`: the head's and the tail's (tail shifted to 0).
// `flags` is a copy: `head` may be the list it came from.
void lfSplitFlags(const std::vector<zorp::led::PixelFlagRange> flags, std::int32_t n, std::int32_t at,
                  std::vector<zorp::led::PixelFlagRange>& head, std::vector<zorp::led::PixelFlagRange>& tail) {
  head.clear();
  tail.clear();
  for (const auto& f : flags) {
    const std::int32_t to = f.to == -1 ? n : f.to;
    if (f.from < std::min(to, at)) head.push_back({f.from, std::min(to, at), f.kind});
    if (std::max(f.from, at) < to) tail.push_back({std::max(f.from, at) - at, to - at, f.kind});
  }
}

}  // namespace

std::optional<Model> modelFromGeom(const Rig& rig, const zorp::led::Library& library, const std::string& text,
                                   const std::string& defaultType, std::string& result) {
  const nlohmann::json doc = nlohmann::json::parse(text.empty() ? std::string("null") : text, nullptr, false);
  zorp::led::Messages warnings;
  std::optional<Model> m;
  if (doc.is_object()) m = zorp::led::readModel(doc, warnings);
  if (!m) {
    result = "ledGeom is not a fixture model";
    if (!warnings.empty()) result += " (" + warnings.front() + ")";
    return std::nullopt;
  }
  if (m->pixelType.empty()) m->pixelType = defaultType.empty() ? std::string("WS2812B") : defaultType;
  if (!rig.findPixelType(library, m->pixelType)) {
    result = "unknown pixel type '" + m->pixelType + "'";
    return std::nullopt;
  }
  if ((m->kind == 0 && m->path.empty()) || (m->kind == 2 && m->points.empty()) || zorp::led::modelPixelCount(*m) < 1) {
    result = "ledGeom lays no pixels";
    return std::nullopt;
  }
  if (m->kind == 2 && m->points.size() > static_cast<std::size_t>(zorp::led::kMaxPoints)) {
    result = "past " + std::to_string(zorp::led::kMaxPoints) + " points";
    return std::nullopt;
  }
  return m;
}

ovrak::RigEditBody fixtureAddBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    if (rig.fixtures.size() >= static_cast<std::size_t>(zorp::led::kMaxFixtures)) {
      r = "the rig is full (" + std::to_string(zorp::led::kMaxFixtures) + " fixtures)";
      return false;
    }
    Fixture fx;
    fx.id = rig.nextFixtureId();
    fx.enabled = true;
    std::string base;
    const std::string modelName = a.model.fromFire(f);
    if (!modelName.empty()) {
      const Model* m = rig.findModel(l.library(), modelName);
      if (!m) {
        r = "no model '" + modelName + "'";
        return false;
      }
      fx.model = modelName;
      base = m->name;
    } else {
      std::string type = a.pixelType.fromFire(f);
      if (type.empty()) type = "WS2812B";
      if (!rig.findPixelType(l.library(), type)) {
        r = "unknown pixel type '" + type + "'";
        return false;
      }
      const float spacing = a.spacing.fromFire(f);
      const double pitch = spacing > 0 ? spacing : 1.0 / 60.0;
      const std::string kindAsFired = a.kind.fromFire(f);
      const std::string kind = kindAsFired.empty() ? std::string("path") : lfLower(kindAsFired);
      const std::int32_t count = a.count.fromFireRaw(f);
      Model m;
      if (kind == "geom") {
        auto g = modelFromGeom(rig, l.library(), a.geom.fromFire(f), a.pixelType.fromFire(f), r);
        if (!g) return false;
        m = std::move(*g);
        base = m.kind == 0 ? "strip" : m.kind == 1 ? "matrix" : (m.points.size() == 1 ? "par" : "points");
      } else if (kind == "path" || kind == "strip") {
        if (count < 1) {
          r = "a path needs ledCount > 0";
          return false;
        }
        m.kind = 0;
        m.count = count;
        m.spacing = pitch;
        m.path = zorp::led::linePoints({0, 0}, {count * pitch, 0});
        base = "strip";
      } else if (kind == "grid" || kind == "matrix") {
        const std::int32_t w = a.gridW.fromFireRaw(f), h = a.gridH.fromFireRaw(f);
        if (w < 1 || h < 1) {
          r = "a grid needs ledGridW and ledGridH > 0";
          return false;
        }
        m.kind = 1;
        m.spacing = pitch;
        m.grid.w = w;
        m.grid.h = h;
        base = "matrix";
      } else if (kind == "points" || kind == "point" || kind == "par") {
        m.kind = 2;
        m.spacing = pitch;
        for (std::int32_t j = 0; j < std::max(count, 1); ++j) m.points.push_back({j * pitch, 0, 0, false});
        base = count < 2 ? "par" : "points";
      } else {
        r = "unknown fixture kind '" + kindAsFired + "' (path, grid or points)";
        return false;
      }
      if (kind != "geom") m.pixelType = type;
      fx.inlineModel = std::move(m);
      fx.hasInlineModel = true;
    }
    const std::string name = a.name.fromFire(f);
    fx.name = !name.empty() ? name : base + " " + std::to_string(fx.id);
    const std::int32_t id = fx.id;
    rig.fixtures.push_back(std::move(fx));
    l.createdIndex = static_cast<std::int32_t>(rig.fixtures.size() - 1);
    l.createdId = id;
    const std::int32_t slot = a.mappingSlot.fromFireRaw(f);
    if (slot >= 0) {
      PendingPlacements p;
      p.slot = slot;
      p.parent = a.mappingParent.fromFireRaw(f);
      p.keepPlace = true;
      zorp::led::Transform t;
      t.x = a.mappingX.fromFire(f);
      t.y = a.mappingY.fromFire(f);
      p.entries.push_back({id, t});
      l.pending = std::move(p);
    }
    if (rig.pixelCount(l.library()) > zorp::led::kMaxPixels) {
      r = lfPixelLimitText();
      return false;
    }
    const std::int32_t onto = a.onto.fromFireRaw(f);
    if (onto >= 0) {
      const std::int32_t port = a.port.fromFireRaw(f);
      const zorp::led::Controller* c = controllerPortAt(rig, onto, port, r);
      if (!c) return false;
      const bool chained = std::any_of(rig.chains.begin(), rig.chains.end(), [&](const zorp::led::Chain& ch) {
        return ch.controller == c->id && ch.port == port;
      });
      if (!chained && rig.chains.size() >= static_cast<std::size_t>(zorp::led::kMaxChains)) {
        r = "the rig has " + std::to_string(zorp::led::kMaxChains) + " chains already";
        return false;
      }
      rig.patchFixture(id, c->id, port);
    }
    r = std::to_string(id);
    return true;
  };
}

ovrak::RigEditBody fixtureGeomBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    Fixture* fx = fixtureAt(rig, a.fixture.fromFireRaw(f), r);
    if (!fx) return false;
    std::optional<Model> current;
    if (const Model* m = rig.modelOf(l.library(), *fx)) current = *m;
    auto next = modelFromGeom(rig, l.library(), a.geom.fromFire(f),
                              current ? current->pixelType : a.pixelType.fromFire(f), r);
    if (!next) return false;
    if (current) {
      if (next->segments.empty() && zorp::led::modelPixelCount(*next) == zorp::led::modelPixelCount(*current))
        next->segments = current->segments;
      if (next->subFixtures.empty() || next->subFixtures == "[]") next->subFixtures = current->subFixtures;
    }
    fx->inlineModel = std::move(*next);
    fx->hasInlineModel = true;
    fx->model.clear();
    if (rig.pixelCount(l.library()) > zorp::led::kMaxPixels) {
      r = lfPixelLimitText();
      return false;
    }
    r = "reshaped fixture '" + fx->name + "' (" + std::to_string(zorp::led::modelPixelCount(fx->inlineModel)) +
        " pixels)";
    return true;
  };
}

ovrak::RigEditBody fixtureRemoveBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const Fixture* fx = fixtureAt(rig, a.fixture.fromFireRaw(f), r);
    if (!fx) return false;
    const std::int32_t id = fx->id;
    const std::string name = fx->name;
    rig.fixtures.erase(rig.fixtures.begin() + (fx - rig.fixtures.data()));
    auto drop = [id](std::vector<zorp::led::FixtureRange>& list) {
      std::erase_if(list, [id](const zorp::led::FixtureRange& x) { return x.fixture == id; });
    };
    for (zorp::led::Chain& c : rig.chains) drop(c.ranges);
    for (zorp::led::Group& g : rig.groups) drop(g.members);
    r = "removed fixture '" + name + "' (id " + std::to_string(id) + ")";
    return true;
  };
}

ovrak::RigEditBody fixtureMoveBody(const LedArgs& a) {
  return [a](ovrak::LedLogic&, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t from = a.fixture.fromFireRaw(f);
    if (!fixtureAt(rig, from, r)) return false;
    const std::int32_t t = a.to.fromFireRaw(f);
    if (t < 0 || t >= static_cast<std::int32_t>(rig.fixtures.size())) {
      r = "no slot " + std::to_string(t) + " to move to";
      return false;
    }
    moveInList(rig.fixtures, from, t);
    r = "moved fixture " + std::to_string(from) + " to " + std::to_string(t);
    return true;
  };
}

ovrak::RigEditBody fixtureConvertBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    Fixture* fx = fixtureAt(rig, a.fixture.fromFireRaw(f), r);
    if (!fx) return false;
    const Model* m = rig.modelOf(l.library(), *fx);
    if (!m) {
      r = "fixture '" + fx->name + "' has no model to convert";
      return false;
    }
    Model points = zorp::led::toPointsModel(*m);
    fx->inlineModel = std::move(points);
    fx->hasInlineModel = true;
    fx->model.clear();
    r = "fixture '" + fx->name + "' is free-form now";
    return true;
  };
}

ovrak::RigEditBody fixtureDetachBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    Fixture* fx = fixtureAt(rig, a.fixture.fromFireRaw(f), r);
    if (!fx) return false;
    if (fx->hasInlineModel) {
      r = "fixture '" + fx->name + "' is free-form already";
      return false;
    }
    const Model* m = rig.findModel(l.library(), fx->model);
    if (!m) {
      r = "fixture '" + fx->name + "': its model '" + fx->model + "' is missing";
      return false;
    }
    if (m->kind != 0 || m->path.empty()) {
      r = "model '" + fx->model + "' is not a path: use To points to free its pixels";
      return false;
    }
    Model copy = *m;
    copy.name.clear();
    fx->inlineModel = std::move(copy);
    fx->hasInlineModel = true;
    fx->model.clear();
    r = "fixture '" + fx->name + "' is free-form now: edit its path, set its pitch or count";
    return true;
  };
}

ovrak::RigEditBody fixtureDuplicateBody(const LedArgs& a, const ovrak::StateTree& tree) {
  return [a, &tree](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t p = a.fixture.fromFireRaw(f);
    const Fixture* src = fixtureAt(rig, p, r);
    if (!src) return false;
    if (rig.fixtures.size() >= static_cast<std::size_t>(zorp::led::kMaxFixtures)) {
      r = "the rig is full";
      return false;
    }
    Fixture copy = *src;
    copy.id = rig.nextFixtureId();
    copy.name = src->name + " copy";
    const std::int32_t srcId = src->id, id = copy.id;
    rig.fixtures.insert(rig.fixtures.begin() + p + 1, std::move(copy));
    l.placeBeside(tree, srcId, {{id, 0.1, 0.1}});
    l.createdIndex = p + 1;
    l.createdId = id;
    if (rig.pixelCount(l.library()) > zorp::led::kMaxPixels) {
      r = lfPixelLimitText();
      return false;
    }
    r = "duplicated as fixture " + std::to_string(p + 1) + " (id " + std::to_string(id) + ")";
    return true;
  };
}

ovrak::RigEditBody fixtureSplitBody(const LedArgs& a, const ovrak::StateTree& tree) {
  return [a, &tree](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t p = a.fixture.fromFireRaw(f);
    Fixture* s = fixtureAt(rig, p, r);
    if (!s) return false;
    const Model* m = rig.modelOf(l.library(), *s);
    if (!m) {
      r = "fixture '" + s->name + "' has no model to split";
      return false;
    }
    Model q = zorp::led::toPointsModel(*m);
    const auto n = static_cast<std::int32_t>(q.points.size());
    const std::int32_t at = a.at.fromFireRaw(f);
    if (!(at > 0 && at < n)) {
      r = "split at a pixel inside 1.." + std::to_string(n - 1);
      return false;
    }
    if (rig.fixtures.size() >= static_cast<std::size_t>(zorp::led::kMaxFixtures)) {
      r = "the rig is full";
      return false;
    }
    q.segments.clear();
    q.subFixtures = "[]";
    Fixture rest = *s;
    rest.id = rig.nextFixtureId();
    rest.name = s->name + " b";
    Model first = q, second = q;
    first.points.assign(q.points.begin(), q.points.begin() + at);
    second.points.assign(q.points.begin() + at, q.points.end());
    lfSplitFlags(s->flags, n, at, s->flags, rest.flags);
    s->inlineModel = std::move(first);
    s->hasInlineModel = true;
    s->model.clear();
    rest.inlineModel = std::move(second);
    rest.hasInlineModel = true;
    rest.model.clear();
    const std::int32_t sid = s->id, rid = rest.id;
    rig.fixtures.insert(rig.fixtures.begin() + p + 1, std::move(rest));
    rig.splitFixtureRanges(sid, n, at, rid);
    l.placeBeside(tree, sid, {{rid, 0, 0}});
    l.createdId = rid;
    r = "split fixture at pixel " + std::to_string(at) + " (the rest is id " + std::to_string(rid) + ")";
    return true;
  };
}

ovrak::RigEditBody fixtureJoinBody(const LedArgs& a, const ovrak::StateTree& tree) {
  return [a, &tree](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t pa = a.fixture.fromFireRaw(f), pb = a.other.fromFireRaw(f);
    if (!fixtureAt(rig, pa, r) || !fixtureAt(rig, pb, r)) return false;
    if (pa == pb) {
      r = "a fixture cannot join itself";
      return false;
    }
    Fixture& fa = rig.fixtures[static_cast<std::size_t>(pa)];
    const Fixture& fb = rig.fixtures[static_cast<std::size_t>(pb)];
    const Model* ma = rig.modelOf(l.library(), fa);
    const Model* mb = rig.modelOf(l.library(), fb);
    if (!ma || !mb) {
      r = "both fixtures need a model";
      return false;
    }
    if (ma->pixelType != mb->pixelType) {
      r = "the fixtures have different pixel types (" + ma->pixelType + ", " + mb->pixelType + ")";
      return false;
    }
    Model qa = zorp::led::toPointsModel(*ma);
    const Model qb = zorp::led::toPointsModel(*mb);
    const auto na = static_cast<std::int32_t>(qa.points.size()), nb = static_cast<std::int32_t>(qb.points.size());
    zorp::led::Transform ta, tb;
    const PlacementKey ka = findPlacement(tree, fa.id), kb = findPlacement(tree, fb.id);
    if (ka.slot >= 0 && kb.slot >= 0 && ka.slot == kb.slot) {
      ta = placementTransform(tree, ka.slot, ka.row);
      tb = placementTransform(tree, kb.slot, kb.row);
    }
    zorp::led::ModelPixels bPixels;
    bPixels.positions = qb.points;
    const double theta = ta.rot * M_PI / 180.0, c = std::cos(theta), s = std::sin(theta);
    for (const zorp::led::ModelPoint& p : zorp::led::placePixels(bPixels, tb)) {
      const double dx = p.x - ta.x, dy = p.y - ta.y;
      double u = dx * c + dy * s, v = dy * c - dx * s;
      if (ta.mirror) u = -u;
      if (ta.sx != 0) u /= ta.sx;
      if (ta.sy != 0) v /= ta.sy;
      qa.points.push_back({u, v, p.z, p.hasZ});
    }
    qa.segments.clear();
    qa.subFixtures = "[]";
    for (const auto& flag : fb.flags)
      fa.flags.push_back({flag.from + na, (flag.to == -1 ? nb : flag.to) + na, flag.kind});
    fa.inlineModel = std::move(qa);
    fa.hasInlineModel = true;
    fa.model.clear();
    const std::int32_t aid = fa.id, bid = fb.id;
    rig.joinFixtureRanges(aid, na, bid);
    rig.fixtures.erase(rig.fixtures.begin() + pb);
    r = "joined id " + std::to_string(bid) + " onto id " + std::to_string(aid) + " (" + std::to_string(na + nb) +
        " pixels)";
    return true;
  };
}

ovrak::RigEditBody fixtureEditBody(const LedArgs& a) {
  return [a](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    nlohmann::json list = nlohmann::json::parse(a.edits.fromFire(f), nullptr, false);
    if (!list.is_array() || list.empty()) {
      r = "ledEdits is not a list of [fixture, leaf, value]";
      return false;
    }
    std::vector<std::int32_t> edited;
    std::size_t edits = 0;
    for (const nlohmann::json& e : list) {
      if (!e.is_array() || e.size() != 3 || !e[0].is_number_integer() || !e[1].is_string()) {
        r = "ledEdits: each edit is [fixture, \"leaf\", value]";
        return false;
      }
      const std::int64_t at64 = e[0].is_number_unsigned()
                                    ? static_cast<std::int64_t>(std::min<std::uint64_t>(e[0].get<std::uint64_t>(), 1u << 30))
                                    : e[0].get<std::int64_t>();
      const auto at = static_cast<std::int32_t>(std::clamp<std::int64_t>(at64, -(1 << 30), 1 << 30));
      Fixture* fx = fixtureAt(rig, at, r);
      if (!fx) return false;
      const std::string leaf = e[1].get<std::string>();
      const nlohmann::json& v = e[2];
      const std::string notEditable = "ledEdits: '" + leaf + "' is not an editable fixture field";
      if (leaf == "name" && v.is_string()) {
        fx->name = v.get<std::string>();
      } else if (leaf == "notes" && v.is_string()) {
        fx->notes = v.get<std::string>();
      } else if (leaf == "correction" && v.is_object()) {
        fx->correction = zorp::led::readCorrection(v);
      } else if (!v.is_number() && !v.is_boolean()) {
        r = notEditable;
        return false;
      } else {
        const double x = v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
        if (leaf == "spacing" || leaf == "count") {
          if (!fx->hasInlineModel || fx->inlineModel.kind != 0) {
            r = "fixture '" + fx->name + "' is not a drawn strip: its " + (leaf == "count" ? "count" : "pitch") +
                " is its model's";
            return false;
          }
          Model& m = fx->inlineModel;
          const std::int32_t before = zorp::led::modelPixelCount(m);
          if (leaf == "spacing") {
            if (!(x >= 0.0005 && x <= 100)) {
              r = "a pitch is 0.5 mm to 100 m";
              return false;
            }
            m.spacing = x;
            m.count = 0;
          } else {
            const double n = std::round(x);
            if (!(n >= 1 && n <= zorp::led::kMaxPixels)) {
              r = "a count is 1 to " + std::to_string(zorp::led::kMaxPixels);
              return false;
            }
            m.count = static_cast<std::int32_t>(n);
          }
          if (zorp::led::modelPixelCount(m) != before) m.segments.clear();
        } else if (leaf == "enabled") {
          fx->enabled = x != 0;
        } else if (leaf == "footprint") {
          fx->footprint = x < 0 ? 0 : x;
        } else {
          r = notEditable;
          return false;
        }
      }
      ++edits;
      if (std::find(edited.begin(), edited.end(), at) == edited.end()) edited.push_back(at);
    }
    if (rig.pixelCount(l.library()) > zorp::led::kMaxPixels) {
      r = lfPixelLimitText();
      return false;
    }
    r = "edited " + countText(edited.size(), " fixture", " fixtures") + " (" + countText(edits, " field)", " fields)");
    return true;
  };
}

ovrak::RigEditBody fixtureArrayBody(const LedArgs& a, const ovrak::StateTree& tree) {
  return [a, &tree](ovrak::LedLogic& l, Rig& rig, const ovrak::FireArgs& f, std::string& r) {
    const std::int32_t p = a.fixture.fromFireRaw(f);
    const Fixture* src = fixtureAt(rig, p, r);
    if (!src) return false;
    const std::int32_t n = a.count.fromFireRaw(f);
    if (n < 1) {
      r = "an array needs ledCount \xE2\x89\xA5 1 copies";
      return false;
    }
    if (static_cast<std::int64_t>(rig.fixtures.size()) + n > zorp::led::kMaxFixtures) {
      r = "the rig would pass " + std::to_string(zorp::led::kMaxFixtures) + " fixtures";
      return false;
    }
    const Fixture s = *src;
    zorp::led::Chain* chain = nullptr;
    for (zorp::led::Chain& c : rig.chains)
      if (std::any_of(c.ranges.begin(), c.ranges.end(), [&s](const zorp::led::FixtureRange& x) { return x.fixture == s.id; }))
        chain = &c;
    const std::int32_t top = rig.nextFixtureId() - 1;
    const double dx = a.dx.fromFire(f), dy = a.dy.fromFire(f);
    std::vector<ovrak::LedLogic::Offset> offsets;
    for (std::int32_t k = 1; k <= n; ++k) {
      Fixture c = s;
      c.id = top + k;
      c.name = s.name + " " + std::to_string(k + 1);
      if (chain) chain->ranges.push_back({c.id, 0, -1});
      offsets.push_back({c.id, k * dx, k * dy});
      rig.fixtures.insert(rig.fixtures.begin() + p + k, std::move(c));
    }
    l.placeBeside(tree, s.id, offsets);
    l.createdIndex = p + 1;
    if (rig.pixelCount(l.library()) > zorp::led::kMaxPixels) {
      r = lfPixelLimitText();
      return false;
    }
    r = "arrayed '" + s.name + "' \xC3\x97" + std::to_string(n + 1) + (chain ? ", chained in order" : "");
    return true;
  };
}

}  // namespace led_ent
