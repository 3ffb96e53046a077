// Every request of the card and cell family leaves exactly one outbox record:
// the fire of its command with all of its arguments, in order, numbers as
// floats and inapplicable texts empty.
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/CardRequests.h"

namespace ovrak::ui {
namespace {

struct CrCase {
  const char* command;
  std::function<void(UiTree&)> fire;
  std::vector<std::pair<const char*, std::string>> args;  // key, text or %g of the number
};

std::string crValue(const UiArgEdit& a) {
  if (a.isText) return "'" + a.text + "'";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(a.value));
  return buf;
}

TEST(CardRequests, EachRequestWritesAllItsArgumentsAndFiresInOneRecord) {
  const std::vector<CrCase> cases = {
      {"cardAdd", [](UiTree& t) { fireCardAdd(t, 2, -1); },
       {{"cardDeck", "2"}, {"cardPos", "-1"}, {"cardName", "''"}, {"cardInShow", "''"}}},
      {"cardBrowse", [](UiTree& t) { fireCardBrowse(t, "Night"); }, {{"cardShow", "'Night'"}}},
      {"cardClearThumb", [](UiTree& t) { fireCardClearThumb(t, 1, 4); }, {{"cardDeck", "1"}, {"cardPos", "4"}}},
      {"cardClip", [](UiTree& t) { fireCardClip(t, "", 3, 0); },
       {{"cardFromShow", "''"}, {"cardFromDeck", "3"}, {"cardFromPos", "0"}}},
      {"cardCopy", [](UiTree& t) { fireCardCopy(t, "Other", 0, 5, 7, -1); },
       {{"cardFromShow", "'Other'"}, {"cardFromDeck", "0"}, {"cardFromPos", "5"}, {"cardToDeck", "7"}, {"cardToPos", "-1"}}},
      {"cardDuplicate", [](UiTree& t) { fireCardDuplicate(t, 0, 2); }, {{"cardDeck", "0"}, {"cardPos", "2"}}},
      {"cardExport", [](UiTree& t) { fireCardExport(t, 0, 1, "/tmp/a b.ovcard"); },
       {{"cardDeck", "0"}, {"cardPos", "1"}, {"cardPath", "'/tmp/a b.ovcard'"}}},
      {"cardImport", [](UiTree& t) { fireCardImport(t, 6, "/x.ovcard"); }, {{"cardDeck", "6"}, {"cardPath", "'/x.ovcard'"}}},
      {"cardMove", [](UiTree& t) { fireCardMove(t, 0, 3, -1); },
       {{"cardDeck", "0"}, {"cardPos", "3"}, {"cardToPos", "-1"}, {"cardInShow", "''"}}},
      {"cardPaste", [](UiTree& t) { fireCardPaste(t, 0, 9); }, {{"cardDeck", "0"}, {"cardPos", "9"}}},
      {"cardPasteNew", [](UiTree& t) { fireCardPasteNew(t, 0, -1); }, {{"cardDeck", "0"}, {"cardPos", "-1"}}},
      {"cardPinThumb", [](UiTree& t) { fireCardPinThumb(t, 4, 0); }, {{"cardDeck", "4"}, {"cardPos", "0"}}},
      {"cardRemove", [](UiTree& t) { fireCardRemove(t, 0, 1); },
       {{"cardDeck", "0"}, {"cardPos", "1"}, {"cardInShow", "''"}}},
      {"cardRename", [](UiTree& t) { fireCardRename(t, 0, 1, "Drop"); },
       {{"cardDeck", "0"}, {"cardPos", "1"}, {"cardName", "'Drop'"}}},
      {"cardReplace", [](UiTree& t) { fireCardReplace(t, "", 1, 2, 3, 4); },
       {{"cardFromShow", "''"}, {"cardFromDeck", "1"}, {"cardFromPos", "2"}, {"cardToDeck", "3"}, {"cardToPos", "4"}}},
      {"cardTrigger", [](UiTree& t) { fireCardTrigger(t, 2, 17); }, {{"cardDeck", "2"}, {"cardColumn", "17"}}},
      {"cellCopy", [](UiTree& t) { fireCellCopy(t, 1, "0:3,2:3"); }, {{"cardDeck", "1"}, {"cardCells", "'0:3,2:3'"}}},
      {"cellDelete", [](UiTree& t) { fireCellDelete(t, 1, "4:0"); }, {{"cardDeck", "1"}, {"cardCells", "'4:0'"}}},
      {"cellLoad", [](UiTree& t) { fireCellLoad(t, 0, 3, 12, "ovrak:plasma"); },
       {{"cardDeck", "0"}, {"cardRow", "3"}, {"cardColumn", "12"}, {"cardPath", "'ovrak:plasma'"}}},
      {"cellMove", [](UiTree& t) { fireCellMove(t, 0, "1:2", 5, 6, -1, true); },
       {{"cardDeck", "0"}, {"cardCells", "'1:2'"}, {"cardToDeck", "5"}, {"cardToRow", "6"}, {"cardToColumn", "-1"},
        {"cardAsCopy", "1"}}},
      {"cellMove", [](UiTree& t) { fireCellMove(t, 0, "1:2", 0, 0, 8, false); },
       {{"cardDeck", "0"}, {"cardCells", "'1:2'"}, {"cardToDeck", "0"}, {"cardToRow", "0"}, {"cardToColumn", "8"},
        {"cardAsCopy", "0"}}},
      {"cellPaste", [](UiTree& t) { fireCellPaste(t, 0, 2, -1); }, {{"cardDeck", "0"}, {"cardRow", "2"}, {"cardColumn", "-1"}}},
      {"cellPreview", [](UiTree& t) { fireCellPreview(t, 3, 0, -1); }, {{"cardDeck", "3"}, {"cardRow", "0"}, {"cardColumn", "-1"}}},
      {"cellTransition", [](UiTree& t) { fireCellTransition(t, 0, 1, 2, 2, 0.25f); },
       {{"cardDeck", "0"}, {"cardRow", "1"}, {"cardColumn", "2"}, {"cardTransition", "2"}, {"cardFadeSec", "0.25"}}},
      {"cellTrigger", [](UiTree& t) { fireCellTrigger(t, 0, 5, 6); }, {{"cardDeck", "0"}, {"cardRow", "5"}, {"cardColumn", "6"}}},
      {"deckMode", [](UiTree& t) { fireDeckMode(t, 7, 2); }, {{"cardDeck", "7"}, {"cardMode", "2"}}},
      {"rowClear", [](UiTree& t) { fireRowClear(t, 0, 15); }, {{"cardDeck", "0"}, {"cardRow", "15"}}},
  };
  for (const CrCase& c : cases) {
    StateTree tree;
    UiOutbox outbox;
    UiTree ui(tree, outbox);
    tree.ensureProp(paths::parse(std::string("cards/commands/") + c.command), PropType::Trigger);
    // A rename fired before leaves no name behind: every text is written again.
    tree.ensureProp(paths::parse("cards/commands/cardName"), PropType::Text).sval = "Old";
    c.fire(ui);
    ASSERT_EQ(outbox.entries().size(), 1u) << c.command;
    const UiEdit* e = std::get_if<UiEdit>(&outbox.entries()[0]);
    ASSERT_TRUE(e) << c.command;
    EXPECT_EQ(e->kind, UiEditKind::fire);
    EXPECT_EQ(paths::toText(e->path), std::string("cards/commands/") + c.command);
    ASSERT_EQ(e->args.size(), c.args.size()) << c.command;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      EXPECT_EQ(paths::toText(e->args[i].path), std::string("cards/commands/") + c.args[i].first) << c.command;
      EXPECT_EQ(crValue(e->args[i]), c.args[i].second) << c.command << " " << c.args[i].first;
    }
  }
}

TEST(CardRequests, NothingIsRecordedWhileTheServiceHasNoSuchCommand) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  fireCardAdd(ui, 0, -1);
  EXPECT_TRUE(outbox.empty());
}

}  // namespace
}  // namespace ovrak::ui
