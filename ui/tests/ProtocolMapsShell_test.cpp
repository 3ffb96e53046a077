// The Protocol Mappings window as the user reaches it: from the shell's View
// menu, over the real protocol pieces, its rows and buttons leaving records
// in the outbox.
#include <gtest/gtest.h>

#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "shell/ShellImpl.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"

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

}  // namespace
}  // namespace ovrak::ui
