// Readers of the fixture placements in the mapping subtree, and the placement
// entries a rig edit hands to the mapping logic.
#include "ovrak/led/LedPlacements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Geometry.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/mapping/MappingPaths.h"

namespace led_ent {

namespace {

struct LpKeys {
  ovrak::KeyId mapping = ovrak::keys::intern("mapping"), fixtures = ovrak::keys::intern("fixtures"),
               slices = ovrak::keys::intern("slices"), count = ovrak::keys::intern("count"),
               fixture = ovrak::keys::intern("fixture"), parent = ovrak::keys::intern("parent"),
               id = ovrak::keys::intern("id"), in = ovrak::keys::intern("in"), x = ovrak::keys::intern("x"),
               y = ovrak::keys::intern("y"), rot = ovrak::keys::intern("rot"), sx = ovrak::keys::intern("sx"),
               sy = ovrak::keys::intern("sy"), mirror = ovrak::keys::intern("mirror"),
               cx = ovrak::keys::intern("cx"), cy = ovrak::keys::intern("cy"), w = ovrak::keys::intern("w"),
               h = ovrak::keys::intern("h"), pxPerMetre = ovrak::keys::intern("pxPerMetre"),
               deck = ovrak::keys::intern("deck"), fit = ovrak::keys::intern("fit"),
               opacity = ovrak::keys::intern("opacity"), enabled = ovrak::keys::intern("enabled"),
               inMasks = ovrak::keys::intern("inMasks"), sample = ovrak::keys::intern("sample"),
               sampleX = ovrak::keys::intern("sampleX"), sampleY = ovrak::keys::intern("sampleY"),
               uv = ovrak::keys::intern("uv");
  std::array<ovrak::KeyId, 256> index{};
  LpKeys() {
    for (int i = 0; i < 256; ++i) index[static_cast<std::size_t>(i)] = ovrak::keys::index(i);
  }
};
const LpKeys& lpKeys() {
  static const LpKeys k;
  return k;
}

const ovrak::StateNode* lpChild(const ovrak::StateNode* node, ovrak::KeyId key) {
  return node ? node->child(key) : nullptr;
}
double lpValue(const ovrak::StateNode* node, ovrak::KeyId key, double fallback) {
  const ovrak::Property* p = node ? node->prop(key) : nullptr;
  return p ? static_cast<double>(p->fval) : fallback;
}
long lpRounded(const ovrak::StateNode* node, ovrak::KeyId key) { return std::lround(lpValue(node, key, 0)); }

const ovrak::StateNode* lpSlot(const ovrak::StateTree& tree, int slot) {
  if (slot < 0 || slot > 7) return nullptr;
  static const ovrak::Path mapping = ovrak::paths::parse("mapping");
  return lpChild(tree.findNode(mapping), lpKeys().index[static_cast<std::size_t>(slot)]);
}
const ovrak::StateNode* lpList(const ovrak::StateTree& tree, int slot, ovrak::KeyId list) {
  return lpChild(lpSlot(tree, slot), list);
}
int lpCount(const ovrak::StateNode* list) {
  return static_cast<int>(std::clamp<long>(lpRounded(list, lpKeys().count), 0, 256));
}
const ovrak::StateNode* lpRow(const ovrak::StateNode* list, int row) {
  return row >= 0 && row < 256 ? lpChild(list, lpKeys().index[static_cast<std::size_t>(row)]) : nullptr;
}

}  // namespace

int placementCount(const ovrak::StateTree& tree, int slot) { return lpCount(lpList(tree, slot, lpKeys().fixtures)); }

int sliceIndexById(const ovrak::StateTree& tree, int slot, std::int32_t sliceId) {
  if (sliceId <= 0) return -1;
  const ovrak::StateNode* list = lpList(tree, slot, lpKeys().slices);
  for (int v = 0; v < lpCount(list); ++v)
    if (lpRounded(lpRow(list, v), lpKeys().id) == sliceId) return v;
  return -1;
}

ovrak::mapping::SliceRect sliceInputRect(const ovrak::StateTree& tree, int slot, int row) {
  const LpKeys& k = lpKeys();
  const ovrak::StateNode* in = lpChild(lpRow(lpList(tree, slot, k.slices), row), k.in);
  return {lpValue(in, k.cx, 0), lpValue(in, k.cy, 0), lpValue(in, k.w, 0), lpValue(in, k.h, 0), lpValue(in, k.rot, 0)};
}

zorp::led::Transform placementLocalTransform(const ovrak::StateTree& tree, int slot, int row) {
  const LpKeys& k = lpKeys();
  const ovrak::StateNode* r = lpRow(lpList(tree, slot, k.fixtures), row);
  zorp::led::Transform t;
  t.x = lpValue(r, k.x, 0);
  t.y = lpValue(r, k.y, 0);
  t.rot = lpValue(r, k.rot, 0);
  t.sx = lpValue(r, k.sx, 1);
  t.sy = lpValue(r, k.sy, 1);
  t.mirror = lpValue(r, k.mirror, 0) >= 0.5;
  return t;
}

float pxPerMetre(const ovrak::StateTree& tree, int slot) {
  const double v = lpValue(lpSlot(tree, slot), lpKeys().pxPerMetre, 0);
  return v > 0 ? static_cast<float>(v) : 100.f;
}

zorp::led::Transform placementTransform(const ovrak::StateTree& tree, int slot, int row) {
  const zorp::led::Transform t = placementLocalTransform(tree, slot, row);
  const auto parent = static_cast<std::int32_t>(lpRounded(lpRow(lpList(tree, slot, lpKeys().fixtures), row), lpKeys().parent));
  if (parent == 0) return t;
  const int v = sliceIndexById(tree, slot, parent);
  if (v < 0) return t;
  const ovrak::mapping::Placement local{t.x, t.y, t.rot, t.sx, t.sy, t.mirror};
  const ovrak::mapping::Placement p =
      ovrak::mapping::childToStandalone(local, sliceInputRect(tree, slot, v), pxPerMetre(tree, slot)).placement;
  return {p.x, p.y, p.rot, p.sx, p.sy, p.mirror};
}

PlacementKey findPlacement(const ovrak::StateTree& tree, std::int32_t fixtureId) {
  for (int slot = 0; slot < 8; ++slot) {
    const ovrak::StateNode* list = lpList(tree, slot, lpKeys().fixtures);
    const int n = lpCount(list);
    for (int row = 0; row < n; ++row)
      if (lpRounded(lpRow(list, row), lpKeys().fixture) == fixtureId) return {slot, row};
  }
  return {};
}

std::string placementEntriesJson(const std::vector<PlacementEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const PlacementEntry& e : entries) {
    const zorp::led::Transform& t = e.transform;
    out.push_back({e.fixture, t.x, t.y, t.rot, t.sx, t.sy, t.mirror ? 1 : 0});
  }
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PlacementMap placementTransforms(const zorp::led::Rig& rig, const ovrak::StateTree& tree,
                                 const PendingPlacements* pending) {
  PlacementMap out;
  for (const zorp::led::Fixture& f : rig.fixtures) {
    const PlacementEntry* entry = nullptr;
    if (pending)
      for (const PlacementEntry& e : pending->entries)
        if (e.fixture == f.id) {
          entry = &e;
          break;
        }
    if (entry) {
      out.emplace(f.id, entry->transform);
      continue;
    }
    const PlacementKey key = findPlacement(tree, f.id);
    if (key.slot >= 0) out.emplace(f.id, placementTransform(tree, key.slot, key.row));
  }
  return out;
}

void tapsSignature(const ovrak::StateTree& tree, std::uint64_t serial, TapsSignature& out) {
  const LpKeys& k = lpKeys();
  out[0] = serial;
  for (int s = 0; s < 8; ++s) {
    const ovrak::StateNode* slot = lpSlot(tree, s);
    const ovrak::StateNode* fixtures = lpChild(slot, k.fixtures);
    const ovrak::StateNode* slices = lpChild(slot, k.slices);
    std::uint64_t* w = &out[1 + 5 * static_cast<std::size_t>(s)];
    w[0] = fixtures ? fixtures->version : 0;
    w[1] = slices ? slices->version : 0;
    w[2] = static_cast<std::uint64_t>(lpCount(fixtures)) << 16 | static_cast<std::uint64_t>(lpCount(slices));
    const ovrak::mapping::SlotCanvas canvas = ovrak::mapping::canvasSize(tree, s);
    w[3] = static_cast<std::uint64_t>(std::llround(canvas.width)) << 32 |
           static_cast<std::uint32_t>(std::llround(canvas.height));
    w[4] = static_cast<std::uint64_t>(std::llround(static_cast<double>(pxPerMetre(tree, s)) * 1000.0));
  }
}

namespace {

// Spare lists wait here for the next build; the last owner of a posted list
// hands it back through the deleter, whichever thread that is.
struct BtListPool {
  static constexpr std::size_t kSpares = 2;
  std::mutex lock;
  std::vector<std::unique_ptr<ovrak::LedTapList>> spare;
  BtListPool() { spare.reserve(kSpares); }
};

struct BtListReturn {
  std::shared_ptr<BtListPool> pool;
  void operator()(ovrak::LedTapList* list) const noexcept {
    std::unique_ptr<ovrak::LedTapList> owned(list);
    {
      const std::lock_guard<std::mutex> held(pool->lock);
      if (pool->spare.size() < BtListPool::kSpares) pool->spare.push_back(std::move(owned));
    }
    // A list beyond the spares is freed here, outside the lock.
  }
};

std::uint64_t btMix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
std::uint64_t btMix(std::uint64_t h, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return btMix(h, bits);
}

// Over what decides a model's pixels; the cache compares whole models.
std::uint64_t btModelHash(const zorp::led::Model& m) {
  std::uint64_t h = btMix(m.kind, static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.count)));
  h = btMix(btMix(h, m.spacing), m.inset);
  h = btMix(h, static_cast<std::uint64_t>(m.path.size()));
  for (const zorp::led::CubicSegment& c : m.path)
    for (const auto* p : {&c.p0, &c.c0, &c.c1, &c.p1}) h = btMix(btMix(h, (*p)[0]), (*p)[1]);
  const zorp::led::Model::Grid& g = m.grid;
  for (std::int32_t v : {g.w, g.h, g.m, g.n}) h = btMix(h, static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
  h = btMix(h, static_cast<std::uint64_t>(m.points.size()));
  for (const zorp::led::ModelPoint& p : m.points) h = btMix(btMix(h, p.x), p.y);
  h = btMix(h, static_cast<std::uint64_t>(m.segments.size()));
  for (const zorp::led::ModelSegment& sg : m.segments)
    h = btMix(h, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sg.from)) << 32 |
                     static_cast<std::uint32_t>(sg.to));
  return h;
}

struct BtBox {
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  bool any = false;
};

struct BtXy {
  double x, y;
};
struct BtUv {
  float u, v;
};

// A fixture's pixels into its taps: the affine map of the model point, and
// (u, v) from the model's through the placement's uv window. `Plain`: the
// window is (0, 0, 1, 1) and `uvs` holds what it gives; `Box`: the extent of
// the taps is kept (a free placement's bus spans them).
struct BtFill {
  double ox, oy, m00, m01, m10, m11;
  double uvX, uvY, uvW, uvH;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;

  template <bool Plain, bool Box>
  void run(ovrak::LedTap tap, const BtXy* xy, const BtUv* plain, const std::pair<double, double>* uvs,
           std::size_t n, ovrak::LedTap* dst) {
#if defined(__SSE2__)
    if constexpr (Plain) {
      // The same sums lane by lane, each tap stored as two 16-byte halves.
      const __m128d o = _mm_setr_pd(ox, oy), cx = _mm_setr_pd(m00, m10), cy = _mm_setr_pd(m01, m11);
      const __m128 extent = _mm_setr_ps(tap.fx, tap.fy, 0.f, 0.f);
      const __m128i ends = _mm_setr_epi32(static_cast<int>(tap.mode), 0, 0, static_cast<int>(tap.group));
      __m128 lo = _mm_setr_ps(x0, y0, 0.f, 0.f), hi = _mm_setr_ps(x1, y1, 0.f, 0.f);
      for (std::size_t i = 0; i < n; ++i) {
        const __m128d p = _mm_add_pd(_mm_add_pd(o, _mm_mul_pd(cx, _mm_set1_pd(xy[i].x))), _mm_mul_pd(cy, _mm_set1_pd(xy[i].y)));
        const __m128 at = _mm_movelh_ps(_mm_cvtpd_ps(p), extent);
        const __m128i uv = _mm_castpd_si128(_mm_load_sd(reinterpret_cast<const double*>(plain + i)));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + i), at);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i) + 1, _mm_or_si128(_mm_slli_si128(uv, 4), ends));
        if constexpr (Box) lo = _mm_min_ps(at, lo), hi = _mm_max_ps(at, hi);
      }
      if constexpr (Box) {
        x0 = _mm_cvtss_f32(lo), y0 = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1));
        x1 = _mm_cvtss_f32(hi), y1 = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1));
      }
      return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
      const BtXy q = xy[i];
      tap.x = static_cast<float>(ox + m00 * q.x + m01 * q.y);
      tap.y = static_cast<float>(oy + m10 * q.x + m11 * q.y);
      if constexpr (Plain) {
        tap.u = plain[i].u;
        tap.v = plain[i].v;
      } else {
        tap.u = static_cast<float>(uvW * uvs[i].first + uvX);
        tap.v = static_cast<float>(uvH * uvs[i].second + uvY);
      }
      if constexpr (Box)
        x0 = std::min(x0, tap.x), y0 = std::min(y0, tap.y), x1 = std::max(x1, tap.x), y1 = std::max(y1, tap.y);
      dst[i] = tap;
    }
  }
};

// One fixture row's first placement: slots in order, rows in order.
struct BtPlaced {
  std::int32_t id = 0;
  int slot = 0, row = 0;
  bool operator<(const BtPlaced& o) const {
    return id != o.id ? id < o.id : slot != o.slot ? slot < o.slot : row < o.row;
  }
};

// A fixture's placement solved on the canvas, kept while what it comes from
// (the placement, its slice's rect, the pixels per metre) is bit for bit the same.
struct BtSolved {
  std::array<std::uint64_t, 13> from{};
  bool valid = false, hasStandalone = false, hasCorners = false;
  zorp::led::Transform standalone;
  ovrak::mapping::PlacementPoint o, ex, ey;  // model (0, 0), (1, 0), (0, 1)

  void track(const ovrak::mapping::Placement& p, const ovrak::mapping::SliceRect& r, double ppm, bool slice) {
    std::array<std::uint64_t, 13> key{};
    const double values[12] = {p.x, p.y, p.rot, p.sx, p.sy, p.mirror ? 1.0 : 0.0, r.cx, r.cy, r.w, r.h, r.rot, ppm};
    std::memcpy(key.data(), values, sizeof values);
    key[12] = slice ? 1 : 0;
    if (valid && key == from) return;
    from = key;
    valid = true;
    hasStandalone = hasCorners = false;
  }
};

// What one build reads of a mapping slot, looked up once.
struct BtSlot {
  const ovrak::StateNode* node = nullptr;
  const ovrak::StateNode* fixtures = nullptr;
  const ovrak::StateNode* slices = nullptr;
  bool measured = false;  // canvas and ppm below read
  ovrak::mapping::SlotCanvas canvas;
  double ppm = 100;
  bool sliceIdsRead = false;
  std::vector<long> sliceIds;  // rounded id per slice row
};

}  // namespace

struct BusTapsBuilder::State {
  struct CachedPixels {
    zorp::led::Model model;
    zorp::led::ModelPixels pixels;
    std::vector<BtXy> xy;     // the positions, packed for the fill
    std::vector<BtUv> plain;  // (u, v) through the window (0, 0, 1, 1)
    std::uint64_t seen = 0;
  };
  std::shared_ptr<BtListPool> pool = std::make_shared<BtListPool>();
  std::unordered_multimap<std::uint64_t, CachedPixels> models;
  std::uint64_t serial = 0;
  std::vector<BtPlaced> placed;
  std::array<BtSlot, 8> slots;
  std::vector<std::uint32_t> busAt;  // [slot][slice row | 256 + placement row] -> bus
  std::vector<BtBox> boxes;           // per bus: the extent of its taps
  std::vector<std::pair<std::size_t, std::size_t>> written;  // tap ranges a fixture filled
  std::vector<BtSolved> solved;  // per rig fixture

  State() {
    busAt.assign(8 * 512, kNoBus);
    for (BtSlot& s : slots) s.sliceIds.reserve(256);
  }

  std::shared_ptr<ovrak::LedTapList> takeList() {
    std::unique_ptr<ovrak::LedTapList> list;
    {
      const std::lock_guard<std::mutex> held(pool->lock);
      if (!pool->spare.empty()) {
        list = std::move(pool->spare.back());
        pool->spare.pop_back();
      }
    }
    if (!list) list = std::make_unique<ovrak::LedTapList>();
    list->groups.clear();
    return std::shared_ptr<ovrak::LedTapList>(list.release(), BtListReturn{pool});
  }

  const CachedPixels& pixelsOf(const zorp::led::Model& model) {
    const std::uint64_t h = btModelHash(model);
    auto [it, end] = models.equal_range(h);
    for (; it != end; ++it)
      if (it->second.model == model) break;
    if (it == end) {
      it = models.emplace(h, CachedPixels{model, zorp::led::modelPixels(model), {}, {}, 0});
      CachedPixels& c = it->second;
      c.xy.reserve(c.pixels.positions.size());
      for (const zorp::led::ModelPoint& q : c.pixels.positions) c.xy.push_back({q.x, q.y});
      c.plain.reserve(c.pixels.uv.size());
      const double one = 1, zero = 0;  // the same sums the general fill makes
      for (const auto& [u, v] : c.pixels.uv)
        c.plain.push_back({static_cast<float>(one * u + zero), static_cast<float>(one * v + zero)});
    }
    it->second.seen = serial;
    return it->second;
  }

  // Models no fixture used in this build are let go.
  void dropUnseenModels() {
    for (auto it = models.begin(); it != models.end();)
      it = it->second.seen == serial ? std::next(it) : models.erase(it);
  }

  BtSlot& slot(const ovrak::StateTree& tree, int at) {
    BtSlot& s = slots[static_cast<std::size_t>(at)];
    if (!s.measured) {
      s.canvas = ovrak::mapping::canvasSize(tree, at);
      s.ppm = pxPerMetre(tree, at);
      s.measured = true;
    }
    return s;
  }

  // As sliceIndexById, from the ids read once per build.
  int sliceRowById(BtSlot& s, std::int32_t sliceId) {
    if (sliceId <= 0) return -1;
    if (!s.sliceIdsRead) {
      s.sliceIds.clear();
      for (int v = 0, n = lpCount(s.slices); v < n; ++v) s.sliceIds.push_back(lpRounded(lpRow(s.slices, v), lpKeys().id));
      s.sliceIdsRead = true;
    }
    for (std::size_t v = 0; v < s.sliceIds.size(); ++v)
      if (s.sliceIds[v] == sliceId) return static_cast<int>(v);
    return -1;
  }
};

BusTapsBuilder::BusTapsBuilder() : s_(std::make_unique<State>()) {}
BusTapsBuilder::~BusTapsBuilder() = default;

BusTapsBuild buildBusTaps(const ovrak::StateTree& tree, const Baked& baked) { return BusTapsBuilder().build(tree, baked); }

BusTapsBuild BusTapsBuilder::build(const ovrak::StateTree& tree, const Baked& baked) {
  State& st = *s_;
  ++st.serial;
  const LpKeys& k = lpKeys();
  BusTapsBuild out;
  out.taps = st.takeList();
  ovrak::LedTapList& list = *out.taps;
  list.identity = static_cast<std::uint64_t>(baked.version);
  const std::size_t total = static_cast<std::size_t>(std::max(0, baked.patch.pixelCount));
  // Every tap is written below: a placed fixture's by its pixels, the rest as unsampled.
  list.taps.resize(total);
  st.written.clear();

  for (int s = 0; s < 8; ++s) {
    BtSlot& view = st.slots[static_cast<std::size_t>(s)];
    view.node = lpSlot(tree, s);
    view.fixtures = lpChild(view.node, k.fixtures);
    view.slices = lpChild(view.node, k.slices);
    view.measured = false;
    view.sliceIdsRead = false;
  }
  std::fill(st.busAt.begin(), st.busAt.end(), kNoBus);
  st.boxes.clear();

  st.placed.clear();
  for (int slot = 0; slot < 8; ++slot) {
    const ovrak::StateNode* rows = st.slots[static_cast<std::size_t>(slot)].fixtures;
    for (int row = 0, n = lpCount(rows); row < n; ++row) {
      const long id = lpRounded(lpRow(rows, row), k.fixture);
      if (id >= INT32_MIN && id <= INT32_MAX) st.placed.push_back({static_cast<std::int32_t>(id), slot, row});
    }
  }
  std::sort(st.placed.begin(), st.placed.end());
  st.placed.erase(std::unique(st.placed.begin(), st.placed.end(),
                              [](const BtPlaced& a, const BtPlaced& b) { return a.id == b.id; }),
                  st.placed.end());

  const zorp::led::Rig& rig = baked.rig;
  st.solved.resize(rig.fixtures.size());
  for (std::size_t j = 0; j < rig.fixtures.size() && j < baked.patch.fixtureFirst.size(); ++j) {
    const zorp::led::Fixture& fixture = rig.fixtures[j];
    const auto placed = std::lower_bound(st.placed.begin(), st.placed.end(), BtPlaced{fixture.id, -1, -1});
    if (placed == st.placed.end() || placed->id != fixture.id) continue;
    const PlacementKey at{placed->slot, placed->row};
    BtSlot& view = st.slot(tree, at.slot);
    const ovrak::StateNode* row = lpRow(view.fixtures, at.row);
    const zorp::led::Transform t{lpValue(row, k.x, 0),  lpValue(row, k.y, 0),  lpValue(row, k.rot, 0),
                                 lpValue(row, k.sx, 1), lpValue(row, k.sy, 1), lpValue(row, k.mirror, 0) >= 0.5};
    const ovrak::mapping::Placement place{t.x, t.y, t.rot, t.sx, t.sy, t.mirror};
    const long parent = lpRounded(row, k.parent);
    int sliceRow = -1;
    if (parent > 0 && parent <= INT32_MAX) sliceRow = st.sliceRowById(view, static_cast<std::int32_t>(parent));
    const ovrak::StateNode* slice = sliceRow >= 0 ? lpRow(view.slices, sliceRow) : nullptr;
    const ovrak::mapping::SliceRect rect = slice ? sliceInputRect(tree, at.slot, sliceRow) : ovrak::mapping::SliceRect{};
    BtSolved& solved = st.solved[j];
    solved.track(place, rect, view.ppm, slice != nullptr);
    if (parent == 0 || (parent > 0 && parent <= INT32_MAX && sliceRow < 0)) {
      out.transforms[fixture.id] = t;
    } else if (slice) {
      if (!solved.hasStandalone) {
        const ovrak::mapping::Placement p = ovrak::mapping::childToStandalone(place, rect, view.ppm).placement;
        solved.standalone = {p.x, p.y, p.rot, p.sx, p.sy, p.mirror};
        solved.hasStandalone = true;
      }
      out.transforms[fixture.id] = solved.standalone;
    } else {
      out.transforms[fixture.id] = placementTransform(tree, at.slot, at.row);  // a parent beyond 32 bits
    }
    const zorp::led::Model* model = rig.modelOf(baked.library, fixture);
    if (!model) continue;
    if (parent != 0 && !slice) continue;
    // A child follows its slice's switch, deck, fit, opacity and masks.
    const ovrak::StateNode* owner = slice ? slice : row;
    if (lpValue(owner, k.enabled, 1) < 0.5) continue;

    const std::int32_t busKey = slice ? sliceRow : ~at.row;
    std::uint32_t& busIndex =
        st.busAt[static_cast<std::size_t>(at.slot) * 512 + static_cast<std::size_t>(slice ? sliceRow : 256 + at.row)];
    if (busIndex == kNoBus) {
      ovrak::LedTapGroup bus;
      bus.slot = at.slot;
      bus.deck = static_cast<std::int32_t>(lpRounded(owner, k.deck));
      bus.fit = static_cast<std::int32_t>(std::lround(lpValue(owner, k.fit, slice ? 2 : 0)));
      if (slice) {
        bus.rectCx = static_cast<float>(rect.cx);
        bus.rectCy = static_cast<float>(rect.cy);
        bus.rectW = static_cast<float>(rect.w);
        bus.rectH = static_cast<float>(rect.h);
        bus.rotation = static_cast<float>(rect.rot);
      }
      bus.opacity = static_cast<float>(std::clamp(lpValue(owner, k.opacity, 1), 0.0, 1.0));
      bus.key = busKey;
      bus.maskCount = static_cast<std::int32_t>(
          std::clamp<long>(lpRounded(lpChild(owner, k.inMasks), k.count), 0, slice ? 6 : 2));
      bus.canvasWidth = view.canvas.width;
      bus.canvasHeight = view.canvas.height;
      busIndex = static_cast<std::uint32_t>(list.groups.size());
      list.groups.push_back(bus);
      st.boxes.emplace_back();
    }

    // Canvas pixels per model metre along each axis.
    const double ppm = view.ppm;
    const double xs = slice ? std::abs(t.sx * rect.w) : std::abs(t.sx) * ppm;
    const double ys = slice ? std::abs(t.sy * rect.h) : std::abs(t.sy) * ppm;
    const State::CachedPixels& cached = st.pixelsOf(*model);
    const zorp::led::ModelPixels& pixels = cached.pixels;
    const double footprint = fixture.footprint > 0 ? fixture.footprint : (pixels.pitch > 0 ? pixels.pitch / 2 : 0);
    const double sampleX = lpValue(row, k.sampleX, 1), sampleY = lpValue(row, k.sampleY, 1);
    const auto mode = static_cast<std::uint32_t>(std::clamp<long>(std::lround(lpValue(row, k.sample, 2)), 0, 3));
    const ovrak::StateNode* uv = lpChild(row, k.uv);
    const double uvX = lpValue(uv, k.x, 0), uvY = lpValue(uv, k.y, 0), uvW = lpValue(uv, k.w, 1),
                 uvH = lpValue(uv, k.h, 1);

    // Both placements are affine in the model point: solve the map once, not per pixel.
    if (!solved.hasCorners) {
      auto toCanvas = [&](double x, double y) {
        return slice ? ovrak::mapping::childPlacementToCanvas(place, rect, {x, y})
                     : ovrak::mapping::standalonePlacementToCanvas(place, ppm, {x, y});
      };
      solved.o = toCanvas(0, 0), solved.ex = toCanvas(1, 0), solved.ey = toCanvas(0, 1);
      solved.hasCorners = true;
    }
    const ovrak::mapping::PlacementPoint o = solved.o, ex = solved.ex, ey = solved.ey;
    const std::int64_t first = baked.patch.fixtureFirst[j];
    const std::int64_t count = j < baked.patch.fixturePixels.size() ? baked.patch.fixturePixels[j] : 0;
    // The pixels that land inside the list; the rest of the fixture is cut off.
    std::size_t n = 0;
    if (first >= 0 && static_cast<std::size_t>(first) < total && count > 0)
      n = std::min({static_cast<std::size_t>(count), pixels.positions.size(), total - static_cast<std::size_t>(first)});
    if (n == 0) continue;
    ovrak::LedTap tap;
    tap.fx = static_cast<float>(footprint * xs * sampleX);
    tap.fy = static_cast<float>(footprint * ys * sampleY);
    tap.mode = mode;
    tap.group = busIndex;
    BtFill fill{o.x, o.y, ex.x - o.x, ey.x - o.x, ex.y - o.y, ey.y - o.y, uvX, uvY, uvW, uvH};
    ovrak::LedTap* dst = list.taps.data() + first;
    const std::size_t withUv = std::min(n, pixels.uv.size());
    const bool plain = withUv == n && uvW == 1 && uvH == 1 && uvX == 0 && uvY == 0 && !std::signbit(uvX) &&
                       !std::signbit(uvY);
    const bool spans = !slice;
    if (plain && spans) fill.run<true, true>(tap, cached.xy.data(), cached.plain.data(), nullptr, n, dst);
    else if (plain) fill.run<true, false>(tap, cached.xy.data(), cached.plain.data(), nullptr, n, dst);
    else if (spans) fill.run<false, true>(tap, cached.xy.data(), nullptr, pixels.uv.data(), withUv, dst);
    else fill.run<false, false>(tap, cached.xy.data(), nullptr, pixels.uv.data(), withUv, dst);
    if (withUv < n) {
      // Pixels past the model's uv list keep (0, 0).
      tap.u = tap.v = 0.f;
      fill.uvW = fill.uvH = 0;
      fill.uvX = fill.uvY = 0;
      static const std::pair<double, double> kNoUv[1] = {};
      for (std::size_t i = withUv; i < n; ++i)
        spans ? fill.run<false, true>(tap, cached.xy.data() + i, nullptr, kNoUv, 1, dst + i)
            : fill.run<false, false>(tap, cached.xy.data() + i, nullptr, kNoUv, 1, dst + i);
    }
    BtBox& box = st.boxes[busIndex];
    box.any = true;
    box.x0 = std::min(box.x0, static_cast<double>(fill.x0));
    box.y0 = std::min(box.y0, static_cast<double>(fill.y0));
    box.x1 = std::max(box.x1, static_cast<double>(fill.x1));
    box.y1 = std::max(box.y1, static_cast<double>(fill.y1));
    st.written.emplace_back(static_cast<std::size_t>(first), static_cast<std::size_t>(first) + n);
  }

  // The taps no fixture wrote sample nothing.
  ovrak::LedTap unsampled;
  unsampled.mode = 2;
  unsampled.group = kNoBus;
  std::sort(st.written.begin(), st.written.end());
  std::size_t done = 0;
  for (const auto& [from, to] : st.written) {
    if (from > done) std::fill(list.taps.begin() + static_cast<std::ptrdiff_t>(done),
                               list.taps.begin() + static_cast<std::ptrdiff_t>(from), unsampled);
    done = std::max(done, to);
  }
  std::fill(list.taps.begin() + static_cast<std::ptrdiff_t>(done), list.taps.end(), unsampled);

  // A free placement's bus spans its taps (at least 1 x 1); a slice keeps its rect.
  for (std::size_t g = 0; g < list.groups.size(); ++g) {
    ovrak::LedTapGroup& bus = list.groups[g];
    const BtBox& b = st.boxes[g];
    if (bus.key >= 0 || !b.any) continue;
    bus.rectCx = static_cast<float>((b.x0 + b.x1) / 2);
    bus.rectCy = static_cast<float>((b.y0 + b.y1) / 2);
    bus.rectW = static_cast<float>(std::max(b.x1 - b.x0, 1.0));
    bus.rectH = static_cast<float>(std::max(b.y1 - b.y0, 1.0));
    bus.rotation = 0.f;
  }
  st.dropUnseenModels();
  return out;
}

}  // namespace led_ent
