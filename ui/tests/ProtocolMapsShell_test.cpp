// The Protocol Mappings window as the user reaches it: from the shell's View
// menu, over the real protocol pieces, its rows and buttons leaving records
// in the outbox.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "shell/ShellImpl.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"

namespace ovrak::ui {
namespace {

void pmsPut(StateTree& tree, const std::string& path, float v) {
  tree.ensureProp(paths::parse(path), PropType::Float).fval = v;
}
void pmsPutText(StateTree& tree, const std::string& path, const std::string& v) {
  tree.ensureProp(paths::parse(path), PropType::Text).sval = v;
}

TEST(ProtocolMapsShell, TheViewMenuOpensTheMappingsWindowAndARowsRemoveFiresThroughTheOutbox) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureNode(paths::parse("compositor/decks/0"));
  protocols::ProtocolSet::describeTree(h.tree, protocols::registry());
  pmsPut(h.tree, "compositor/decks/0/opacity", 1.f);
  const std::string map = "protocols/midi/maps/m1/";
  pmsPutText(h.tree, map + "name", "");
  pmsPutText(h.tree, map + "target", "compositor/decks/0/opacity");
  for (const char* key : {"mode", "out", "outMin", "invert", "feedbackMode", "endpoint"}) pmsPut(h.tree, map + key, 0.f);
  pmsPut(h.tree, map + "outMax", 1.f);
  pmsPut(h.tree, map + "number", 7.f);
  h.frames(2);
  EXPECT_EQ(h.probes.count("row/m1"), 0u);

  h.click("menu/View");
  ASSERT_GT(h.probes.count("view/protocolMaps"), 0u);
  h.click("view/protocolMaps");
  h.frames(2);
  EXPECT_TRUE(h.store.activeListsWindow("protocolMaps"));
  ASSERT_GT(h.probes.count("row/m1"), 0u) << "the MIDI tab lists the map";

  h.click("row/m1");
  EXPECT_EQ(h.shell.impl().protocolWindows.mappings.selectedMap["midi"], "m1");
  h.takeOutbox();
  h.click("Remove");
  const std::vector<test::OutboxFire> fires = test::outboxFires(h.takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "protocols/midi/commands/mapRemove");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"protocols/midi/commands/mapId", "m1"}}));
}

// "Locate control" as the shell answers it: the closed window showing the
// control opens and comes to the front with that control focused; a target no
// window draws leaves no request behind to steal the focus later.
TEST(ProtocolMapsShell, LocateOpensTheDeckWindowAndFocusesTheControl) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  schema::declareCompositor(h.tree);
  schema::declareUiLayout(h.tree);
  schema::declareDeck(h.tree, 1, 1);
  h.tree.setFloat(schema::deckKeyPath(1, Seg(keys::intern("live"))), 1.f);
  protocols::ProtocolSet::describeTree(h.tree, protocols::registry());
  const std::string map = "protocols/midi/maps/m1/";
  pmsPutText(h.tree, map + "name", "");
  pmsPutText(h.tree, map + "target", paths::toText(schema::slotKeyPath(16, Seg(keys::intern("opacity")))));
  for (const char* key : {"mode", "out", "outMin", "invert", "feedbackMode", "endpoint"}) pmsPut(h.tree, map + key, 0.f);
  pmsPut(h.tree, map + "outMax", 1.f);
  h.frames(2);
  const auto shown = [](const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
  };
  ASSERT_FALSE(shown("###Deck1"));
  h.click("menu/View");
  h.click("view/protocolMaps");
  h.frames(2);
  h.click("row/m1");

  h.click("Locate control");
  h.frames(2);
  EXPECT_TRUE(shown("###Deck1"));
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_NE(g.NavWindow, nullptr);
  EXPECT_NE(std::string(g.NavWindow->RootWindow->Name).find("###Deck1"), std::string::npos)
      << g.NavWindow->RootWindow->Name;
  EXPECT_NE(g.NavId, 0u);
  const ProbeRect f = h.rect("layer/16/opacity");
  EXPECT_TRUE(g.NavWindow->InnerClipRect.Contains(ImRect(f.x, f.y, f.x + f.w, f.y + f.h))) << "the fader is in view";
  ControlCtx& controls = h.shell.impl().controls;
  EXPECT_FALSE(controls.focusRequest) << "taken by the control that answered it";

  // A path that no window draws.
  h.shell.impl().protocolWindows.mappings.revealPath(paths::parse("compositor/decks/1/hidden"));
  ASSERT_TRUE(controls.focusRequest);
  h.frames(12);
  EXPECT_FALSE(controls.focusRequest);
}

}  // namespace
}  // namespace ovrak::ui
