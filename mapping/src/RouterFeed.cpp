#include "ovrak/mapping/RouterFeed.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingFeed.h"
#include "ovrak/mapping/MappingPaths.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingTypes.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

const Property* rfProp(const StateNode* node, const char* key) { return node ? node->prop(keys::intern(key)) : nullptr; }

float rfFloat(const StateNode* node, const char* key, float fallback) {
  const Property* p = rfProp(node, key);
  return p ? p->fval : fallback;
}

int rfRounded(const StateNode* node, const char* key, int fallback) {
  const Property* p = rfProp(node, key);
  return p && std::isfinite(p->fval) ? schema::roundedValue(p->fval) : fallback;
}

const StateNode* rfSlices(const StateTree& tree, int slot) {
  const StateNode* s = tree.findNode(schema::mappingPath(slot));
  return s ? s->child(keys::intern("slices")) : nullptr;
}

void rfNumber(std::string& out, const char* key, float v) {
  out += ",\"";
  out += key;
  out += "\":";
  appendFloat(out, v);
}

void rfInt(std::string& out, const char* key, long long v) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(v);
}

}  // namespace

int routerFeedOutput(const StateTree& tree) {
  for (int o = 0; o < 8; ++o) {
    if (!outputIsLive(tree, o)) continue;
    const Property* routing = rfProp(tree.findNode(schema::outputPath(o)), "routing");
    if (routing && routing->fval >= 0.5f) return o;
  }
  return -1;
}

RouterFeedKey routerFeedKey(const StateTree& tree, int output) {
  RouterFeedKey key;
  key.output = output;
  key.slot = -1;
  if (output >= 0 && output < 8 && outputIsLive(tree, output))
    for (int s = 0; s < 8 && key.slot < 0; ++s)
      if (attachedOutput(tree, s) == output) key.slot = s;
  if (key.slot >= 0) {
    const StateNode* slices = rfSlices(tree, key.slot);
    key.slicesVersion = slices ? slices->version : 0;
    key.sliceCount = std::clamp(rfRounded(slices, "count", 0), 0, kMaxMappingSlices);
    const SlotCanvas canvas = canvasSize(tree, key.slot);
    key.canvasWidth = int(std::lround(canvas.width));
    key.canvasHeight = int(std::lround(canvas.height));
    for (int d = 0; d < 8; ++d) {
      const schema::PixelSize size = schema::deckRenderSize(tree, d);
      key.deckSizes[std::size_t(d)] = {size.width, size.height};
    }
  } else {
    key.slicesVersion = 0;
    key.sliceCount = 0;
    const auto [w, h] = outputOwnSize(tree, std::max(output, 0));
    key.canvasWidth = int(std::lround(w));
    key.canvasHeight = int(std::lround(h));
  }
  return key;
}

std::string buildRouterFeed(const StateTree& tree, const RouterFeedKey& key, std::uint64_t rev) {
  std::string out = "{\"rev\":" + std::to_string(rev);
  rfInt(out, "w", key.canvasWidth);
  rfInt(out, "h", key.canvasHeight);
  out += ",\"slices\":[";
  const StateNode* slices = key.slot >= 0 ? rfSlices(tree, key.slot) : nullptr;
  const float cw = float(key.canvasWidth), ch = float(key.canvasHeight);
  for (int i = 0; i < key.sliceCount && slices; ++i) {
    const StateNode* slice = slices->child(keys::index(i));
    const int deck = std::clamp(rfRounded(slice, "deck", 0), 0, 7);
    int fit = rfRounded(slice, "fit", 2);
    if (fit < 0 || fit > 3) fit = 2;
    const float dw = float(key.deckSizes[std::size_t(deck)].first);
    const float dh = float(key.deckSizes[std::size_t(deck)].second);
    float ox = 0.f, oy = 0.f, fx = 1.f, fy = 1.f;
    if (cw > 0.f && ch > 0.f && dw > 0.f && dh > 0.f) {
      if (fit == 2) {
        fx = dw / cw;
        fy = dh / ch;
      } else {
        const float k = fit == 0 ? std::min(ch / dh, cw / dw) : fit == 1 ? std::max(ch / dh, cw / dw) : 1.f;
        ox = (cw - dw * k) / 2.f;
        oy = (ch - dh * k) / 2.f;
        fx = fy = 1.f / k;
      }
    }
    const StateNode* in = slice ? slice->child(keys::intern("in")) : nullptr;
    const Property* name = rfProp(slice, "name");
    if (i > 0) out += ',';
    out += "{\"id\":" + std::to_string(rfRounded(slice, "id", 0));
    out += ",\"n\":";
    out += nlohmann::json(name ? name->sval : std::string())
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    rfNumber(out, "cx", (rfFloat(in, "cx", 0.f) - ox) * fx);
    rfNumber(out, "cy", (rfFloat(in, "cy", 0.f) - oy) * fy);
    rfNumber(out, "sw", rfFloat(in, "w", 0.f) * fx);
    rfNumber(out, "sh", rfFloat(in, "h", 0.f) * fy);
    rfNumber(out, "r", rfFloat(in, "rot", 0.f));
    rfInt(out, "dw", key.deckSizes[std::size_t(deck)].first);
    rfInt(out, "dh", key.deckSizes[std::size_t(deck)].second);
    out += '}';
  }
  out += "]}";
  return out;
}

bool RouterFeed::update(const StateTree& tree) {
  RouterFeedKey key = routerFeedKey(tree, routerFeedOutput(tree));
  if (key == key_) return false;
  key_ = key;
  ++rev_;
  text_ = buildRouterFeed(tree, key_, rev_);
  return true;
}

}  // namespace ovrak::mapping
