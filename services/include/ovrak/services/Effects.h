#pragma once
// The Effects service: the effect stacks of layer contents, masks, whole
// layers and deck masters. Keeps what the engine loaded per effect slot (the
// mirrors, view "effects"), follows slot, row and bank swaps, rebuilds
// parameters on activation, reloads on catalog changes and show switches,
// and keeps the racks in shape. Application thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/Services.h"
#include "ovrak/services/FeedWatch.h"
#include "ovrak/SlotMirrors.h"

namespace ovrak {

class StateTree;
struct StateNode;
class History;
struct Clipboard;

namespace effects {

inline constexpr int kEffectSlots = 6272;
inline constexpr int kEffectTargets = 784;

struct SlotMove {
  int from = 0;
  int to = 0;
};

// What an edit of the stacks returns; the service applies it.
struct EditOutcome {
  bool ok = false;
  std::string text;
  std::vector<SlotMove> moves;
  std::vector<int> forgotten;
};

// Targets whose rack exists on the open sides of live decks: per deck, bank 0
// then 1, layers and parts in order, then that side's master.
std::vector<int> listTargets(const StateTree& tree);
// The slot's "plugin" text; empty for ids beyond the table or a missing one.
std::string_view slotPlugin(const StateTree& tree, int effectSlot);
// The rack's "count", rounded and clamped to 0..8 (0 when missing).
int slotCount(const StateTree& tree, int target);
// Mends every listed rack: a valid count, exactly its slot nodes, each whole.
bool resyncRacks(StateTree& tree);
// Adds what a freshly declared slot has and the node lacks.
bool completeSlot(StateNode& slot);
// Writes the feed text into every "Host Slices" parameter that differs.
int feedHostSlices(StateTree& tree, std::string_view text);
int reloadAllEffects(StateTree& tree);
int reloadEffectsUsing(StateTree& tree, std::string_view generatorId);

}  // namespace effects

class Effects : public Service {
 public:
  explicit Effects(const ServiceWiring& wiring);
  ~Effects() override;

  void boot(const ServiceBootCtx& ctx) override;
  void onPhase(int phase, ServiceCtx& ctx) override;
  void publishViews(ViewTable& views, const StateTree& tree) override;

  // The effect commands at effects/commands.
  static void describe(CommandSet<Effects, ServiceCtx>& set);

  void applyOutcome(ServiceCtx& ctx, const effects::EditOutcome& outcome);
  // Runs an edit of the listed stacks: a refusal is answered at once;
  // otherwise the stacks are recorded for undo and the body's outcome applied.
  void runEdit(ServiceCtx& ctx, std::string refusal, std::vector<int> targets, std::string label,
               const std::function<effects::EditOutcome()>& body);
  void copyToClipboard(ServiceCtx& ctx, int target, int from, int n, bool cut);
  // The slot documents on the clipboard; empty unless it holds effect slots.
  std::vector<nlohmann::json> clipboardBlobs() const;
  std::string effectName(const StateTree& tree, int effectSlot) const;
  void syncClipboardCount(StateTree& tree);
  static void writeResult(StateTree& tree, bool ok, std::string_view text);
  // 0 other, 1 source, 2 effect; -1 for an identity never announced.
  int roleOf(std::string_view generatorId) const;

  void swapMirrors(int a, int b);
  void swapTargets(int a, int b);
  const SlotMirror* mirror(int effectSlot) const;
  std::uint64_t publishedCopies() const { return copies_; }

 private:
  void subscribeAll();
  SlotMirror& mirrorAt(int s);
  std::uint64_t versionAbovePublished(int s, std::uint64_t v) const;

  CommandSet<Effects, ServiceCtx> commands;
  History* history = nullptr;
  Clipboard* clipboard = nullptr;
  std::uint64_t clipboardSeen = ~std::uint64_t(0);
  StateTree* tree = nullptr;
  std::unordered_map<int, SlotMirror> mirrors;
  std::unordered_map<int, std::shared_ptr<const SlotMirror>> published;
  std::unordered_map<int, std::uint64_t> publishedVersion;
  std::unordered_map<std::string, int> generatorRoles;
  FeedWatch feedWatch{&effects::feedHostSlices, {}, ~std::uint64_t(0)};
  std::uint64_t lastCompositorVersion = ~std::uint64_t(0);
  std::shared_ptr<const EffectMirrorsView> lastView;
  bool viewDirty = true;
  std::uint64_t copies_ = 0;
};

void declareEffectsService(StateTree& tree);
void makeEffectsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring);

}  // namespace ovrak
