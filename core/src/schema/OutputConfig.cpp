#include "ovrak/schema/OutputConfig.h"

#include <algorithm>
#include <cmath>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::schema {

using namespace dk;

namespace {
const Property* prop(const StateTree& tree, int o, Seg key) {
  const Property* p = tree.findProp(outputKeyPath(o, key));
  return p && std::isfinite(p->fval) ? p : nullptr;
}

void readClamped(const StateTree& tree, int o, Seg key, std::int32_t lo, std::int32_t hi, std::int32_t& out) {
  if (const Property* p = prop(tree, o, key)) out = std::clamp(roundedValue(p->fval), lo, hi);
}
}  // namespace

OutputConfig outputConfig(const StateTree& tree, int output, OutputKindSupported kindSupported) {
  OutputConfig c;
  readClamped(tree, output, keys::kind(), 0, 4, c.kind);
  readClamped(tree, output, tap(), 0, 0, c.tap);
  readClamped(tree, output, keys::mode(), 0, 2, c.mode);
  readClamped(tree, output, scaling(), 0, 3, c.scaling);
  readClamped(tree, output, filter(), 0, 1, c.filter);
  readClamped(tree, output, pacing(), 0, 2, c.pacing);
  if (const Property* p = prop(tree, output, display())) c.display = std::max(roundedValue(p->fval), 0);
  if (const Property* p = prop(tree, output, vsync())) c.vsync = p->fval >= 0.5f;
  if (const Property* p = tree.findProp(outputKeyPath(output, serverName()))) c.serverName = p->sval;
  const Property* live = prop(tree, output, keys::live());
  if (!(live ? live->fval >= 0.5f : output == 0)) c.kind = 0;
  if (!kindSupported || !kindSupported(c.kind)) c.kind = 0;
  return c;
}

std::array<OutputConfig, 8> outputConfigs(const StateTree& tree, OutputKindSupported kindSupported) {
  std::array<OutputConfig, 8> all;
  for (int o = 0; o < 8; ++o) all[static_cast<std::size_t>(o)] = outputConfig(tree, o, kindSupported);
  bool taken = false;
  for (auto& c : all) {
    if (c.kind != 1) continue;
    if (c.vsync && !taken)
      taken = true;
    else
      c.vsync = false;
  }
  return all;
}

std::vector<OutputChange> outputChanges(const std::array<OutputConfig, 8>& configs, OutputConfigCache& cache) {
  std::vector<OutputChange> changes;
  for (std::size_t o = 0; o < configs.size(); ++o) {
    auto& entry = cache.entries[o];
    if (entry.valid && entry.config == configs[o]) continue;
    entry.config = configs[o];
    entry.valid = true;
    changes.push_back({static_cast<std::int32_t>(o), configs[o]});
  }
  return changes;
}

}  // namespace ovrak::schema
