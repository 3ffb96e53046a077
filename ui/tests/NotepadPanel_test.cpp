// The Notepad window in headless shell frames: stable tab ids across
// removals, the close of a blank note without a question, tab titles cut on
// whole characters, and the note text accessor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawnText.h"
#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "ovrak/ui/Notepad.h"
#include "shell/ShellImpl.h"
#include "widgets/NotepadPanel.h"

namespace ovrak::ui {
namespace {

std::string npRepeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(NotepadTitles, FirstLineTrimmedAndCutOnAWholeCharacter) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const std::string e = "\xC3\xA9";         // two bytes
  const struct {
    std::string text, title;
  } cases[] = {
      {"  Set list \t\nsecond line", "Set list"},
      {" \n\t\r\v\f", "Note"},
      {"", "Note"},
      {"\nafter an empty first line", "Note"},
      {npRepeat(euro, 90), npRepeat(euro, 85)},          // byte 256 falls inside the 86th sign
      {"a" + npRepeat(e, 130), "a" + npRepeat(e, 127)},  // 255 bytes end on a whole letter
      {npRepeat("x", 300), npRepeat("x", 256)},
  };
  for (const auto& c : cases) EXPECT_EQ(noteTabTitle(c.text), c.title) << c.text.substr(0, 20);
  EXPECT_EQ(escapeIdHashes("##a###"), "#\xE2\x80\x89#a#\xE2\x80\x89#\xE2\x80\x89#");
}

TEST(NotepadTitles, NoteTextReadsTheNoteOrAnEmptyText) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  declareNotepad(tree);
  writeNotes(tree, {"first", "second"});
  EXPECT_EQ(noteText(ui, 1), "second");
  for (int missing : {-1, 2, 99}) EXPECT_EQ(noteText(ui, missing), "") << missing;
  EXPECT_EQ(&noteText(ui, -1), &noteText(ui, 5)) << "one shared empty text";
}

struct NotepadWindowFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;
  NotepadPanel* panel = nullptr;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    declareNotepad(h->tree);
    writeNotes(h->tree, {"one", "two", "three"});
    h->frame();  // the shell knows its workspace from the first frame on
    h->store.setWindowOpen("notepad", true);
    h->frames(3);
    panel = &h->shell.impl().notepad;
    h->takeOutbox();
  }
  // The service's answer to a removal: the notes without that one (one empty note for the last).
  void serviceRemoves(int index) {
    std::vector<std::string> notes = readNotes(h->tree);
    notes.erase(notes.begin() + index);
    if (notes.empty()) notes.emplace_back();
    writeNotes(h->tree, notes);
    setSelectedNote(h->tree, std::min(index, int(notes.size()) - 1));
    h->frames(2);
  }
  // Selects the note, then clicks its tab's close button (right of its title).
  std::vector<UiOutbox::Entry> closeTab(int index, const std::string& title) {
    setSelectedNote(h->tree, index);
    h->frames(3);
    const test::DrawnLine* tab = test::findDrawn(test::drawnLines(), title);
    EXPECT_NE(tab, nullptr) << title;
    if (!tab) return {};
    h->takeOutbox();
    const ImGuiStyle& style = ImGui::GetStyle();
    h->click(tab->x1 + style.ItemInnerSpacing.x + ImGui::GetFontSize() * 0.5f, tab->cy());
    return h->takeOutbox();
  }
};

TEST_F(NotepadWindowFixture, RemovingAMiddleNoteKeepsTheOtherTabsIds) {
  ASSERT_EQ(panel->ids.size(), 3u);
  const std::vector<std::int64_t> before = panel->ids;
  const std::int64_t next = panel->nextId;
  UiTree ui(h->tree, h->outbox);
  panel->removeNote(ui, 1, 3);
  serviceRemoves(1);
  EXPECT_EQ(panel->ids, (std::vector<std::int64_t>{before[0], before[2]}));
  EXPECT_EQ(panel->nextId, next) << "no new id";
  // The only note left replaced by an empty one gets a new tab.
  writeNotes(h->tree, {"last"});
  h->frames(2);
  const std::int64_t only = panel->ids.at(0);
  panel->removeNote(ui, 0, 1);
  serviceRemoves(0);
  ASSERT_EQ(panel->ids.size(), 1u);
  EXPECT_NE(panel->ids[0], only);
}

TEST_F(NotepadWindowFixture, ABlankNoteClosesAtOnceAndAWrittenOneAsksFirst) {
  const struct {
    const char* text;
    bool asks;
  } cases[] = {{" \n\t \r\n ", false}, {"\n x", true}};
  for (const auto& c : cases) {
    writeNotes(h->tree, {"one", c.text, "three"});
    h->frames(2);
    const std::vector<test::OutboxFire> fires = test::outboxFires(closeTab(1, "Note"));
    const bool asked = test::findDrawn(test::drawnLines(), "Its text is gone for good \xE2\x80\x94 there is no undo.");
    EXPECT_EQ(asked, c.asks) << "\"" << c.text << "\"";
    EXPECT_EQ(fires.size(), c.asks ? 0u : 1u) << "\"" << c.text << "\"";
    if (!fires.empty()) {
      EXPECT_EQ(fires[0].path, "notepad/commands/noteRemove");
      EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"notepad/commands/noteIndex", "1"}}));
    }
    if (asked) h->click(test::findDrawn(test::drawnLines(), "Cancel")->cx(), test::findDrawn(test::drawnLines(), "Cancel")->cy());
  }
}

// The delete question answers Escape and Cancel with nothing fired, and
// Delete with the removal of the note it asked about.
TEST_F(NotepadWindowFixture, TheDeleteQuestionCancelsOnEscapeAndDeletesOnDelete) {
  enum Answer { escape, cancel, remove };
  for (Answer a : {escape, cancel, remove}) {
    SCOPED_TRACE(int(a));
    writeNotes(h->tree, {"one", "two", "three"});
    h->frames(2);
    EXPECT_TRUE(test::outboxFires(closeTab(1, "two")).empty());
    ASSERT_TRUE(panel->confirm.isOpen);
    EXPECT_EQ(panel->confirm.target, 1);
    if (a == escape) {
      ImGuiIO& io = ImGui::GetIO();
      io.KeysDown[GLFW_KEY_ESCAPE] = true;
      h->frame();
      io.KeysDown[GLFW_KEY_ESCAPE] = false;
      h->frame();
    } else {
      h->click(a == cancel ? "Delete this note?/cancel" : "Delete this note?/ok");
    }
    EXPECT_FALSE(panel->confirm.isOpen);
    EXPECT_EQ(panel->confirm.target, -1);
    const std::vector<test::OutboxFire> fires = test::outboxFires(h->takeOutbox());
    ASSERT_EQ(fires.size(), a == remove ? 1u : 0u);
    if (a == remove) {
      EXPECT_EQ(fires[0].path, "notepad/commands/noteRemove");
      EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"notepad/commands/noteIndex", "1"}}));
    }
  }
}

TEST_F(NotepadWindowFixture, ALongTitleIsFittedToItsTabWithAnEllipsis) {
  const std::string zhe = "\xD0\xB6";  // two bytes
  writeNotes(h->tree, {"a" + npRepeat(zhe, 200), "two"});
  h->frames(2);
  const std::vector<test::DrawnLine> lines = test::drawnLines();
  const test::DrawnLine* title = nullptr;
  for (const test::DrawnLine& l : lines)  // the tab's, above the editor's first line
    if (l.text.starts_with("a" + zhe + zhe) && (!title || l.y0 < title->y0)) title = &l;
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->text.ends_with("\xE2\x80\xA6")) << title->text;
  EXPECT_LE(title->x1 - title->x0, 160.f + 1.f);
}

}  // namespace
}  // namespace ovrak::ui
