#pragma once
// The Cards service: each deck's saved looks (cards), the preview of the
// selected card in bank 1 and the Take that fades the deck over to it and
// swaps its banks when the engine's fade has ended. Commands at
// "cards/commands" answer in "cards/result" and "cards/resultOk".
// Application thread only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/Commands.h"
#include "ovrak/Services.h"

namespace ovrak {

class History;
class ShowStore;
namespace cards {
struct CardRecord;
}

class Cards : public Service {
 public:
  static constexpr int kDecks = 8;
  static constexpr int kRows = 16;

  explicit Cards(const ServiceWiring& wiring);
  ~Cards() override;

  void boot(const ServiceBootCtx& ctx) override;
  void onPhase(int phase, ServiceCtx& ctx) override;

  static void describe(CommandSet<Cards, ServiceCtx>& set);

  // The commands' bodies.
  void selectCard(ServiceCtx& ctx, int deck, int pos);
  void take(ServiceCtx& ctx, int deck);
  void takeCard(ServiceCtx& ctx, int deck, int id);
  void changeMode(ServiceCtx& ctx, int deck, int mode);
  void renameCard(StateTree& tree, int deck, int pos, const std::string& name);
  void removeCard(StateTree& tree, int deck, int pos);
  void moveCard(StateTree& tree, int deck, int pos, int toPos);
  // True (refused, answered) when `show` names a show other than the active one.
  bool refuseOtherShow(StateTree& tree, const std::string& show, const char* verb);
  void exportCard(StateTree& tree, int deck, int pos, const std::string& path);
  // Appends the card of a card file; its position as text, empty when refused.
  std::string importCard(StateTree& tree, const std::string& path, int deck);

  // Browses the cards of a stored show, or of this one when it names the active show.
  void browseShow(StateTree& tree, const std::string& show);
  // A stored show's document by name; null with the reason when there is none:
  // "no show store", "not a show name", "no such show", "its file does not parse".
  nlohmann::json findShow(const std::string& name, std::string* reason, std::string* slug = nullptr) const;

  // The card's look as it is now: live on air or in the preview, else stored.
  static nlohmann::json cardLook(const StateTree& tree, int deck, const cards::CardRecord& card);
  // "<deck>-<card id>.png": a card picture's file name beside the show.
  static std::string thumbnailName(int deck, int id);

  // Writes the answer to cards/result and cards/resultOk and prints it after
  // "Cards: " (standard output for a success, the error stream otherwise).
  static void answer(StateTree& tree, bool ok, const std::string& text);

  // Tick bookkeeping, visible to tests.
  bool fadeDone(int deck) const { return deckState_[static_cast<std::size_t>(deck)].fadeDone; }
  int rowDoneOp(int deck, int row) const {
    return deckState_[static_cast<std::size_t>(deck)].rowDoneOp[static_cast<std::size_t>(row)];
  }

 private:
  struct DeckTick {
    int lastCard = -1000;
    int lastCardSelect = -1000;
    bool fadeDone = false;
    std::array<int, kRows> rowDoneOp{};
    std::uint64_t seenVersion = ~std::uint64_t(0);  // the deck node's version after the last tick
  };

  void subscribeAll();
  void tick(ServiceCtx& ctx);
  void tickDeck(ServiceCtx& ctx, int deck);
  void tickDeckSteps(StateTree& tree, int deck, DeckTick& state);
  void forgetDeck(int deck);
  void seedDeck(StateTree& tree, int deck);
  void restorePreview(StateTree& tree, int deck);
  void completeTake(StateTree& tree, int deck);
  void startTake(StateTree& tree, int deck);
  void resetDeckTake(StateTree& tree, int deck);
  // Previews the card at pos; a refusal is answered. True when previewed.
  bool previewAt(StateTree& tree, int deck, int pos);
  void applySelect(StateTree& tree, int deck, int pos);
  void goToCard(StateTree& tree, int deck, int pos);
  void syncCardSelection(StateTree& tree, int deck);
  bool requireDeck(StateTree& tree, int deck);
  bool checkCardPosition(StateTree& tree, int deck, int pos);

  CommandSet<Cards, ServiceCtx> commands;
  History* history = nullptr;
  StateTree* tree = nullptr;
  std::array<DeckTick, kDecks> deckState_{};
  bool resyncPending = true;
  bool restorePending = true;
  double lastFrameTime = -1.0;
  std::uint64_t frameSerial = 0;
  std::uint64_t tickCount = 0;
  std::uint64_t stampCounter = 0;
  ShowStore* showStore = nullptr;
  // Card picture file name -> PNG bytes; shared with the show store's companion files.
  std::shared_ptr<std::map<std::string, std::string>> thumbs = std::make_shared<std::map<std::string, std::string>>();
};

// Declares the cards commands and readouts.
void declareCardsService(StateTree& tree);
void makeCardsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring);
// Puts the cards service's factory into the catalog's entry "cards".
void installCardsService(std::vector<ServiceSpec>& specs);

}  // namespace ovrak
