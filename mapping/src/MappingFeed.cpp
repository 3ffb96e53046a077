#include "ovrak/mapping/MappingFeed.h"

#include <algorithm>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/FaceLists.h"
#include "ovrak/mapping/SliceGeometry.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

struct FeedKeys {
  KeyId slices = keys::intern("slices"), fixtures = keys::intern("fixtures"), groups = keys::intern("groups");
  KeyId count = keys::intern("count"), id = keys::intern("id"), output = keys::intern("output");
  KeyId enabled = keys::intern("enabled"), opacity = keys::intern("opacity"), on = keys::intern("on");
  KeyId deck = keys::intern("deck"), fit = keys::intern("fit"), in = keys::intern("in");
  KeyId cx = keys::intern("cx"), cy = keys::intern("cy"), w = keys::intern("w"), h = keys::intern("h");
  KeyId rot = keys::intern("rot");
  KeyId inMasks = keys::intern("inMasks"), outMasks = keys::intern("outMasks");
  KeyId file = keys::intern("file"), invert = keys::intern("invert"), threshold = keys::intern("threshold");
  KeyId kind = keys::intern("kind"), shape = keys::intern("shape"), faces = keys::intern("faces");
  KeyId canvasWidth = keys::intern("canvasWidth"), canvasHeight = keys::intern("canvasHeight");
  KeyId rectX = keys::intern("rectX"), rectY = keys::intern("rectY"), rectW = keys::intern("rectW"),
        rectH = keys::intern("rectH");
  KeyId cursorShow = keys::intern("cursorShow"), cursorX = keys::intern("cursorX"), cursorY = keys::intern("cursorY");
  KeyId underlayDeck = keys::intern("underlayDeck");
  KeyId parent = keys::intern("parent"), status = keys::intern("status"), mode = keys::intern("mode");
  KeyId led = keys::intern("led"), routing = keys::intern("routing");
  std::array<KeyId, 256> index{};
  FeedKeys() {
    for (int i = 0; i < 256; ++i) index[std::size_t(i)] = keys::index(i);
  }
};

const FeedKeys& feedKeys() {
  static const FeedKeys k;
  return k;
}

float feedValue(const StateNode* node, KeyId key, float fallback) {
  const Property* p = node ? node->prop(key) : nullptr;
  return p ? p->fval : fallback;
}

const std::string& feedText(const StateNode* node, KeyId key) {
  static const std::string empty;
  const Property* p = node ? node->prop(key) : nullptr;
  return p ? p->sval : empty;
}

const StateNode* feedChild(const StateNode* node, KeyId key) { return node ? node->child(key) : nullptr; }

int feedRounded(const StateNode* node, KeyId key, float fallback) {
  return schema::roundedValue(feedValue(node, key, fallback));
}

// Reassigned only when the content differs, so pointers handed out stay valid and nothing allocates.
void keepText(std::string& slot, const std::string& text) {
  if (slot != text) slot = text;
}

// Process-wide texts of the placements' masks: two files, two outlines per placement.
std::array<std::string, kMappingSlots * 256 * 4>& fixtureTexts() {
  static auto* texts = new std::array<std::string, kMappingSlots * 256 * 4>();
  return *texts;
}

struct FeedFade {
  bool active = false;
  int from = -1, to = 64;
  float mix = 1.f;
  int idFrom = 0, idTo = 0;
};

// The group-filtered opacity of an input mask.
float maskGroupOpacity(const FeedFade& f, const std::string& groupsText, float opacity) {
  if (!f.active) return opacity;
  const auto weight = [&](int index, int id) {
    return index == 64 ? opacity : (groupListHas(groupsText, id) ? 1.f : 0.f);
  };
  float v = f.mix * weight(f.to, f.idTo);
  if (f.from >= 0) v += (1.f - f.mix) * weight(f.from, f.idFrom);
  return std::clamp(v, 0.f, 1.f);
}

// `slice` and `key` only for slice masks: their Faces outlines are resolved from the slice's warp.
void fillMask(const FeedKeys& k, const StateNode* mask, MappingFeedMask& out, std::string& fileText,
              std::string& outlineText, const FeedFade& fade, bool inputSide, const SliceGeometryEntry* slice,
              FacesKey* key) {
  keepText(fileText, feedText(mask, k.file));
  out.image = &fileText;
  float opacity = std::clamp(feedValue(mask, k.opacity, 1.f), 0.f, 1.f);
  if (inputSide) {
    const Property* groups = mask ? mask->prop(k.groups) : nullptr;
    static const std::string kAllGroups = "1";
    opacity = maskGroupOpacity(fade, groups ? groups->sval : kAllGroups, opacity);
  }
  out.opacity = opacity;
  out.invert = feedValue(mask, k.invert, 0.f) >= 0.5f;
  out.threshold = feedValue(mask, k.threshold, 0.f);
  const int kind = feedRounded(mask, k.kind, 0.f);
  out.shape = kind == 1 || kind == 2;
  if (kind == 2 && key) {
    const std::string& faces = feedText(mask, k.faces);
    const float w = feedValue(mask, k.canvasWidth, 1.f), h = feedValue(mask, k.canvasHeight, 1.f);
    // Rebuilt only when the warp, the face list or the canvas size changed.
    if (!key->valid || key->meshVersion != slice->meshVersion || key->faces != faces || key->canvasWidth != w ||
        key->canvasHeight != h) {
      key->valid = true;
      key->meshVersion = slice->meshVersion;
      keepText(key->faces, faces);
      key->canvasWidth = w;
      key->canvasHeight = h;
      if (slice->valid) {
        keepText(outlineText, facesOutline(slice->geom, faces, !inputSide, w, h));
      } else if (!outlineText.empty()) {
        outlineText.clear();
      }
    }
  } else {
    if (key) key->valid = false;
    if (kind == 1) {
      keepText(outlineText, feedText(mask, k.shape));
    } else if (!outlineText.empty()) {
      outlineText.clear();
    }
  }
  out.outline = &outlineText;
  if (key) {
    if (out.shape) {
      out.rectX = out.rectY = 0.f;
      out.rectW = out.rectH = 1.f;
    } else {
      out.rectX = feedValue(mask, k.rectX, 0.f);
      out.rectY = feedValue(mask, k.rectY, 0.f);
      out.rectW = feedValue(mask, k.rectW, 1.f);
      out.rectH = feedValue(mask, k.rectH, 1.f);
    }
  }
}

}  // namespace

int attachedOutput(const StateTree& tree, int slot) {
  const StateNode* node = tree.findNode(schema::mappingPath(slot));
  const Property* out = node ? node->prop(feedKeys().output) : nullptr;
  if (!out) return -1;
  const int o = schema::roundedValue(out->fval);
  return (o >= 0 && schema::isOutputLive(tree, o)) ? o : -1;
}

int groupId(const StateTree& tree, int slot, int index) {
  const FeedKeys& k = feedKeys();
  const StateNode* groups = feedChild(tree.findNode(schema::mappingPath(slot)), k.groups);
  if (!groups || index < 0 || index >= 256) return 0;
  const int count = feedRounded(groups, k.count, 0.f);
  if (index >= count) return 0;
  return feedRounded(feedChild(groups, k.index[std::size_t(index)]), k.id, 0.f);
}

bool groupListHas(std::string_view text, int id) {
  if (id == 0) return false;
  long long value = 0;
  bool digits = false, bad = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == ',') {
      if (digits && !bad && value == id) return true;
      value = 0;
      digits = bad = false;
    } else if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 1LL << 40);
      digits = true;
    } else if (c != ' ') {
      bad = true;
    }
  }
  return false;
}

void buildEngineFeed(const StateTree& tree, int slot, MappingFeed& feed, const MappingGroupFade& fadeIn,
                     SliceGeometryCache& geometry) {
  const FeedKeys& k = feedKeys();
  const StateNode* node = tree.findNode(schema::mappingPath(slot));

  FeedFade fade;
  fade.active = fadeIn.active;
  fade.from = fadeIn.from;
  fade.to = fadeIn.to;
  fade.mix = std::clamp(fadeIn.mix, 0.f, 1.f);
  if (fade.active) {
    fade.idTo = fade.to == 64 ? 0 : groupId(tree, slot, fade.to);
    fade.idFrom = (fade.from < 0 || fade.from == 64) ? 0 : groupId(tree, slot, fade.from);
  }

  feed.meshBank = slot;
  feed.output = attachedOutput(tree, slot);
  const StateNode* slices = feedChild(node, k.slices);
  feed.sliceCount = std::clamp(feedRounded(slices, k.count, 0.f), 0, kMaxSlices);

  for (int i = 0; i < feed.sliceCount; ++i) {
    const StateNode* s = feedChild(slices, k.index[std::size_t(i)]);
    MappingFeedSlice& r = feed.slices[std::size_t(i)];
    r.enabled = feedValue(s, k.enabled, 1.f) >= 0.5f;
    r.opacity = std::clamp(feedValue(s, k.opacity, 1.f), 0.f, 1.f);
    r.groupFactor = 1.f;
    if (fade.active) {
      const StateNode* groups = feedChild(s, k.groups);
      const auto g = [&](int x) {
        if (x >= 64) return 1.f;
        const StateNode* entry = feedChild(groups, k.index[std::size_t(x)]);
        return feedValue(entry, k.on, 1.f) >= 0.5f ? std::clamp(feedValue(entry, k.opacity, 1.f), 0.f, 1.f) : 0.f;
      };
      float factor = fade.to >= 0 ? fade.mix * g(fade.to) : 0.f;
      if (fade.from >= 0) factor += (1.f - fade.mix) * g(fade.from);
      r.groupFactor = std::clamp(factor, 0.f, 1.f);
      r.opacity *= r.groupFactor;
    }
    r.sourceDeck = std::clamp(feedRounded(s, k.deck, 0.f), 0, 7);
    const int fit = feedRounded(s, k.fit, 2.f);
    r.fit = (fit >= 0 && fit <= 3) ? fit : 2;
    const StateNode* in = feedChild(s, k.in);
    r.cx = feedValue(in, k.cx, 0.f);
    r.cy = feedValue(in, k.cy, 0.f);
    r.w = feedValue(in, k.w, 0.f);
    r.h = feedValue(in, k.h, 0.f);
    r.rotation = feedValue(in, k.rot, 0.f);
    SliceGeometryEntry& e = geometry.at(slot, i);
    r.mesh = e.valid ? &e.mesh : nullptr;
    r.meshVersion = std::int32_t(e.meshVersion);
    r.degenerate = e.valid && e.map.degenerate;
    for (int side = 0; side < 2; ++side) {
      const StateNode* masks = feedChild(s, side == 0 ? k.inMasks : k.outMasks);
      const int count = std::clamp(feedRounded(masks, k.count, 0.f), 0, 6);
      (side == 0 ? r.inMaskCount : r.outMaskCount) = count;
      for (int m = 0; m < count; ++m) {
        const std::size_t at = std::size_t(side * 6 + m);
        MappingFeedMask& out = side == 0 ? r.inMasks[std::size_t(m)] : r.outMasks[std::size_t(m)];
        fillMask(k, feedChild(masks, k.index[std::size_t(m)]), out, e.maskFiles[at], e.maskOutlines[at], fade,
                 side == 0, &e, &e.facesKeys[at]);
      }
    }
  }

  feed.cursorShown = feedValue(node, k.cursorShow, 0.f) >= 0.5f;
  feed.cursorX = feedValue(node, k.cursorX, 0.5f);
  feed.cursorY = feedValue(node, k.cursorY, 0.5f);
  feed.underlayDeck = std::clamp(feedRounded(node, k.underlayDeck, -1.f), -1, 7);

  bool routes = false;
  if (feed.output >= 0) {
    const StateNode* output = tree.findNode(schema::outputPath(feed.output));
    const Property* routing = output ? output->prop(k.routing) : nullptr;
    routes = !routing || routing->fval >= 0.5f;
  }
  feed.active = routes && feed.sliceCount >= 1;

  const StateNode* fixtures = feedChild(node, k.fixtures);
  const int placements = std::clamp(feedRounded(fixtures, k.count, 0.f), 0, 256);
  auto& texts = fixtureTexts();
  for (int a = 0; a < placements; ++a) {
    const StateNode* f = feedChild(fixtures, k.index[std::size_t(a)]);
    MappingFeedFixture& r = feed.placements[std::size_t(a)];
    r.maskCount = 0;
    if (feedRounded(f, k.parent, 0.f) != 0) continue;
    const StateNode* masks = feedChild(f, k.inMasks);
    r.maskCount = std::clamp(feedRounded(masks, k.count, 0.f), 0, 2);
    for (int m = 0; m < r.maskCount; ++m) {
      const std::size_t base = (std::size_t(slot) * 256 + std::size_t(a)) * 4;
      fillMask(k, feedChild(masks, k.index[std::size_t(m)]), r.masks[std::size_t(m)], texts[base + std::size_t(m)],
               texts[base + 2 + std::size_t(m)], fade, true, nullptr, nullptr);
    }
  }

  feed.deckMask = 0;
  const int ledMode = feedRounded(tree.findNode(std::array{Seg(k.led)}), k.mode, 0.f);
  if (ledMode == 1 || ledMode == 2) {
    for (int a = 0; a < placements; ++a) {
      const StateNode* f = feedChild(fixtures, k.index[std::size_t(a)]);
      const int status = feedRounded(f, k.status, 0.f);
      if (status == 1 || status == 2) continue;
      const int parent = feedRounded(f, k.parent, 0.f);
      bool enabled = false;
      int deck = -1;
      if (parent != 0) {
        int j = 0;
        while (j < feed.sliceCount && feedRounded(feedChild(slices, k.index[std::size_t(j)]), k.id, 0.f) != parent) ++j;
        if (j == feed.sliceCount) continue;
        enabled = feed.slices[std::size_t(j)].enabled;
        deck = feed.slices[std::size_t(j)].sourceDeck;
      } else {
        enabled = feedValue(f, k.enabled, 1.f) >= 0.5f;
        deck = feedRounded(f, k.deck, 0.f);
      }
      if (enabled && deck >= 0 && deck <= 7) feed.deckMask |= 1 << deck;
    }
  }
}

void buildEngineFeed(const StateTree& tree, int slot, MappingFeed& feed, const MappingGroupFade& fade) {
  buildEngineFeed(tree, slot, feed, fade, sliceGeometryCache());
}

}  // namespace ovrak::mapping
