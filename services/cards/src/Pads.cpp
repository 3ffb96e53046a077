// The pads: small command sets without arguments that control surfaces fire,
// for each deck and for whichever deck is active.
#include <memory>
#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SelectionNav.h"

namespace ovrak {

namespace {

constexpr int kPadCardCount = 32;
constexpr int kPadActive = -1;

using PadSet = CommandSet<Cards, ServiceCtx>;

Path padNode(int deck, std::initializer_list<Seg> keysBelow) {
  Path p = deck == kPadActive ? Path{keys::compositor(), keys::active()} : schema::deckPath(deck);
  for (Seg k : keysBelow) p.push_back(k);
  return p;
}

Seg padIndex(int i) { return Seg(keys::intern(std::to_string(i))); }

}  // namespace

int Cards::activeDeck(const StateTree& t) {
  const int d = deck::activeDeckValue(t, binds_);
  return d >= 0 && schema::isDeckLive(t, d) && schema::deckHasLayers(t, d) ? d : -1;
}

void Cards::buildPads(std::vector<std::unique_ptr<PadSet>>& out) {
  // `deck` kPadActive resolves to the active deck when pressed.
  const auto pad = [&out](Path node, int deck, std::initializer_list<const char*> names, auto action) {
    out.push_back(std::make_unique<PadSet>(std::move(node), [&](PadSet& set) {
      int kind = 0;
      for (const char* name : names)
        set.add(name, [deck, kind = kind++, action](Cards& c, ServiceCtx& ctx) {
          if (!ctx.tree) return;
          const int d = deck == kPadActive ? c.activeDeck(*ctx.tree) : deck;
          if (d < 0) {
            answer(*ctx.tree, false, "no active deck");
            return;
          }
          action(c, ctx, d, kind);
        });
    }));
  };
  const Seg cards = keys::cards(), commands = keys::commands(), pads = keys::pads(), pilot = keys::autopilot();
  for (int d = 0; d <= kDecks; ++d) {
    const int deck = d == kDecks ? kPadActive : d;
    pad(padNode(deck, {cards, commands}), deck, {"take"}, [](Cards& c, ServiceCtx& ctx, int at, int) { c.take(ctx, at); });
  }
  for (int d = 0; d <= kDecks; ++d) {
    const int deck = d == kDecks ? kPadActive : d;
    for (int p = 0; p < kPadCardCount; ++p)
      pad(padNode(deck, {cards, pads, padIndex(p)}), deck, {"select"},
          [p](Cards& c, ServiceCtx& ctx, int at, int) { c.pressCardPad(ctx, at, p); });
  }
  for (int d = 0; d <= kDecks; ++d) {
    const int deck = d == kDecks ? kPadActive : d;
    pad(padNode(deck, {pilot}), deck, {"next", "skip", "hold"},
        [](Cards& c, ServiceCtx& ctx, int at, int kind) { c.autopilotStep(*ctx.tree, at, kind); });
  }
  const Seg rows{keys::intern("rows")};
  for (int d = 0; d < kDecks; ++d)
    for (int r = 0; r < kRows; ++r)
      pad(padNode(d, {cards, rows, padIndex(r), pilot}), d, {"next", "skip", "hold"},
          [r](Cards& c, ServiceCtx& ctx, int at, int kind) { c.rowAutopilotStep(*ctx.tree, at, r, kind); });
}

}  // namespace ovrak
