// The Cards service: its commands, its tick and the road of a Take.
#include "ovrak/cards/Cards.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ovrak/Clipboard.h"
#include "ovrak/cards/CardPlugins.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardFile.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Extras.h"
#include "ovrak/cards/GridRedirects.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/PilotOrder.h"
#include "ovrak/cards/SharedSlots.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/cards/Thumbnails.h"
#include "DeckPilot.h"
#include "RowPilot.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/cards/ShowFiles.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/NamedSetStore.h"
#include "ovrak/persistence/ShowStore.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/Declare.h"

namespace ovrak {

namespace {

constexpr int kCardsGrid = 2;

struct CardsServiceKeys {
  Seg result{keys::intern("result")};
  Seg resultOk{keys::intern("resultOk")};
  Seg commands{keys::intern("commands")};
  Seg cards{keys::intern("cards")};
  Seg card{keys::intern("card")};
  Seg cardSelect{keys::intern("cardSelect")};
  Seg cardTransition{keys::intern("cardTransition")};
  Seg cardFadeSec{keys::intern("cardFadeSec")};
  Seg previewOwner{keys::intern("previewOwner")};
  Seg fade{keys::intern("fade")};
  Seg overrideSec{keys::intern("overrideSec")};
  Seg fadeSec{keys::intern("fadeSec")};
  Seg imported{keys::intern("imported")};
};

const CardsServiceKeys& cardsServiceKeys() {
  static const CardsServiceKeys k;
  return k;
}

const Path& cardsResultPath() {
  static const Path p{cardsServiceKeys().cards, cardsServiceKeys().result};
  return p;
}
const Path& cardsResultOkPath() {
  static const Path p{cardsServiceKeys().cards, cardsServiceKeys().resultOk};
  return p;
}
const Path& cardsImportedPath() {
  static const Path p{cardsServiceKeys().cards, cardsServiceKeys().imported};
  return p;
}
const Path& cardsCommandsPath() {
  static const Path p{cardsServiceKeys().cards, cardsServiceKeys().commands};
  return p;
}

int cardsRoundedOr(const StateTree& tree, PathView path, int fallback) {
  const Property* p = tree.findProp(path);
  return p ? schema::roundedValue(p->fval) : fallback;
}

bool cardsHasBinds(const Property& p) {
  for (const PathId& b : p.binds)
    if (!(b == PathId{})) return true;
  return false;
}

const Path& cardsActiveAliasPath(int which) {
  static const Path card{keys::compositor(), keys::active(), keys::card()};
  static const Path select{keys::compositor(), keys::active(), keys::cardSelect()};
  return which == 0 ? card : select;
}

bool cardsIsGrid(const StateTree& tree, int deck) { return schema::deckMode(tree, deck) == kCardsGrid; }

std::string cardsNameAt(const std::vector<cards::CardRecord>& list, int pos) {
  return pos >= 0 && pos < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(pos)].name : std::string();
}

}  // namespace

Cards::Cards(const ServiceWiring& wiring)
    : Service(wiring),
      commands(cardsCommandsPath(), &Cards::describe),
      history(wiring.history),
      showStore(wiring.showStore),
      clipboard(wiring.clipboard),
      thumbs(std::make_shared<cards::Thumbs>()),
      cardThumbs_(wiring.cardThumbs) {
  if (!clipboard) {
    ownClipboard = std::make_unique<Clipboard>();
    clipboard = ownClipboard.get();
  }
  for (DeckTick& d : deckState_) d.rowDoneOp.fill(-1);
  for (auto& m : mirrors_) m = std::make_unique<cards::MirrorCache>();
  for (auto& p : deckPads_) p = std::make_unique<DeckPads>();
  serve(commands);
  buildPads(pads_);
  buildGridPads(pads_);
  for (auto& set : pads_) serve(*set);
  addEditFilter(&cards::isGeneratorSlotEditPath, &cards::sharedSlotEditFilter);
  addEditFilter(&cards::isDeckModePath, &cards::deckModeEditFilter);
  addEditFilter(&cards::isSlotColumnPath, [](StateTree&, const UiEdit& e) {
    std::cerr << "Refused: " << paths::toText(e.path) << " is written by the cards only" << std::endl;
    return EditVerdict::refused();
  });
  addEditFilter(&cards::isGridPreviewDressingPath, [](StateTree& t, const UiEdit& e) {
    std::optional<UiEdit> onAir = cards::redirectPreviewDressing(t, e);
    return onAir ? EditVerdict::replaced(std::move(*onAir)) : EditVerdict::accepted();
  });
  addEditFilter(&cards::isEffectsCommandPath, [](StateTree& t, const UiEdit& e) {
    std::optional<UiEdit> onAir = cards::redirectEffectStack(t, e);
    return onAir ? EditVerdict::replaced(std::move(*onAir)) : EditVerdict::accepted();
  });
  if (wiring.cardHooks) {
    wiring.cardHooks->visit = &cards::visitCardPlugins;
    wiring.cardHooks->retarget = &cards::retargetCardPlugins;
  }
  subscribeAll();
  subscribePilots();
  if (showStore)
    showStore->sideSources.push_back(
        [pictures = thumbs](const StateTree& t) { return cards::thumbnailFiles(t, *pictures); });
}

Cards::~Cards() = default;

void Cards::describe(CommandSet<Cards, ServiceCtx>& set) {
  const IntArg deck = set.addIntArg("cardDeck", 0, 7, 0);
  const IntArg pos = set.addIntArg("cardPos", -1, 99999, -1);
  set.addWithArgs("cardTake", {deck.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.take(ctx, deck.fromFire(a));
  });
  set.addWithArgs("cardPinThumb", {deck.path, pos.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) c.freezeThumbnail(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a));
  });
  set.addWithArgs("cardClearThumb", {deck.path, pos.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) c.clearThumbnail(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a));
  });
  set.addWithArgs("cardSelect", {deck.path, pos.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.selectCard(ctx, deck.fromFire(a), pos.fromFireRaw(a));
  });
  const IntArg mode = set.addIntArg("cardMode", 0, 2, 0);
  set.addWithArgs("deckMode", {deck.path, mode.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.changeMode(ctx, deck.fromFire(a), mode.fromFire(a));
  });
  const TextArg path = set.addTextArg("cardPath");
  const TextArg created = set.addTextArg("cardCreated");
  set.addWithArgs("cardImport", {path.path, deck.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (!ctx.tree) return;
    const std::string at = c.importCard(*ctx.tree, path.fromFire(a), deck.fromFire(a));
    created.set(*ctx.tree, at);
  });
  const TextArg name = set.addTextArg("cardName");
  const TextArg inShow = set.addTextArg("cardInShow");
  const IntArg toPos = set.addIntArg("cardToPos", -1, 99999, -1);
  set.addWithArgs("cardRemove", {deck.path, pos.path, inShow.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree && !c.refuseOtherShow(*ctx.tree, inShow.fromFire(a), "remove a card"))
      c.removeCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a));
  });
  set.addWithArgs("cardRename", {deck.path, pos.path, name.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) c.renameCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a), name.fromFire(a));
  });
  set.addWithArgs("cardMove", {deck.path, pos.path, toPos.path, inShow.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    if (ctx.tree && !c.refuseOtherShow(*ctx.tree, inShow.fromFire(a), "reorder cards"))
                      c.moveCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a), toPos.fromFireRaw(a));
                  });
  const TextArg show = set.addTextArg("cardShow");
  set.addWithArgs("cardBrowse", {show.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) c.browseShow(*ctx.tree, show.fromFire(a));
  });
  set.addWithArgs("cardExport", {deck.path, pos.path, path.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) c.exportCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a), path.fromFire(a));
  });
  set.addWithArgs("cardAdd", {deck.path, pos.path, name.path, inShow.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    if (!ctx.tree || c.refuseOtherShow(*ctx.tree, inShow.fromFire(a), "add a card")) return;
                    const int d = deck.fromFire(a);
                    created.set(*ctx.tree, c.addCard(*ctx.tree, d, pos.fromFireRaw(a), name.fromFire(a)));
                  });
  set.addWithArgs("cardDuplicate", {deck.path, pos.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) created.set(*ctx.tree, c.duplicateCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a)));
  });
  const IntArg toDeck = set.addIntArg("cardToDeck", 0, 7, 0);
  const TextArg fromShow = set.addTextArg("cardFromShow");
  const IntArg fromDeck = set.addIntArg("cardFromDeck", 0, 7, 0);
  const IntArg fromPos = set.addIntArg("cardFromPos", 0, 99999, 0);
  set.addWithArgs("cardCopy", {fromShow.path, fromDeck.path, fromPos.path, toDeck.path, toPos.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    if (!ctx.tree) return;
                    const std::string at = c.copyCard(*ctx.tree, fromShow.fromFire(a), fromDeck.fromFire(a),
                                                      fromPos.fromFireRaw(a), toDeck.fromFire(a), toPos.fromFireRaw(a));
                    created.set(*ctx.tree, at);
                  });
  set.addWithArgs("cardClip", {fromShow.path, fromDeck.path, fromPos.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    if (ctx.tree)
                      c.clipCard(*ctx.tree, fromShow.fromFire(a), fromDeck.fromFire(a), fromPos.fromFireRaw(a));
                  });
  set.addWithArgs("cardPaste", {deck.path, pos.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) c.pasteCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a));
  });
  set.addWithArgs("cardPasteNew", {deck.path, pos.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    if (ctx.tree) created.set(*ctx.tree, c.pasteNewCard(*ctx.tree, deck.fromFire(a), pos.fromFireRaw(a)));
  });
  const IntArg column = set.addIntArg("cardColumn", -1, 1'000'000'000, -1);
  const IntArg row = set.addIntArg("cardRow", 0, 15, 0);
  set.addWithArgs("cellTrigger", {deck.path, row.path, column.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.triggerCell(ctx, deck.fromFire(a), row.fromFire(a), column.fromFireRaw(a), false);
  });
  set.addWithArgs("rowClear", {deck.path, row.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.triggerCell(ctx, deck.fromFire(a), row.fromFire(a), -1, true);
  });
  const TextArg cells = set.addTextArg("cardCells");
  const IntArg transition = set.addIntArg("cardTransition", 0, 2, 0);
  const FloatArg fadeSec = set.addFloatArg("cardFadeSec", -1.f, 10.f, -1.f);
  set.addWithArgs("cellLoad", {deck.path, row.path, column.path, path.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    c.loadCell(ctx, deck.fromFire(a), row.fromFire(a), column.fromFireRaw(a), path.fromFire(a));
                  });
  set.addWithArgs("cellDelete", {deck.path, cells.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.deleteCells(ctx, deck.fromFire(a), cells.fromFire(a));
  });
  set.addWithArgs("cellTransition", {deck.path, row.path, column.path, transition.path, fadeSec.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    c.cellTransition(ctx, deck.fromFire(a), row.fromFire(a), column.fromFireRaw(a),
                                     transition.fromFireRaw(a), fadeSec.fromFire(a));
                  });
  const IntArg toRow = set.addIntArg("cardToRow", 0, 15, 0);
  const IntArg toColumn = set.addIntArg("cardToColumn", -1, 1'000'000'000, -1);
  const IntArg asCopy = set.addIntArg("cardAsCopy", 0, 1, 0);
  set.addWithArgs("cellCopy", {deck.path, cells.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.copyCells(ctx, deck.fromFire(a), cells.fromFire(a));
  });
  set.addWithArgs("cellPaste", {deck.path, row.path, column.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.pasteCells(ctx, deck.fromFire(a), row.fromFire(a), column.fromFireRaw(a));
  });
  set.addWithArgs("cellMove", {deck.path, cells.path, toDeck.path, toRow.path, toColumn.path, asCopy.path},
                  [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
                    c.moveCells(ctx, deck.fromFire(a), cells.fromFire(a), toDeck.fromFire(a), toRow.fromFire(a),
                                toColumn.fromFireRaw(a), asCopy.fromFire(a) == 1);
                  });
  set.addWithArgs("cellPreview", {deck.path, row.path, column.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.previewCell(ctx, deck.fromFire(a), row.fromFire(a), column.fromFireRaw(a));
  });
  set.addWithArgs("cardTrigger", {deck.path, column.path}, [=](Cards& c, ServiceCtx& ctx, const FireArgs& a) {
    c.takeCard(ctx, deck.fromFire(a), column.fromFireRaw(a));
  });
}

void Cards::answer(StateTree& tree, bool ok, const std::string& text) {
  if (tree.findProp(cardsResultPath())) tree.setText(cardsResultPath(), text);
  if (tree.findProp(cardsResultOkPath())) tree.setFloat(cardsResultOkPath(), ok ? 1.f : 0.f);
  if (text.empty()) return;
  (ok ? std::cout : std::cerr) << "Cards: " << text << std::endl;
}

void Cards::subscribeAll() {
  if (!bus) return;
  bus->subscribe<CardFadeDone>([this](const CardFadeDone& e) {
    if (e.deck >= 0 && e.deck < kDecks) deckState_[static_cast<std::size_t>(e.deck)].fadeDone = true;
  });
  bus->subscribe<RowFadeDone>([this](const RowFadeDone& e) {
    if (e.deck < 0 || e.deck >= kDecks || e.row < 0 || e.row >= kRows) return;
    int& op = deckState_[static_cast<std::size_t>(e.deck)].rowDoneOp[static_cast<std::size_t>(e.row)];
    op = std::max(op, std::max(e.frame, 0));
    deckState_[static_cast<std::size_t>(e.deck)].rowReport = true;
  });
  bus->subscribe<ShowSwitched>([this](const ShowSwitched&) {
    // The engine drops its fade tracking when the cut counter moves.
    if (tree)
      if (const Property* cut = tree->findProp(schema::cardCutPath()))
        tree->setFloat(schema::cardCutPath(), static_cast<float>(schema::roundedValue(cut->fval) + 1));
    resyncPending = restorePending = true;
    padOffsetReset_ = true;
    for (DeckTick& d : deckState_) {
      d.fadeDone = false;
      d.rowDoneOp.fill(-1);
      d.rowReport = false;
    }
    for (auto& m : mirrors_) *m = cards::MirrorCache{};
  });
}

void Cards::boot(const ServiceBootCtx& ctx) {
  tree = ctx.tree;
  resyncPending = restorePending = true;
  // Seeded here as well as by the tick, so that a fresh start's first step
  // finds nothing to change and can idle.
  if (tree) {
    for (int d = 0; d < kDecks; ++d)
      if (schema::isDeckLive(*tree, d) && schema::deckHasLayers(*tree, d)) seedDeck(*tree, d);
    publishPadStates(*tree);
  }
}

void Cards::seedDeck(StateTree& t, int deck) {
  if (!cards::needsSeed(t, deck)) return;
  cards::seedCards(t, deck);
  std::cout << "Cards: " << cards::deckLabel(deck) << " seeded with " << cards::kSeedCards
            << " cards (card 1 on air)" << std::endl;
}

void Cards::onPhase(int phase, ServiceCtx& ctx) {
  if (ctx.now != lastFrameTime || std::isnan(ctx.now) || std::isnan(lastFrameTime)) {
    lastFrameTime = ctx.now;
    ++frameSerial;
  }
  if (!ctx.tree) return;
  if (phase == phaseMirrors) {
    thumbsTick(*ctx.tree);
    return;
  }
  tick(ctx);
}

void Cards::tick(ServiceCtx& ctx) {
  ++tickCount;
  for (int d = 0; d < kDecks; ++d) {
    tickDeck(ctx, d);
    watchSharedSlots(*ctx.tree, d);
    watchPreviewEdits(*ctx.tree, d, lastFrameTime);
    refreshOnAirThumbnail(ctx, d);
  }
  deckAutopilotPass(ctx);
  rowAutopilotPass(ctx);
  publishPadStates(*ctx.tree);
  resyncPending = restorePending = false;
}

void Cards::forgetDeck(int deck) {
  DeckTick& s = deckState_[static_cast<std::size_t>(deck)];
  s.lastCard = s.lastCardSelect = -1000;
  s.fadeDone = false;
  s.rowDoneOp.fill(-1);
  s.rowReport = false;
}

void Cards::tickDeck(ServiceCtx& ctx, int deck) {
  StateTree& t = *ctx.tree;
  DeckTick& s = deckState_[static_cast<std::size_t>(deck)];
  // Nothing under the deck changed since the last tick and no report came:
  // every step below would find what it left.
  const StateNode* node = t.findNode(schema::deckPath(deck));
  if (!resyncPending && !restorePending && !s.fadeDone && !s.rowReport && s.cellsGeneration == availabilityGeneration_ &&
      (node ? node->version : 0) == s.seenVersion && !cardValueBound(t, deck))
    return;
  tickDeckSteps(t, deck, s);
  node = t.findNode(schema::deckPath(deck));
  s.seenVersion = node ? node->version : 0;
  s.cellsGeneration = availabilityGeneration_;
}

void Cards::tickDeckSteps(StateTree& t, int deck, DeckTick& s) {
  if (!schema::isDeckLive(t, deck) || !schema::deckHasLayers(t, deck)) {
    forgetDeck(deck);
    return;
  }
  seedDeck(t, deck);
  if (restorePending) restorePreview(t, deck);

  const bool grid = cardsIsGrid(t, deck);
  if (s.fadeDone) {
    s.fadeDone = false;
    if (!grid && cards::isTaking(t, deck)) completeTake(t, deck);
  }
  if (!grid) s.rowDoneOp.fill(-1);
  if (grid && s.rowReport) landFadedRows(t, deck);
  s.rowReport = false;
  if (grid) cards::mirrorOnAir(t, deck, mirrors_[static_cast<std::size_t>(deck)].get());
  if (grid) refreshCellTexts(t, deck);

  if (!grid && schema::hasPreviewSide(t, deck) &&
      cards::indexOfCard(cards::readCard(t, deck), cards::previewId(t, deck)) < 0)
    resetDeckTake(t, deck);
  if (grid) checkGridPreview(t, deck);

  const CardsServiceKeys& k = cardsServiceKeys();
  const int e = effectiveCardValue(t, deck, 0);
  const int sel = effectiveCardValue(t, deck, 1);
  if (resyncPending || s.lastCard == -1000 || s.lastCardSelect == -1000) {
    s.lastCard = e;
    s.lastCardSelect = sel;
  } else {
    if (e != s.lastCard) {
      s.lastCard = e;
      if (grid)
        goToGridCard(t, deck, e);
      else
        goToCard(t, deck, e);
    }
    if (sel != s.lastCardSelect) {
      s.lastCardSelect = sel;
      if (cardsRoundedOr(t, paths::withSeg(schema::deckCardsPath(deck), k.previewOwner), 0) == 1)
        answer(t, false,
               cards::deckLabel(deck) + ": the autopilot owns the preview \u2014 Take or Skip takes its next card");
      else
        applySelect(t, deck, sel);
    }
  }
  syncCardSelection(t, deck);
}

bool Cards::cardValueBound(const StateTree& t, int deck) {
  const CardsServiceKeys& k = cardsServiceKeys();
  for (int which = 0; which < 2; ++which) {
    if (const Property* own = t.findProp(schema::deckKeyPath(deck, which == 0 ? k.card : k.cardSelect));
        own && cardsHasBinds(*own))
      return true;
    if (const Property* alias = t.findProp(cardsActiveAliasPath(which)); alias && cardsHasBinds(*alias)) return true;
  }
  return false;
}

int Cards::effectiveCardValue(const StateTree& t, int deck, int which) {
  const CardsServiceKeys& k = cardsServiceKeys();
  const Property* own = t.findProp(schema::deckKeyPath(deck, which == 0 ? k.card : k.cardSelect));
  if (!own) return -1;
  if (cardsHasBinds(*own)) return schema::roundedValue(boundValue(t, *own));
  const Property* alias = t.findProp(cardsActiveAliasPath(which));
  if (alias && cardsHasBinds(*alias) && activeDeck(t) == deck) {
    // The deck's value read through the mirror's binds.
    Property through = *own;
    through.binds = alias->binds;
    through.bindMin = alias->bindMin;
    through.bindMax = alias->bindMax;
    through.bindThreshold = alias->bindThreshold;
    return schema::roundedValue(boundValue(t, through));
  }
  return schema::roundedValue(own->fval);
}

void Cards::syncCardSelection(StateTree& t, int deck) {
  cards::reconcileCards(t, deck, cards::isTaking(t, deck));
  DeckTick& s = deckState_[static_cast<std::size_t>(deck)];
  s.lastCard = effectiveCardValue(t, deck, 0);
  s.lastCardSelect = effectiveCardValue(t, deck, 1);
}

void Cards::restorePreview(StateTree& t, int deck) {
  if (cardsIsGrid(t, deck)) {
    restoreColumnPreview(t, deck);
    return;
  }
  resetPreviewWatches(deck);
  cards::clearTaking(t, deck);
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int id = cards::previewId(t, deck);
  const int c = cards::indexOfCard(list, id);
  if (schema::hasPreviewSide(t, deck)) {
    if (c >= 0 && id != cards::onAirId(t, deck)) {
      if (!list[static_cast<std::size_t>(c)].state.empty()) t.setText(cards::cardKeyPath(deck, c, "state"), "");
      std::cout << "Cards: " << cards::deckLabel(deck) << " previewing " << cards::quotedName(cardsNameAt(list, c))
                << " (" << cards::refreshSharedFlags(t, deck) << " slot(s) carried over)" << std::endl;
      autoThumbnail(t, deck, c, true);
      return;
    }
    schema::removePreviewSide(t, deck);
  } else {
    if (c < 0) return;
    if (list[static_cast<std::size_t>(c)].state.empty())
      t.setText(cards::cardKeyPath(deck, c, "state"), cards::emptyContentText(t, deck));
  }
  if (const Path& p = schema::cardsKeyPath(deck, Seg(keys::intern("previewId"))); t.findProp(p)) t.setFloat(p, -1.f);
}

void Cards::completeTake(StateTree& t, int deck) {
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int pos = cards::indexOfCard(list, cards::previewId(t, deck));
  const bool done = cards::completeTake(t, deck, history, [this, deck] {
    if (bus) bus->emit(BanksSwapped{deck});
  });
  if (!done) {
    cards::clearTaking(t, deck);
    answer(t, false, cards::deckLabel(deck) + ": the Take could not swap \u2014 cancelled");
    return;
  }
  syncCardSelection(t, deck);
  answer(t, true, cards::deckLabel(deck) + ": " + cards::quotedName(cardsNameAt(list, pos)) + " is on air");
}

void Cards::startTake(StateTree& t, int deck) {
  if (cardsIsGrid(t, deck)) {
    const int id = cards::previewId(t, deck);
    takeGridPreview(t, deck);
    pilotTookCard(t, deck, cards::indexOfCard(cards::readCard(t, deck), id));
    return;
  }
  const CardsServiceKeys& k = cardsServiceKeys();
  const Property* transition = t.findProp(schema::deckKeyPath(deck, k.cardTransition));
  const Property* fade = t.findProp(schema::deckKeyPath(deck, k.cardFadeSec));
  cards::armDeckTake(t, deck, transition ? schema::roundedValue(transition->fval) : 1, fade ? fade->fval : 1.f);
  const Path overridePath = paths::withSeg(paths::withSeg(schema::deckCardsPath(deck), k.fade), k.overrideSec);
  if (const Property* o = t.findProp(overridePath); o && o->fval != takeOverride_) t.setFloat(overridePath, takeOverride_);
  if (takeOverride_ >= 0.f && schema::hasPreviewSide(t, deck))
    if (const Path& fp = schema::deckPreviewKeyPath(deck, k.fadeSec); t.findProp(fp)) t.setFloat(fp, takeOverride_);
  noteTake(t, deck, cards::previewIndex(t, deck));
  pilotTookCard(t, deck, -2);
  // The outgoing look, while it is still on air.
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (const int at = cards::onAirIndex(t, deck, list); at >= 0 && !list[static_cast<std::size_t>(at)].pinned)
    requestThumbnail(t, deck, list[static_cast<std::size_t>(at)].id, 0, 0);
}

void Cards::resetDeckTake(StateTree& t, int deck) {
  resetPreviewWatches(deck);
  if (cardsIsGrid(t, deck))
    resetGridTake(t, deck);
  else
    cards::discardPreview(t, deck, history);
}

bool Cards::previewAt(StateTree& t, int deck, int pos) {
  if (cardsIsGrid(t, deck)) {
    // A card's column replaces whatever rows and cells were on their way or staged.
    if (cards::previewId(t, deck) < 0) {
      bool landed = false;
      for (int r = 0; r < kRows; ++r)
        if (cards::isRowTaking(t, deck, r)) landed = landRowNow(t, deck, r) > 0 || landed;
      dropCellPreview(t, deck);
      for (int r = 0; r < kRows; ++r)
        if (cards::autoPreviewCell(t, deck, r) >= 0) cards::clearPreviewLayer(t, deck, r, history);
      if (landed) cards::syncGridOnAir(t, deck);
      cards::dropEmptyPreview(t, deck, history);
    }
    *mirrors_[static_cast<std::size_t>(deck)] = cards::MirrorCache{};
  }
  const std::string reason = cards::previewCard(t, deck, pos);
  if (reason.empty()) {
    resetPreviewWatches(deck);
    autoThumbnail(t, deck, pos, false);
    return true;
  }
  answer(t, false,
         cards::deckLabel(deck) + ": card " + std::to_string(pos + 1) + " not previewed: " + reason);
  return false;
}

void Cards::applySelect(StateTree& t, int deck, int pos) {
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int onAir = cards::indexOfCard(list, cards::onAirId(t, deck));
  cards::clearTaking(t, deck);
  if (pos < 0 || pos >= static_cast<int>(list.size()) || pos == onAir) {
    resetDeckTake(t, deck);
    return;
  }
  if (schema::hasPreviewSide(t, deck) && cards::previewId(t, deck) == list[static_cast<std::size_t>(pos)].id) return;
  resetDeckTake(t, deck);
  previewAt(t, deck, pos);
}

void Cards::goToCard(StateTree& t, int deck, int pos) {
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (pos < 0 || pos >= static_cast<int>(list.size())) return;
  const int id = list[static_cast<std::size_t>(pos)].id;
  if (id == cards::onAirId(t, deck)) return;
  if (schema::hasPreviewSide(t, deck) && cards::previewId(t, deck) != id) resetDeckTake(t, deck);
  if (!schema::hasPreviewSide(t, deck) && !previewAt(t, deck, pos)) return;
  startTake(t, deck);
  answer(t, true, cards::deckLabel(deck) + ": taking " + cards::quotedName(cardsNameAt(list, pos)));
}

bool Cards::requireDeck(StateTree& t, int deck) {
  if (static_cast<unsigned>(deck) < static_cast<unsigned>(kDecks) && schema::isDeckLive(t, deck) &&
      schema::deckHasLayers(t, deck))
    return true;
  answer(t, false, cards::deckLabel(deck) + " does not exist");
  return false;
}

void Cards::selectCard(ServiceCtx& ctx, int deck, int pos) {
  if (!ctx.tree || !requireDeck(*ctx.tree, deck)) return;
  StateTree& t = *ctx.tree;
  if (cardsRoundedOr(t, paths::withSeg(schema::deckCardsPath(deck), cardsServiceKeys().previewOwner), 0) == 1 &&
      (pos != cards::previewIndex(t, deck) || pos < 0)) {
    answer(t, false,
           cards::deckLabel(deck) + ": the autopilot owns the preview \u2014 Take or Skip takes its next card");
    return;
  }
  applySelect(t, deck, pos);
  syncCardSelection(t, deck);
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int c = cards::indexOfCard(list, cards::previewId(t, deck));
  answer(t, true,
         cards::deckLabel(deck) + (c >= 0 ? ": previewing " + cards::quotedName(cardsNameAt(list, c)) : ": no preview"));
}

void Cards::take(ServiceCtx& ctx, int deck) {
  if (!ctx.tree || !requireDeck(*ctx.tree, deck)) return;
  StateTree& t = *ctx.tree;
  if (cardsIsGrid(t, deck)) {
    if (cards::anyRowTaking(t, deck) && cards::previewId(t, deck) < 0) {
      answer(t, true, cards::deckLabel(deck) + ": the rows are landing");
      return;
    }
    // A previewed cell without a previewed card is taken by triggering it.
    if (const auto [r, c] = cards::previewCellOf(t, deck); r >= 0 && cards::previewId(t, deck) < 0) {
      triggerCell(ctx, deck, r, c, false);
      return;
    }
  }
  if (cards::isTaking(t, deck)) {
    cards::clearTaking(t, deck);
    answer(t, true, cards::deckLabel(deck) + ": Take cancelled");
    return;
  }
  if (!schema::hasPreviewSide(t, deck) || (cardsIsGrid(t, deck) && cards::previewId(t, deck) < 0)) {
    answer(t, false, cards::deckLabel(deck) + ": no card is selected \u2014 select one to take it");
    return;
  }
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const std::string name = cardsNameAt(list, cards::indexOfCard(list, cards::previewId(t, deck)));
  startTake(t, deck);
  answer(t, true, cards::deckLabel(deck) + ": taking " + cards::quotedName(name));
}

void Cards::takeCard(ServiceCtx& ctx, int deck, int id) {
  if (!ctx.tree || !requireDeck(*ctx.tree, deck)) return;
  StateTree& t = *ctx.tree;
  const std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int pos = cards::indexOfCard(list, id);
  if (pos < 0) {
    answer(t, false, cards::deckLabel(deck) + " has no card " + std::to_string(id));
    return;
  }
  if (cardsIsGrid(t, deck)) {
    goToGridCard(t, deck, pos);
    syncCardSelection(t, deck);
    return;
  }
  const std::string name = cards::quotedName(cardsNameAt(list, pos));
  if (id == cards::onAirId(t, deck)) {
    answer(t, true, cards::deckLabel(deck) + ": " + name + " is on air");
    return;
  }
  if (cards::isTaking(t, deck) && cards::previewId(t, deck) == id) {
    answer(t, true, cards::deckLabel(deck) + ": " + name + " is already on its way");
    return;
  }
  goToCard(t, deck, pos);
  syncCardSelection(t, deck);
}

void Cards::changeMode(ServiceCtx& ctx, int deck, int mode) {
  if (!ctx.tree) return;
  StateTree& t = *ctx.tree;
  const cards::DeckModeCheck check = cards::checkDeckModeChange(t, deck, mode);
  if (!check.ok) {
    answer(t, check.resultOk, check.message);
    return;
  }
  resetDeckTake(t, deck);
  const std::string sentence = cards::setDeckMode(t, deck, check, history);
  syncCardSelection(t, deck);
  answer(t, true, sentence);
}

bool Cards::checkCardPosition(StateTree& t, int deck, int pos) {
  if (pos >= 0 && pos < static_cast<int>(cards::readCard(t, deck).size())) return true;
  answer(t, false, cards::deckLabel(deck) + " has no card at position " + std::to_string(pos));
  return false;
}

std::string Cards::thumbnailName(int deck, int id) {
  return std::to_string(deck) + "-" + std::to_string(id) + ".png";
}

cards::Json Cards::cardLook(const StateTree& t, int deck, const cards::CardRecord& card) {
  if (cardsIsGrid(t, deck)) {
    cards::Json look = cards::gridCardLook(t, deck, card.id);
    if (card.id >= 0 && card.id == cards::onAirId(t, deck) && cards::extrasFollowDeck(t, deck))
      look = cards::withExtras(look, cards::captureExtras(t, deck));
    return look;
  }
  if (card.id == cards::onAirId(t, deck))
    return cards::withExtras(cards::deckContent(t, deck, 0), cards::captureExtras(t, deck));
  if (card.id == cards::previewId(t, deck) && schema::hasPreviewSide(t, deck))
    return cards::withExtras(cards::deckContent(t, deck, 1), cards::parseOrNull(card.extras));
  cards::Json stored = cards::parseContent(card.state);
  return cards::isFilledCard(stored) ? stored : cards::defaultLook();
}

void Cards::exportCard(StateTree& t, int deck, int pos, const std::string& path) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return;
  const cards::CardRecord card = cards::readCard(t, deck)[static_cast<std::size_t>(pos)];
  cards::CardFile file;
  file.name = card.name;
  file.created = createdNow();
  file.transition = card.transition;
  file.fadeSec = card.fadeSec;
  file.exclude = card.exclude;
  file.dwell = card.dwell;
  file.weight = card.weight;
  file.follow = card.follow;
  file.state = cards::columnLook(t, deck, cardLook(t, deck, card));
  if (const auto it = thumbs->files.find(thumbnailName(deck, card.id)); it != thumbs->files.end()) file.thumbnail = it->second;
  std::string error;
  if (!cards::storeCardFile(path, file, &error)) {
    answer(t, false, "export failed: " + error);
    return;
  }
  answer(t, true, "exported " + cards::quotedName(card.name) + " of " + cards::deckLabel(deck) + " to " + path);
}

std::string Cards::importCard(StateTree& t, const std::string& path, int deck) {
  if (t.findProp(cardsImportedPath())) t.setText(cardsImportedPath(), "");
  if (!requireDeck(t, deck)) return {};
  cards::CardFile file;
  std::string error;
  if (!cards::loadCardFile(path, file, &error)) {
    answer(t, false, "import refused: " + error);
    return {};
  }
  const cards::CardRecord card = cardFromFile(t, deck, file);
  const std::string at = std::to_string(insertCard(t, deck, -1, card));
  if (!file.thumbnail.empty() && showStore) showStore->writeSidecar(t);
  if (t.findProp(cardsImportedPath())) t.setText(cardsImportedPath(), at);
  answer(t, true, "imported " + cards::quotedName(card.name) + " into " + cards::deckLabel(deck) + " at " + at);
  return at;
}

cards::Json Cards::findShow(const std::string& name, std::string* reason, std::string* slugOut) const {
  const auto refuse = [reason](const char* why) {
    if (reason) *reason = why;
    return cards::Json();
  };
  if (!showStore) return refuse("no show store");
  if (name.empty() || name.front() == '.' || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return refuse("not a show name");
  std::string slug = showStore->resolveShow(name);
  if (slug.empty() && isSafeSlug(name) && files::exists(showStore->filePath(name))) slug = name;
  if (slug.empty() || !isSafeSlug(slug)) return refuse("no such show");
  const std::optional<std::string> text = files::readWhole(showStore->filePath(slug));
  if (!text) return refuse("no such show");
  cards::Json doc = cards::Json::parse(*text, nullptr, false);
  if (!doc.is_object()) return refuse("its file does not parse");
  // A show of an older build reads as the store would open it.
  if (showStore->upgradeHook) showStore->upgradeHook(doc);
  if (slugOut) *slugOut = slug;
  return doc;
}

void Cards::browseShow(StateTree& t, const std::string& show) {
  if (show.empty() || (showStore && (show == showStore->activeSlug || show == showStore->activeName))) {
    const std::vector<cards::BrowseEntry> entries = cards::browseThisShow(t);
    cards::writeBrowseList(t, show, entries);
    answer(t, true, "browsing this show: " + std::to_string(entries.size()) + " cards");
    return;
  }
  std::string reason, slug;
  std::vector<cards::BrowseEntry> entries;
  const cards::Json doc = findShow(show, &reason, &slug);
  if (doc.is_null() || !cards::readShowFile(doc, entries, &reason)) {
    cards::writeBrowseList(t, show, {});
    answer(t, false, "browse: show " + show + ": " + reason);
    return;
  }
  // Only the pictures that exist beside that show get a stamp to be asked for by.
  const std::string pictures = showStore->path + "/" + slug + ".cards/";
  for (cards::BrowseEntry& e : entries)
    e.thumbStamp = files::exists(pictures + thumbnailName(e.deck, e.id))
                       ? static_cast<std::int32_t>(++stampCounter % cards::kCardIdMax)
                       : 0;
  cards::writeBrowseList(t, show, entries);
  answer(t, true, "browsing show " + show + ": " + std::to_string(entries.size()) + " cards");
}

bool Cards::refuseOtherShow(StateTree& t, const std::string& show, const char* verb) {
  if (show.empty() || (showStore && (show == showStore->activeName || show == showStore->activeSlug))) return false;
  answer(t, false,
         std::string("cannot ") + verb + " in show " + show + " \u2014 only the active show's cards can be changed");
  return true;
}

void Cards::renameCard(StateTree& t, int deck, int pos, const std::string& name) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return;
  if (name.empty()) {
    answer(t, false, "a card needs a name");
    return;
  }
  std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  list[static_cast<std::size_t>(pos)].name = name;
  cards::writeCards(t, deck, list);
  syncCardSelection(t, deck);
  answer(t, true,
         "renamed card " + std::to_string(pos) + " of " + cards::deckLabel(deck) + " to " + cards::quotedName(name));
}

void Cards::removeCard(StateTree& t, int deck, int pos) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return;
  const cards::CardRecord card = cards::readCard(t, deck)[static_cast<std::size_t>(pos)];
  const bool wasOnAir = cards::onAirId(t, deck) == card.id;
  if (cards::previewId(t, deck) == card.id) resetDeckTake(t, deck);
  std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  if (wasOnAir)
    if (const Path& p = schema::cardsKeyPath(deck, Seg(keys::intern("onAirId"))); t.findProp(p)) t.setFloat(p, -1.f);
  list.erase(list.begin() + pos);
  const bool hadPicture = thumbs->files.erase(thumbnailName(deck, card.id)) > 0;
  cards::writeCards(t, deck, list);
  syncCardSelection(t, deck);
  if (hadPicture && showStore) showStore->writeSidecar(t);
  answer(t, true,
         "removed " + cards::quotedName(card.name) + " from " + cards::deckLabel(deck) +
             (wasOnAir ? " (it was on air; the deck plays on)" : ""));
}

void Cards::moveCard(StateTree& t, int deck, int pos, int toPos) {
  if (!requireDeck(t, deck) || !checkCardPosition(t, deck, pos)) return;
  std::vector<cards::CardRecord> list = cards::readCard(t, deck);
  const int to = std::clamp(toPos, 0, static_cast<int>(list.size()) - 1);
  if (to != pos) {
    cards::CardRecord card = std::move(list[static_cast<std::size_t>(pos)]);
    list.erase(list.begin() + pos);
    list.insert(list.begin() + to, std::move(card));
    cards::writeCards(t, deck, list);
  }
  syncCardSelection(t, deck);
  answer(t, true,
         "moved card " + std::to_string(pos) + " of " + cards::deckLabel(deck) + " to " + std::to_string(to));
}

void declareCardsService(StateTree& tree) {
  CommandSet<Cards, ServiceCtx> declared(cardsCommandsPath(), &Cards::describe);
  declared.declare(tree);
  std::vector<std::unique_ptr<CommandSet<Cards, ServiceCtx>>> pads;
  Cards::buildPads(pads);
  Cards::buildGridPads(pads);
  for (const auto& set : pads) set->declare(tree);
  for (int d = -1; d < Cards::kDecks; ++d) Cards::declareGridPads(tree, d);
  for (int d = 0; d < Cards::kDecks; ++d)
    schema::declareValue(tree, paths::parse("debug/cards/takeTick/" + std::to_string(d)), PropType::Float, 0.f,
                         schema::kReadoutFlags);
  schema::declareValue(tree, cards::thumbRendersPath(), PropType::Int, 0.f, 0.f, 1e9f, schema::kReadoutFlags);
  schema::declareText(tree, cardsImportedPath(), "", schema::kReadoutFlags);
  cards::declareBrowse(tree);
  schema::declareText(tree, cardsResultPath(), "", schema::kReadoutFlags);
  schema::declareValue(tree, cardsResultOkPath(), PropType::Bool, 0.f, schema::kReadoutFlags);
}

void makeCardsService(std::unique_ptr<Service>& out, const ServiceWiring& wiring) {
  out = std::make_unique<Cards>(wiring);
}

void installCardsService(std::vector<ServiceSpec>& specs) {
  for (ServiceSpec& s : specs)
    if (s.name == "cards") {
      s.factory = &makeCardsService;
      s.declare = &declareCardsService;
    }
}

}  // namespace ovrak
