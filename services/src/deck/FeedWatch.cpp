#include "ovrak/services/FeedWatch.h"

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {

namespace {

const Path& mappingFeedPath() {
  static const Path p = paths::parse("mapping/feed");
  return p;
}

const Seg& feedHostSlicesKey() {
  static const Seg k{keys::intern("Host Slices")};
  return k;
}

std::uint64_t feedCompositorVersion(const StateTree& tree) {
  static const Path compositor{keys::compositor()};
  const StateNode* n = tree.findNode(compositor);
  return n ? n->version : 0;
}

}  // namespace

int FeedWatch::run(StateTree& tree) {
  const Property* feed = tree.findProp(mappingFeedPath());
  if (!feed || !callback) return 0;
  if (feedCompositorVersion(tree) == lastVersion && feed->sval == lastText) return 0;
  lastText = feed->sval;  // copied first: the callback may move the property
  const int n = callback(tree, lastText);
  lastVersion = feedCompositorVersion(tree);
  return n;
}

namespace deck {

void hostSlicesTargets(const StateTree& tree, int bank, std::string_view feed, std::vector<int>& out) {
  const KeyId key = feedHostSlicesKey().key;
  for (int d = 0; d < 8; ++d) {
    if (!schema::isDeckLive(tree, d)) continue;
    const StateNode* layers = tree.findNode(schema::layersPath(d, bank));
    if (!layers) continue;
    for (int l = 0; l < 16; ++l) {
      const StateNode* layer = layers->child(keys::index(l));
      if (!layer) continue;
      int part = 0;
      for (Seg k : {keys::content(), keys::mask()}) {
        const StateNode* g = layer->child(k.key);
        const StateNode* params = g ? g->child(keys::params().key) : nullptr;
        const Property* p = params ? params->prop(key) : nullptr;
        if (p && p->sval != feed) out.push_back(2 * (bank * 128 + d * 16 + l) + part);
        ++part;
      }
    }
  }
}

int feedHostSlices(StateTree& tree, std::string_view feed) {
  std::vector<int> noted;
  hostSlicesTargets(tree, 0, feed, noted);
  hostSlicesTargets(tree, 1, feed, noted);
  for (int g : noted) {
    Path p = schema::generatorSlotPath(g);
    p.push_back(keys::params());
    p.push_back(feedHostSlicesKey());
    tree.setText(p, feed);
  }
  return static_cast<int>(noted.size());
}

}  // namespace deck
}  // namespace ovrak
