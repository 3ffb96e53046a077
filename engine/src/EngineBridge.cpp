#include "ovrak/engine/EngineBridge.h"

#include <chrono>
#include <utility>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SeamFlows.h"

namespace ovrak::engine {
namespace {

float msSince(std::chrono::steady_clock::time_point t) {
  return float(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t).count()) /
         1e6f;
}

}  // namespace

EffectSlotTable::EffectSlotTable() : slots(std::size_t(kEffectSlots)) {}

void EffectSlotTable::place(int index, std::unique_ptr<Source> source, std::string generatorId) {
  if (index < 0 || index >= kEffectSlots) return;
  EffectSlot& s = slots[std::size_t(index)];
  if (!occupied.test(std::size_t(index))) ++count;
  occupied.set(std::size_t(index));
  s.source = std::move(source);
  s.generatorId = std::move(generatorId);
}

void EffectSlotTable::release(int index) {
  if (index < 0 || index >= kEffectSlots || !occupied.test(std::size_t(index))) return;
  occupied.reset(std::size_t(index));
  --count;
  slots[std::size_t(index)] = EffectSlot{};
}

void EffectSlotTable::releaseAll() {
  if (count == 0) return;
  for (int i = 0; i < kEffectSlots; ++i)
    if (occupied.test(std::size_t(i))) slots[std::size_t(i)] = EffectSlot{};
  occupied.reset();
  count = 0;
}

EngineBridge::EngineBridge(std::array<SlotPair, kSlotPairs>& pairs_, Renderer& renderer_,
                           GeneratorResolver* resolver_, TempoClock& tempo_)
    : pairs(pairs_), renderer(renderer_), resolver(resolver_), tempo(tempo_) {}

void EngineBridge::beginJournalBatch(float dt) {
  journalClock += double(dt);
  journal.clear();
}

const CompositorPlan& EngineBridge::tickEntities(StateTree& tree, float dt, float throttle) {
  (void)dt;
  (void)throttle;
  swaps.clear();
  banksSwapped.fill(false);
  spans.fill(0.f);
  resolveSubs.fill(0.f);

  // The working tree follows the published one; binds and readouts come later.
  const auto resolveStart = std::chrono::steady_clock::now();
  const EngineRefreshTimes times = refreshEngineTree(tree, working);
  spans[3] = msSince(resolveStart);
  resolveSubs[0] = times.syncMs;

  const auto extractStart = std::chrono::steady_clock::now();
  for (int d = 0; d < 8; ++d) {
    const StateNode* deck = working.findNode(schema::deckPath(d));
    const Property* live = deck ? deck->prop(keys::live().key) : nullptr;
    hasPreview[std::size_t(d)] = deck && deck->child(keys::preview().key) != nullptr;
    plan_.deckLive[std::size_t(d)] = live && live->fval >= 0.5f;
    plan_.deckPreview[std::size_t(d)] = hasPreview[std::size_t(d)];
  }
  spans[5] = msSince(extractStart);
  return plan_;
}

float EngineBridge::readSetting(PathView path, float fallback) const { return readFloat(working, path, fallback); }

bool EngineBridge::previewSharesOnAir(int generatorSlot) const {
  if (generatorSlot < 256 || generatorSlot > 511) return false;
  const int local = generatorSlot % 256;
  return hasPreview[std::size_t(local / 32)] && sharesOnAir[std::size_t(local)];
}

float EngineBridge::enginePartMs(std::string_view name) const {
  for (const EnginePartEntry& e : engineParts)
    if (e.name == name) return e.ms;
  return 0.f;
}

}  // namespace ovrak::engine
