// The Navigation window's record of one frame: selection, workspaces, the
// active deck's cards and grid scroll, and the windows that have something
// to show, by View-menu section.
#include <algorithm>
#include <cstring>

#include "ovrak/StateTree.h"
#include "ovrak/UiTree.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/GridAxes.h"
#include "ovrak/services/SelectionNav.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak::ui {
namespace {

char navLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Byte order after ASCII lower-casing; -1, 0 or 1.
int navCompareFolded(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(navLower(a[i])), y = static_cast<unsigned char>(navLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct NavEntry {
  NavigationWindow window;
  const std::string* group = nullptr;
};

}  // namespace

NavigationFrame UiShell::navigationFrame() const {
  NavigationFrame f;
  if (!facts_.tree) return f;
  const StateTree& tree = facts_.tree->tree();
  f.selection = deck::selectionLabel(facts_.selection);
  if (workspace && workspace->loaded()) {
    f.workspaces.push_back(workspace->name());
    f.activeWorkspace = 0;
  }
  const int deck = facts_.activeDeck;
  f.activeDeck = deck >= 0 ? deck + 1 : 0;
  std::vector<CardStripEntry> strip;
  if (deck >= 0) readCardStrip(tree, deck, strip);
  f.cards.resize(32);
  for (std::size_t i = 0; i < 32; ++i) {
    const bool has = i < strip.size();
    f.cards[i].name = has && !strip[i].name.empty() ? strip[i].name : "Card " + std::to_string(i + 1);
    f.cards[i].onAir = has && strip[i].onAir;
  }
  f.grid = deck >= 0 && schema::deckMode(tree, deck) == 2;
  if (f.grid) {
    const schema::GridAxes axes(tree, deck);
    const schema::GridOffset o = axes.clampOffset(schema::gridOffset(tree, deck));
    f.gridRowOffset = o.rowOffset;
    f.gridColumnOffset = o.columnOffset;
  }
  if (!workspace) return f;
  std::string title;
  for (int s = 0; s < 6; ++s) {
    std::vector<NavEntry> list;
    for (const WorkspaceStore::WindowDef& d : workspace->knownWindows()) {
      if (d.section != s || !registry.titleFor(d.id, tree, title)) continue;
      list.push_back({{d.id, title}, d.group.empty() ? nullptr : &d.group});
    }
    std::sort(list.begin(), list.end(), [](const NavEntry& a, const NavEntry& b) {
      const int c = navCompareFolded(a.window.title, b.window.title);
      return c != 0 ? c < 0 : a.window.id < b.window.id;
    });
    // A group's later windows follow its first one.
    std::vector<NavEntry> gathered;
    gathered.reserve(list.size());
    std::vector<bool> taken(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (taken[i]) continue;
      gathered.push_back(list[i]);
      if (!list[i].group) continue;
      for (std::size_t j = i + 1; j < list.size(); ++j)
        if (!taken[j] && list[j].group && *list[j].group == *list[i].group) {
          gathered.push_back(list[j]);
          taken[j] = true;
        }
    }
    if (gathered.empty()) continue;
    NavigationSection section;
    section.title = WorkspaceStore::sectionName(s);
    for (NavEntry& e : gathered) section.windows.push_back(std::move(e.window));
    f.sections.push_back(std::move(section));
  }
  return f;
}

}  // namespace ovrak::ui
