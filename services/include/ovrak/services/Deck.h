#pragma once
// The Deck service: keeps, per generator slot, what the engine really loaded
// (the mirrors), follows content moves between slots and publishes the view
// "deck" for the user interface. Application thread only.
#include <array>
#include <cstdint>
#include <memory>

#include "ovrak/Commands.h"
#include "ovrak/Services.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Binds.h"
#include "ovrak/services/DeckUpkeep.h"
#include "ovrak/services/FeedWatch.h"
#include "ovrak/services/ResWire.h"
#include "ovrak/services/SelectionNav.h"

namespace ovrak {

class History;
struct Clipboard;

class Deck : public Service {
 public:
  static constexpr int kGeneratorSlots = 512;
  using MirrorTable = std::array<SlotMirror, kGeneratorSlots>;

  explicit Deck(const ServiceWiring& wiring);
  ~Deck() override;

  void boot(const ServiceBootCtx& ctx) override;
  void onPhase(int phase, ServiceCtx& ctx) override;
  void adoptShow(const nlohmann::json& show, StateTree& tree) override;
  void publishViews(ViewTable& views, const StateTree& tree) override;

  // Exchanges two slots' records; each keeps and raises its own version.
  void swapMirrors(int g1, int g2);
  // Content and mask mirrors of two distinct layer slots (0..255).
  void swapLayerMirrors(int a, int b);

  // Walks the records of layer slot a to b (one deck side), the ones between
  // one step towards a, raising SlotsSwapped per step.
  void moveSlotMirrors(int a, int b);

  // The deck commands at compositor/commands.
  static void describe(CommandSet<Deck, ServiceCtx>& set);
  // The selection moves at ui/select/commands.
  static void describeSelect(CommandSet<Deck, ServiceCtx>& set);

  // Applies the queued selection moves (structure phase).
  void navigate(StateTree& tree);

  // Records an undo entry for the subtree at the path, when wired with a
  // history and the node exists.
  void recordUndo(StateTree& tree, PathView path, std::string label);

  const SlotMirror& mirror(int g) const { return (*mirrors)[static_cast<std::size_t>(g)]; }

  // Counts mirror copies made by publishViews, for tests and benchmarks.
  std::uint64_t publishedCopies() const { return copies_; }

 private:
  void subscribeAll();
  void raise(int g) { ++writeMirror(g).version; }
  // Every write to a mirror goes through here, so that an idle publish can
  // hand on the last view without looking at the 512 records.
  SlotMirror& writeMirror(int g) {
    mirrorsMoved = true;
    return (*mirrors)[static_cast<std::size_t>(g)];
  }

  void contentSwapCommand(int a, int b);
  void slotReloadCommand(int g);
  void layerRemoveCommand(int deck, int slot, int bank);
  void layerShiftCommand(int deck, int from, int to, int bank);

  CommandSet<Deck, ServiceCtx> commands;
  CommandSet<Deck, ServiceCtx> selectCommands;
  std::vector<deck::NavDir> navQueue;
  std::uint8_t navMemory = 0;
  BindResolver activeDeckBinds;
  std::int32_t lastSelectionDeck = -1;
  std::uint64_t clipboardMirrored = ~std::uint64_t(0);
  std::uint64_t selectionVersion = ~std::uint64_t(0);
  deck::ResWireSnapshot resWire;
  FeedWatch feedWatch{&deck::feedHostSlices, {}, ~std::uint64_t(0)};
  History* history = nullptr;
  Clipboard* clipboard = nullptr;
  std::unique_ptr<Clipboard> ownClipboard;  // when the wiring brings none
  deck::UpkeepMemory upkeep;
  std::uint64_t upkeepVersion = ~std::uint64_t(0);
  StateTree* tree = nullptr;
  std::unique_ptr<MirrorTable> ownMirrors;  // when the wiring brings none
  MirrorTable* mirrors = nullptr;
  std::array<std::shared_ptr<const SlotMirror>, kGeneratorSlots> published;
  std::array<std::uint64_t, kGeneratorSlots> publishedVersion{};
  std::shared_ptr<const SlotMirrorsView> lastView;
  bool mirrorsMoved = true;
  std::uint64_t copies_ = 0;
};

// Declares the deck commands and their arguments.
void declareDeckService(StateTree& tree);

// The service's factory, as the catalog entry "deck" names it.
void makeDeckService(std::unique_ptr<Service>& out, const ServiceWiring& wiring);

// Puts the factories of the services built here into the catalog's entries.
void installServiceFactories(std::vector<ServiceSpec>& specs);

}  // namespace ovrak
