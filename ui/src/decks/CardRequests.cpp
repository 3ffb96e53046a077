#include "ovrak/ui/CardRequests.h"

#include <utility>

namespace ovrak::ui {
namespace {

struct CrKeys {
  KeyId deck = keys::intern("cardDeck"), pos = keys::intern("cardPos"), name = keys::intern("cardName");
  KeyId inShow = keys::intern("cardInShow"), show = keys::intern("cardShow"), path = keys::intern("cardPath");
  KeyId fromShow = keys::intern("cardFromShow"), fromDeck = keys::intern("cardFromDeck");
  KeyId fromPos = keys::intern("cardFromPos"), toDeck = keys::intern("cardToDeck"), toPos = keys::intern("cardToPos");
  KeyId column = keys::intern("cardColumn"), cells = keys::intern("cardCells"), row = keys::intern("cardRow");
  KeyId toRow = keys::intern("cardToRow"), toColumn = keys::intern("cardToColumn"), asCopy = keys::intern("cardAsCopy");
  KeyId transition = keys::intern("cardTransition"), fadeSec = keys::intern("cardFadeSec"), mode = keys::intern("cardMode");
};

const CrKeys& crKeys() {
  static const CrKeys k;
  return k;
}

// Each command's key, interned on first use.
KeyId crCommand(const char* name) { return keys::intern(name); }

void crFire(UiTree& tree, KeyId command, std::vector<CommandArg> args) {
  cardsCommandRef(tree).fireArgs(command, std::move(args));
}

CommandArg crNum(KeyId key, int v) { return CommandArg(key, float(v)); }
CommandArg crText(KeyId key, std::string text) { return CommandArg(key, std::move(text)); }

}  // namespace

CommandRef cardsCommandRef(UiTree& tree) {
  static const Path set = paths::parse("cards/commands");
  return CommandRef(tree, set);
}

#define OVRAK_CARD_COMMAND(name)                 \
  static const KeyId command = crCommand(name); \
  const CrKeys& k = crKeys()

void fireCardAdd(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardAdd");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position), crText(k.name, {}), crText(k.inShow, {})});
}
void fireCardBrowse(UiTree& tree, std::string show) {
  OVRAK_CARD_COMMAND("cardBrowse");
  crFire(tree, command, {crText(k.show, std::move(show))});
}
void fireCardClearThumb(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardClearThumb");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position)});
}
void fireCardClip(UiTree& tree, std::string show, int deck, int position) {
  OVRAK_CARD_COMMAND("cardClip");
  crFire(tree, command, {crText(k.fromShow, std::move(show)), crNum(k.fromDeck, deck), crNum(k.fromPos, position)});
}
void fireCardCopy(UiTree& tree, std::string show, int deck, int position, int toDeck, int toPosition) {
  OVRAK_CARD_COMMAND("cardCopy");
  crFire(tree, command,
         {crText(k.fromShow, std::move(show)), crNum(k.fromDeck, deck), crNum(k.fromPos, position),
          crNum(k.toDeck, toDeck), crNum(k.toPos, toPosition)});
}
void fireCardDuplicate(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardDuplicate");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position)});
}
void fireCardExport(UiTree& tree, int deck, int position, std::string path) {
  OVRAK_CARD_COMMAND("cardExport");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position), crText(k.path, std::move(path))});
}
void fireCardImport(UiTree& tree, int deck, std::string path) {
  OVRAK_CARD_COMMAND("cardImport");
  crFire(tree, command, {crNum(k.deck, deck), crText(k.path, std::move(path))});
}
void fireCardMove(UiTree& tree, int deck, int position, int toPosition) {
  OVRAK_CARD_COMMAND("cardMove");
  crFire(tree, command,
         {crNum(k.deck, deck), crNum(k.pos, position), crNum(k.toPos, toPosition), crText(k.inShow, {})});
}
void fireCardPaste(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardPaste");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position)});
}
void fireCardPasteNew(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardPasteNew");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position)});
}
void fireCardPinThumb(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardPinThumb");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position)});
}
void fireCardRemove(UiTree& tree, int deck, int position) {
  OVRAK_CARD_COMMAND("cardRemove");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position), crText(k.inShow, {})});
}
void fireCardRename(UiTree& tree, int deck, int position, std::string name) {
  OVRAK_CARD_COMMAND("cardRename");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.pos, position), crText(k.name, std::move(name))});
}
void fireCardReplace(UiTree& tree, std::string show, int deck, int position, int toDeck, int toPosition) {
  OVRAK_CARD_COMMAND("cardReplace");
  crFire(tree, command,
         {crText(k.fromShow, std::move(show)), crNum(k.fromDeck, deck), crNum(k.fromPos, position),
          crNum(k.toDeck, toDeck), crNum(k.toPos, toPosition)});
}
void fireCardTrigger(UiTree& tree, int deck, int column) {
  OVRAK_CARD_COMMAND("cardTrigger");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.column, column)});
}
void fireCellCopy(UiTree& tree, int deck, std::string cells) {
  OVRAK_CARD_COMMAND("cellCopy");
  crFire(tree, command, {crNum(k.deck, deck), crText(k.cells, std::move(cells))});
}
void fireCellDelete(UiTree& tree, int deck, std::string cells) {
  OVRAK_CARD_COMMAND("cellDelete");
  crFire(tree, command, {crNum(k.deck, deck), crText(k.cells, std::move(cells))});
}
void fireCellLoad(UiTree& tree, int deck, int row, int column, std::string path) {
  OVRAK_CARD_COMMAND("cellLoad");
  crFire(tree, command,
         {crNum(k.deck, deck), crNum(k.row, row), crNum(k.column, column), crText(k.path, std::move(path))});
}
void fireCellMove(UiTree& tree, int deck, std::string cells, int toDeck, int toRow, int toColumn, bool asCopy) {
  OVRAK_CARD_COMMAND("cellMove");
  crFire(tree, command,
         {crNum(k.deck, deck), crText(k.cells, std::move(cells)), crNum(k.toDeck, toDeck), crNum(k.toRow, toRow),
          crNum(k.toColumn, toColumn), crNum(k.asCopy, asCopy ? 1 : 0)});
}
void fireCellPaste(UiTree& tree, int deck, int row, int column) {
  OVRAK_CARD_COMMAND("cellPaste");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.row, row), crNum(k.column, column)});
}
void fireCellPreview(UiTree& tree, int deck, int row, int column) {
  OVRAK_CARD_COMMAND("cellPreview");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.row, row), crNum(k.column, column)});
}
void fireCellTransition(UiTree& tree, int deck, int row, int column, int transition, float fadeSeconds) {
  OVRAK_CARD_COMMAND("cellTransition");
  crFire(tree, command,
         {crNum(k.deck, deck), crNum(k.row, row), crNum(k.column, column), crNum(k.transition, transition),
          CommandArg(k.fadeSec, fadeSeconds)});
}
void fireCellTrigger(UiTree& tree, int deck, int row, int column) {
  OVRAK_CARD_COMMAND("cellTrigger");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.row, row), crNum(k.column, column)});
}
void fireDeckMode(UiTree& tree, int deck, int mode) {
  OVRAK_CARD_COMMAND("deckMode");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.mode, mode)});
}
void fireRowClear(UiTree& tree, int deck, int row) {
  OVRAK_CARD_COMMAND("rowClear");
  crFire(tree, command, {crNum(k.deck, deck), crNum(k.row, row)});
}

#undef OVRAK_CARD_COMMAND

}  // namespace ovrak::ui
