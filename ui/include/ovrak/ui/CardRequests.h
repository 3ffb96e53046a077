#pragma once
// Requests to the Cards service: each writes all of its command's arguments
// under "cards/commands" and fires the command in one edit. Numbers travel as
// floats; a text that does not apply is sent empty. Main thread.
#include <string>
#include <string_view>

#include "ovrak/UiTree.h"

namespace ovrak::ui {

CommandRef cardsCommandRef(UiTree& tree);

void fireCardAdd(UiTree& tree, int deck, int position);
void fireCardBrowse(UiTree& tree, std::string show);
void fireCardClearThumb(UiTree& tree, int deck, int position);
void fireCardClip(UiTree& tree, std::string show, int deck, int position);
void fireCardCopy(UiTree& tree, std::string show, int deck, int position, int toDeck, int toPosition);
void fireCardDuplicate(UiTree& tree, int deck, int position);
void fireCardExport(UiTree& tree, int deck, int position, std::string path);
void fireCardImport(UiTree& tree, int deck, std::string path);
void fireCardMove(UiTree& tree, int deck, int position, int toPosition);
void fireCardPaste(UiTree& tree, int deck, int position);
void fireCardPasteNew(UiTree& tree, int deck, int position);
void fireCardPinThumb(UiTree& tree, int deck, int position);
void fireCardRemove(UiTree& tree, int deck, int position);
void fireCardRename(UiTree& tree, int deck, int position, std::string name);
void fireCardReplace(UiTree& tree, std::string show, int deck, int position, int toDeck, int toPosition);
void fireCardTrigger(UiTree& tree, int deck, int column);
void fireCellCopy(UiTree& tree, int deck, std::string cells);
void fireCellDelete(UiTree& tree, int deck, std::string cells);
void fireCellLoad(UiTree& tree, int deck, int row, int column, std::string path);
void fireCellMove(UiTree& tree, int deck, std::string cells, int toDeck, int toRow, int toColumn, bool asCopy);
void fireCellPaste(UiTree& tree, int deck, int row, int column);
void fireCellPreview(UiTree& tree, int deck, int row, int column);
void fireCellTransition(UiTree& tree, int deck, int row, int column, int transition, float fadeSeconds);
void fireCellTrigger(UiTree& tree, int deck, int row, int column);
void fireDeckMode(UiTree& tree, int deck, int mode);
void fireRowClear(UiTree& tree, int deck, int row);

}  // namespace ovrak::ui
