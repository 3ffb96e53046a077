#pragma once
// The card strip of a Layers or Routing deck window, the Take panel at its
// head and the take status line under it: state readers, the drag payload,
// the tile drawing and the small bindable pieces the panel is built from.
// Main thread, inside an interface frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
class UiTree;
}  // namespace ovrak

namespace ovrak::ui {

struct PanelCtx;
class PanelShell;

// One card as the strip shows it.
struct CardStripEntry {
  std::int32_t id = 0;
  std::string name;
  bool onAir = false;
  bool previewing = false;
  std::int32_t thumbStamp = 0;
  bool pinned = false;  // thumbnail frozen
};

// The deck's cards in list order; empty for a deck above 7 or without a list.
std::vector<CardStripEntry> cardStripState(const StateTree& tree, int deck);
// The same into `out`, reusing its entries (per-frame reads).
void readCardStrip(const StateTree& tree, int deck, std::vector<CardStripEntry>& out);
int cardSelectOf(const StateTree& tree, int deck);
bool isTakeInFlight(const StateTree& tree, int deck);
float cardFadeMix(const StateTree& tree, int deck);
std::string_view previewedCardName(const std::vector<CardStripEntry>& entries);
bool cardStripOnTop(const StateTree& tree, int deck);
// "shows/active": the show whose picture files the strip and the grid show; empty when missing.
std::string_view activeShowName(const StateTree& tree);
// "Deck 3", or "Deck 3 · Name" when the deck's name says something else.
std::string deckMenuLabel(const StateTree& tree, int deck);
// The same appended to `out`: allocates nothing once `out` has room.
void appendDeckMenuLabel(std::string& out, const StateTree& tree, int deck);
// compositor/decks/<d>/cards/commands/take
const Path& deckTakePath(int deck);

// "OVRAK_CARD": a card dragged between tiles (and from the card browser).
struct CardDragPayload {
  char show[256];  // empty: the active show
  char name[128];
  std::int32_t deck;
  std::int32_t position;
};
static_assert(sizeof(CardDragPayload) == 392);
inline constexpr const char* kCardPayloadType = "OVRAK_CARD";

// A card payload from raw drop data that a strip of `deck` takes: null unless
// the size is exact, the texts terminated, the show empty and the deck equal.
const CardDragPayload* acceptCardPayload(const void* data, int size, int deck);
// The last drawn item takes cards of this deck; position -1 means the end.
void cardDropTarget(UiTree& tree, int deck, int position, int count);

// `texture` (0 none) holds its rows bottom-up, as the picture cache loads them.
void drawCardTile(float x, float y, float side, int number, std::string_view name, bool onAir, bool selected,
                  bool hovered, std::uint32_t texture, bool pinned);

void cardTabsMenu(UiTree& tree, int deck);
void cardThumbnailItems(UiTree& tree, int deck, int position, const CardStripEntry& entry);
// The card clipboard items inside a card's menu; `show` empty is the active show.
void cardClipboardMenu(UiTree& tree, std::string_view show, int deck, int position, bool onAir, bool editable);

// "deckCards<d>", the stem of the deck's file-picker keys.
std::string cardPickerKey(int deck);
class FilePicker;
// Ask the picker (when there is one) for the deck's export or import file.
void requestCardExport(FilePicker* picker, int deck, std::string_view cardName);
void requestCardImport(FilePicker* picker, int deck);
// The export dialog's default file name: the card's name with "/", ":" and "\" as "-", or "card".
std::string cardExportFileName(std::string_view cardName);

// The Take button as the deck's state asks for it.
struct TakeButtonLook {
  const char* label = "Take##take";
  const char* tooltip = "";
  bool disabled = false;
  bool accent = false;  // a Take in flight: the button cancels it
};
TakeButtonLook takeButtonLook(const StateTree& tree, int deck);

// The bar under the strip naming the card previewed or being taken, `width` wide.
void takeStatusLine(UiTree& tree, int deck, std::string_view previewedName, float width);
// A bindable button showing an int position (the handle for learning and binding).
void positionPad(PanelCtx& ctx, const Path& p, const char* name, const char* id, float width, const char* tooltip);
// A bindable option combo; true when an option was chosen this frame.
bool paramCombo(PanelCtx& ctx, const Path& p, const char* label, const char* const* options, int count, float width);
// The "?" button of a help article; true when clicked.
bool helpDoor(PanelShell* shell, std::string_view topic, std::string_view idSuffix);
std::string helpDoorTooltip(PanelShell* shell, std::string_view topic);

}  // namespace ovrak::ui
