// A control's menu item for the mapping that drives it, chosen in a deck
// window of the real shell: it brings up the Protocol Mappings window on
// that mapping and writes nothing to the tree.
#include <gtest/gtest.h>

#include <variant>

#include "ShellHarness.h"
#include "shell/ShellImpl.h"
#include "ovrak/Binds.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"

namespace ovrak::ui {
namespace {

TEST(ControlMappingShell, TheMenuItemOfAMappedFaderShowsItsMapping) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  schema::declareCompositor(h.tree);  // deck 0 live, its window in the workspace
  schema::declareUiLayout(h.tree);
  h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
  protocols::ProtocolSet::describeTree(h.tree, protocols::registry());
  const Path fader = schema::slotKeyPath(0, Seg(keys::intern("opacity")));
  for (const char* id : {"m1", "m2"}) {
    const std::string map = std::string("protocols/midi/maps/") + id + "/";
    h.tree.ensureProp(paths::parse(map + "target"), PropType::Text).sval = paths::toText(fader);
    h.tree.ensureProp(paths::parse(map + "out"), PropType::Float).signal = true;
  }
  ASSERT_TRUE(h.tree.bindAs(fader, PathId::fromText("protocols/midi/maps/m2/out"), BindClass::Midi));
  h.frames(3);
  ASSERT_FALSE(h.store.activeListsWindow("protocolMaps"));

  h.rightClick("layer/0/opacity");
  h.takeOutbox();
  h.click("MIDI Mapping (M2)\xE2\x80\xA6");
  h.frames(2);
  EXPECT_TRUE(h.store.activeListsWindow("protocolMaps"));
  EXPECT_EQ(h.shell.impl().protocolWindows.mappings.selectedMap["midi"], "m2");
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e)) {
      EXPECT_NE(edit->kind, UiEditKind::fire) << paths::toText(edit->path);
      EXPECT_NE(paths::toText(edit->path), paths::toText(fader));
    }
}

}  // namespace
}  // namespace ovrak::ui
