#pragma once
// The Cards service: each deck's saved looks (cards), the preview of the
// selected card in bank 1 and the Take that fades the deck over to it and
// swaps its banks when the engine's fade has ended. Commands at
// "cards/commands" answer in "cards/result" and "cards/resultOk".
// Application thread only.
#include <array>
#include <future>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/Services.h"

namespace ovrak {

struct CardThumbs;
struct Clipboard;
class History;
class ShowStore;
namespace schema {
struct CellsBlock;
struct GridCellRef;
struct PastePlan;
struct CellQuestions;
struct GridOffset;
}
namespace deck {
struct SwapLog;
}
namespace cards {
struct CardFile;
struct CardRecord;
struct CellWriteHooks;
struct DueReport;
struct GridCardCache;
struct MirrorCache;
struct PilotSettings;
struct Thumbs;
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
  // The creating commands answer the new card's position as text, empty when refused.
  std::string addCard(StateTree& tree, int deck, int pos, const std::string& name);
  std::string duplicateCard(StateTree& tree, int deck, int pos);
  // A card of this show (`fromShow` empty or the active one) or of a stored show.
  std::string copyCard(StateTree& tree, const std::string& fromShow, int fromDeck, int fromPos, int toDeck,
                       int toPos);
  void clipCard(StateTree& tree, const std::string& fromShow, int fromDeck, int fromPos);
  // Gives the card at pos the clipboard card's look and settings; it keeps its id.
  void pasteCard(StateTree& tree, int deck, int pos);
  std::string pasteNewCard(StateTree& tree, int deck, int pos);

  // A card as the clipboard carries it: the document of a card file.
  static nlohmann::json cardPayload(const cards::CardRecord& card, const std::string& thumbnail);
  // True when the clipboard holds a card whose payload reads as one.
  bool clipboardCard(cards::CardFile& out) const;

  // Browses the cards of a stored show, or of this one when it names the active show.
  void browseShow(StateTree& tree, const std::string& show);
  // A stored show's document by name; null with the reason when there is none:
  // "no show store", "not a show name", "no such show", "its file does not parse".
  nlohmann::json findShow(const std::string& name, std::string* reason, std::string* slug = nullptr) const;

  // The card's look as it is now: live on air or in the preview, else stored.
  static nlohmann::json cardLook(const StateTree& tree, int deck, const cards::CardRecord& card);
  // "<deck>-<card id>.png": a card picture's file name beside the show.
  static std::string thumbnailName(int deck, int id);

  // Pictures. A capture request through the deck's "thumbRequest"; false when nothing was posted.
  bool requestThumbnail(StateTree& tree, int deck, int cardId, int bank, int rows);
  // After a preview: the card's picture (and a Grid deck's preview rows) from bank 1.
  void autoThumbnail(StateTree& tree, int deck, int pos, bool onlyWhenMissing);
  // cardPinThumb and cardClearThumb.
  void freezeThumbnail(StateTree& tree, int deck, int pos);
  void clearThumbnail(StateTree& tree, int deck, int pos);
  // The picture store anew from the active show's companion files.
  void reloadThumbnails(StateTree& tree);
  std::map<std::string, std::string> thumbnailFiles(const StateTree& tree) const;
  // Takes finished pictures from the engine and hands on finished encodes; never waits.
  void thumbsTick(StateTree& tree);
  // A finished encode, kept under the late-capture rules.
  void encodeThumbnail(StateTree& tree, int deck, int cardId, int bank, std::uint64_t stamp, const std::string& png);
  void encodeCellPicture(StateTree& tree, int deck, int cardId, int row, int bank, std::uint64_t stamp,
                         const std::string& png);
  // What goes off air at a Take: the card (-1 none) and the changed rows that play a column.
  void captureOutgoing(StateTree& tree, int deck, int cardId, int rows);
  int outgoingCaptureId(const StateTree& tree, int deck) const;
  std::uint64_t pictureStamp() const { return stampCounter; }
  std::uint64_t captureFloor() const { return captureFloor_; }
  std::size_t encodesInFlight() const { return encodes_.size(); }
  const cards::Thumbs& pictures() const { return *thumbs; }

  // Writes the answer to cards/result and cards/resultOk and prints it after
  // "Cards: " (standard output for a success, the error stream otherwise).
  static void answer(StateTree& tree, bool ok, const std::string& text);

  // The pads, each deck's and the active deck's: take, card select, and the
  // autopilot's "next", "skip" and "hold".
  static void buildPads(std::vector<std::unique_ptr<CommandSet<Cards, ServiceCtx>>>& out);
  // A press of the card pad at pos: previews that card, or takes it when it is the preview.
  void pressCardPad(ServiceCtx& ctx, int deck, int pos);
  // The autopilot pads: kind 0 next, 1 skip, 2 hold.
  void autopilotStep(StateTree& tree, int deck, int kind);
  // A Grid row's autopilot pads: kind 0 next, 1 skip, 2 hold.
  void rowAutopilotStep(StateTree& tree, int deck, int row, int kind);
  // Takes started on the deck since construction.
  std::uint64_t takeCount(int deck) const { return takeCounter_[static_cast<std::size_t>(deck)]; }

  // Grid rows and cells.
  // Lands the row at once; its row op, 0 when nothing landed.
  int landRowNow(StateTree& tree, int deck, int row);
  // The cellTrigger command (clear with no column: rowClear).
  void triggerCell(ServiceCtx& ctx, int deck, int row, int column, bool clear);
  // The cellPreview command.
  void previewCell(ServiceCtx& ctx, int deck, int row, int column);
  // cellLoad, cellDelete and cellTransition.
  void loadCell(ServiceCtx& ctx, int deck, int row, int column, const std::string& path);
  void deleteCells(ServiceCtx& ctx, int deck, const std::string& cells);
  void cellTransition(ServiceCtx& ctx, int deck, int row, int column, int transition, float fadeSec);
  // cellCopy, cellPaste and cellMove.
  void copyCells(ServiceCtx& ctx, int deck, const std::string& cells);
  void pasteCells(ServiceCtx& ctx, int deck, int row, int column);
  void moveCells(ServiceCtx& ctx, int deck, const std::string& cells, int toDeck, int toRow, int toColumn, bool asCopy);
  // Brings a column into a row: 0 armed, 1 re-cued, 2 already on air, 3 on its way, 4 not possible.
  int triggerRowColumn(StateTree& tree, int deck, int row, int column);

  // The grid pads: per deck and (-1) the active deck's.
  static void buildGridPads(std::vector<std::unique_ptr<CommandSet<Cards, ServiceCtx>>>& out);
  static void declareGridPads(StateTree& tree, int deck);
  void moveGridWindow(ServiceCtx& ctx, int deck, int dRow, int dColumn);
  void cellPad(ServiceCtx& ctx, int deck, int padRow, int padColumn, bool preview);
  void columnPad(ServiceCtx& ctx, int deck, int padColumn, bool preview);
  void rowClearPad(ServiceCtx& ctx, int deck, int padRow);

  // Tick bookkeeping, visible to tests.
  bool fadeDone(int deck) const { return deckState_[static_cast<std::size_t>(deck)].fadeDone; }
  int rowDoneOp(int deck, int row) const {
    return deckState_[static_cast<std::size_t>(deck)].rowDoneOp[static_cast<std::size_t>(row)];
  }

 private:
  struct DeckPilot;
  struct RowPilot;
  struct DeckPads;
  struct DeckTick {
    int lastCard = -1000;
    int lastCardSelect = -1000;
    bool fadeDone = false;
    std::array<int, kRows> rowDoneOp{};
    bool rowReport = false;  // some rowDoneOp waits for the tick
    std::uint64_t cellsGeneration = ~std::uint64_t(0);  // availability the cells texts were judged by
    std::uint64_t seenVersion = ~std::uint64_t(0);  // the deck node's version after the last tick
  };

  void subscribeAll();
  void tick(ServiceCtx& ctx);
  void tickDeck(ServiceCtx& ctx, int deck);
  void tickDeckSteps(StateTree& tree, int deck, DeckTick& state);
  void forgetDeck(int deck);
  void landFadedRows(StateTree& tree, int deck);
  int armRowCell(StateTree& tree, int deck, int row, int column, int columnLevel, bool usePreview);
  // The deck check, then Grid, row and (unless it may be left out) column.
  bool cellCommand(StateTree& tree, int deck, int row, int column, bool columnOptional);
  void dropCellPreview(StateTree& tree, int deck);
  // The guard of the named cell commands: "<name>: Deck N is not a Grid deck".
  bool requireGridDeck(StateTree& tree, int deck, const char* name);
  // The listed cells of a deck as a block; a Layers deck reads as one column 0.
  std::optional<schema::CellsBlock> blockFrom(StateTree& tree, int deck, std::vector<schema::GridCellRef> cells,
                                              std::pair<int, int>* origin);
  // The block's first filled cell onto a layer; the answer, empty when there is no such layer.
  std::string pasteIntoLayer(StateTree& tree, int deck, int layer, const schema::CellsBlock& block, bool withRow);
  std::optional<schema::CellsBlock> clipboardCells(StateTree& tree);
  int placeCells(StateTree& tree, int deck, const schema::PastePlan& plan, bool& toAir);
  // What a cell write calls back into the service for.
  cards::CellWriteHooks cellHooks(StateTree& tree, int deck);
  // Closes a Grid deck's card preview; rows still taking keep the side.
  void resetGridTake(StateTree& tree, int deck);
  // A Grid deck's on-air column re-derived, its preview dropped when it stages
  // nothing; a row that started landing first re-judges the shared slots.
  void discardGridPreview(StateTree& tree, int deck, bool landingStarted = false);
  // Takes a Grid deck's previewed card row by row: matching rows relabelled, the others armed.
  void takeGridPreview(StateTree& tree, int deck);
  // Moves a Grid deck to the card at pos; answers "taking".
  void goToGridCard(StateTree& tree, int deck, int pos);
  void handOverExtras(StateTree& tree, int deck, int incomingId);
  // A Grid deck's preview upkeep in the tick: cards or cells that left the list.
  void checkGridPreview(StateTree& tree, int deck);
  // The deck a grid pad acts on, -1 after a refusal.
  int resolveGridDeck(StateTree& tree, int deck);
  schema::GridOffset gridPadsOffset(const StateTree& tree, int deck);
  std::uint64_t padFingerprint(const StateTree& tree, int deck, bool grid);
  schema::CellQuestions cellQuestions();
  // Each card's "cells" text from its column's cells.
  void refreshCellTexts(StateTree& tree, int deck);
  // The last step of a tick: every deck's pad states, and the active pads.
  void publishPadStates(StateTree& tree);
  void seedDeck(StateTree& tree, int deck);
  void restorePreview(StateTree& tree, int deck);
  // After a start or a show switch: a Grid deck's preview kept only where it is still valid.
  void restoreColumnPreview(StateTree& tree, int deck);
  // Per tick: shared slots whose either side changed, the preview's picture
  // after a quiet second, the on-air card's picture every few seconds.
  void watchSharedSlots(StateTree& tree, int deck);
  void watchPreviewEdits(StateTree& tree, int deck, double now);
  void refreshOnAirThumbnail(const ServiceCtx& ctx, int deck);
  void resetPreviewWatches(int deck);
  bool pictureBusy(int deck, double now) const;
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
  // Refused (answered) when the deck is a Grid deck: its columns are not written this way yet.
  bool refuseGridTarget(StateTree& tree, int deck, const char* what);
  bool isActiveShow(const std::string& show) const;
  // Inserts at pos (outside the list: appends); answers the position it got.
  int insertCard(StateTree& tree, int deck, int pos, cards::CardRecord card);
  // A new card of the deck from a card file: new id, look for the deck, picture kept.
  cards::CardRecord cardFromFile(StateTree& tree, int deck, const cards::CardFile& file);
  bool fetchCard(StateTree& tree, const std::string& show, int deck, int pos, cards::CardRecord& card,
                 std::string& thumbnail, const char* verb);
  void replaceCard(StateTree& tree, int deck, int pos, const cards::CardFile& file, const std::string& label);
  // Stores (or drops, when empty) a card's picture; true when it wrote one.
  bool keepPicture(int deck, cards::CardRecord& card, const std::string& png);
  void postCapture(StateTree& tree, int deck, int cardId, int bank, int rows);
  void takeDelivery(int deck, int slot, std::uint64_t& lastTaken);
  void writePictures(const StateTree& tree);

  // The deck autopilots.
  void deckAutopilotPass(ServiceCtx& ctx);
  void autopilotOn(ServiceCtx& ctx, int deck, bool enabled, int followed, int followProblem);
  bool autopilotEnabled(const StateTree& tree, int deck);
  // The deck that compositor/activeDeck names when it is live, else -1.
  int activeDeck(const StateTree& tree);
  float autopilotValue(const StateTree& tree, int deck, int key);  // a key of the autopilot's table
  float boundValue(const StateTree& tree, const Property& prop);
  // The deck's "card" (which 0) or "cardSelect" (1) as its binds, or the active
  // deck's mirror binds, give it; -1 when the deck has no such value.
  int effectiveCardValue(const StateTree& tree, int deck, int which);
  // Whether that value can move without a write under the deck.
  bool cardValueBound(const StateTree& tree, int deck);
  void refreshPilotCards(const StateTree& tree, int deck, DeckPilot& pilot, bool withAvailability);
  void noteTake(StateTree& tree, int deck, int pos);
  cards::PilotSettings autopilotSettings(const StateTree& tree, int deck, int& seed);
  void subscribePilots();
  void pilotTookCard(StateTree& tree, int deck, int pos);
  void preRoll(StateTree& tree, int deck, DeckPilot& pilot, bool window);
  void onePassPlayed(StateTree& tree, int deck, DeckPilot& pilot);
  void autopilotOff(StateTree& tree, int deck, DeckPilot& pilot);
  void releasePreview(StateTree& tree, int deck, DeckPilot& pilot);
  void autopilotStatus(StateTree& tree, int deck, DeckPilot& pilot, double remaining, float progress);
  void noteGeneratorIdentity(const std::string& identity, bool present);

  // The row autopilots of Grid decks.
  void rowAutopilotPass(ServiceCtx& ctx);
  void rowAutopilot(ServiceCtx& ctx, int deck, int row);
  // Switches off the running row autopilots whose rows layer moves displaced.
  void stopMovedRowPilots(StateTree& tree, int deck, int previousHead, int head, const ovrak::deck::SwapLog& log);
  void refreshRowPilotCards(const StateTree& tree, int deck, int row, RowPilot& pilot);
  cards::PilotSettings rowAutopilotSettings(const StateTree& tree, int slot, int& seed);
  float rowAutopilotValue(const StateTree& tree, int slot, int key);
  // The row's autopilot goes on from the column now on air in the row.
  void rowColumnOnAir(StateTree& tree, int deck, int row, int column);
  void rowPreRoll(StateTree& tree, int deck, int row, RowPilot& pilot, const cards::DueReport& report, bool busy);
  void rowOnePassPlayed(StateTree& tree, int deck, int row, RowPilot& pilot);
  void rowAutopilotOff(StateTree& tree, int deck, int row, RowPilot& pilot);
  bool anyRowPilotRuns(int deck) const;
  // The service's own landing was op: the row pass does not read it as a layer move.
  void noteOwnRowLanding(int op);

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
  Clipboard* clipboard = nullptr;
  std::unique_ptr<Clipboard> ownClipboard;  // when the wiring brings none
  // Card picture file name -> PNG bytes; shared with the show store's companion files.
  std::array<std::unique_ptr<DeckPilot>, kDecks> pilots_;
  std::array<std::unique_ptr<cards::MirrorCache>, kDecks> mirrors_;
  std::array<std::unique_ptr<DeckPads>, kDecks> deckPads_;
  bool padOffsetReset_ = false;
  int mirroredActive_ = -2;
  std::uint64_t mirroredSerial_ = 0;
  std::array<std::uint64_t, kDecks> takeCounter_{};
  std::array<int, kDecks> lastTakenPos_{};
  float takeOverride_ = -1.f;  // the fade an autopilot's Take asks for, seconds
  std::array<std::unique_ptr<RowPilot>, kDecks * kRows> rowPilots_;
  std::array<std::unique_ptr<cards::GridCardCache>, kDecks> gridCaches_;
  int rowPassHead_ = -1;  // engine/swapOps/head as the last row pass saw it
  std::unordered_set<std::string> knownGenerators_;
  std::uint64_t availabilityGeneration_ = 0;
  BindResolver binds_;
  std::uint64_t bindsPrimedTick_ = ~std::uint64_t(0);
  std::vector<std::unique_ptr<CommandSet<Cards, ServiceCtx>>> pads_;
  std::shared_ptr<cards::Thumbs> thumbs;
  CardThumbs* cardThumbs_ = nullptr;
  std::uint64_t captureFloor_ = 0;
  std::map<std::string, std::uint64_t> supersede_;  // file -> counter when a command replaced its picture
  struct PendingCapture {
    std::uint64_t stamp = 0;
    int bank = 0;
    double time = 0.0;
  };
  std::array<PendingCapture, kDecks> pendingCaptures_{};
  struct StampWatch {
    bool seen = false;
    std::uint64_t version = 0;
    std::uint64_t digest = 0;
  };
  std::array<StampWatch, kDecks> stampWatch_{};
  std::array<std::uint64_t, kDecks> cardTaken_{};
  std::array<std::uint64_t, kDecks * kRows> cellTaken_{};
  std::uint64_t mailboxSeen_ = 0;
  std::uint64_t showGenerationSeen_ = ~std::uint64_t(0);
  struct Encode {
    int deck = 0, id = -1, bank = 0, row = -1;
    std::uint64_t stamp = 0;
    std::future<std::string> png;
  };
  std::vector<Encode> encodes_;

  // The last seen versions of each shared preview slot and its on-air
  // counterpart (0: no node); skipped while the deck node has not moved.
  struct SharedWatch {
    bool armed = false;
    std::uint64_t deckVersion = 0;
    std::array<std::uint64_t, 32> preview{};
    std::array<std::uint64_t, 32> onAir{};
  };
  // A watched node's changes, settled once quiet for a second.
  struct PreviewWatch {
    bool armed = false;
    bool pending = false;
    std::uint64_t version = 0;
    double changedAt = 0.0;
    bool settled(std::uint64_t seen, double now);
  };
  struct OnAirRefresh {
    int id = -2;
    double at = 0.0;
    int rawId = -2;  // onAirId as last read, its list version and position
    std::uint64_t listVersion = 0;
    int pos = -1;
  };
  std::array<SharedWatch, kDecks> sharedWatch_{};
  std::array<PreviewWatch, kDecks> previewWatch_{};
  std::array<OnAirRefresh, kDecks> onAirRefresh_{};
};

// Declares the cards commands and readouts.
void declareCardsService(StateTree& tree);
void makeCardsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring);
// Puts the cards service's factory into the catalog's entry "cards".
void installCardsService(std::vector<ServiceSpec>& specs);

}  // namespace ovrak
