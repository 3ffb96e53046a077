// The map-set commands behind the set bar and manager, the set manager
// windows and the sends section, read from the outbox.
#include "MappingsFixture.h"

namespace ovrak::protocols::ui::test {
namespace {

using PsArgs = std::vector<std::pair<std::string, std::string>>;
using PsAction = ovrak::ui::SetBarAction;

class ProtocolMappingsSetsTest : public MappingsFixture {};

TEST_F(ProtocolMappingsSetsTest, EverySetActionFiresItsCommandWithItsArguments) {
  struct Case {
    PsAction action;
    const char* command;  // under protocols/osc/commands; null: nothing fired
    PsArgs args;
  };
  const std::string c = "protocols/osc/commands/";
  const Case cases[] = {
      {{PsAction::None, "x", "y", 0}, nullptr, {}},
      {{PsAction::Switch, "live", "", 0}, "setSwitch", {{c + "setName", "live"}}},
      {{PsAction::Create, "New One", "", 0}, "setNew", {{c + "setName", "New One"}}},
      {{PsAction::Rename, "Show", "live", 0}, "setRename", {{c + "setSlug", "live"}, {c + "setName", "Show"}}},
      {{PsAction::Delete, "", "live", 0}, "setDelete", {{c + "setSlug", "live"}}},
      {{PsAction::Duplicate, "", "live", 0}, "setDuplicate", {{c + "setSlug", "live"}}},
      {{PsAction::Import, "/tmp/in.json", "", 0}, "setImport", {{c + "setPath", "/tmp/in.json"}}},
      {{PsAction::Export, "/tmp/out.json", "live", 0}, "setExport",
       {{c + "setSlug", "live"}, {c + "setPath", "/tmp/out.json"}}},
      // The position goes as a number; every other set argument is text.
      {{PsAction::Move, "", "live", 2}, "setMove", {{c + "setSlug", "live"}, {c + "setPosition", "2"}}},
      {{PsAction::ResetOrder, "", "", 0}, "setResetOrder", {}},
      {{PsAction::Manage, "", "", 0}, nullptr, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.action.kind);
    clearOutbox();
    body = [&](ovrak::ui::PanelCtx& panel) { applySetAction(panel, "osc", k.action); };
    idle();
    const auto f = fires();
    if (!k.command) {
      EXPECT_TRUE(f.empty());
      continue;
    }
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].path, c + k.command);
    EXPECT_EQ(f[0].args, k.args);
    const UiEdit& edit = std::get<UiEdit>(h.outbox.entries().back());
    for (const UiArgEdit& a : edit.args)
      EXPECT_EQ(a.isText, keys::nameOf(a.path.back().key) != "setPosition") << paths::toText(a.path);
  }
  EXPECT_EQ(shell.summoned, std::vector<std::string>{"oscSets"}) << "manage opens the kind's set window";
}

TEST_F(ProtocolMappingsSetsTest, TheManagerWindowMovesARowByNumberAndRevealsTheFolder) {
  const std::string sets = "protocols/artnet/sets/";
  put(sets + "count", 3.f);
  const char* slugs[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    const std::string row = sets + "list/" + std::to_string(i) + "/";
    putText(row + "slug", slugs[i]);
    putText(row + "name", std::string("Set ") + slugs[i]);
    putText(row + "holders", "");
    putText(row + "created", "");
    put(row + "active", i == 0 ? 1.f : 0.f);
  }
  body = [&](ovrak::ui::PanelCtx& panel) { windows.managerBody(panel, "artnet"); };
  idle();
  ASSERT_TRUE(h.probes.count("setmgr/row/a"));
  click("setmgr/row/a");
  click("setmgr/down");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/artnet/commands/setMove");
  EXPECT_EQ(fires()[0].args,
            (PsArgs{{"protocols/artnet/commands/setSlug", "a"}, {"protocols/artnet/commands/setPosition", "1"}}));
  clearOutbox();
  ASSERT_TRUE(h.probes.count("setmgr/Show in Explorer")) << "the reveal action is offered";
  click("setmgr/Show in Explorer");
  ASSERT_EQ(fires().size(), 1u);
  EXPECT_EQ(fires()[0].path, "protocols/artnet/commands/reveal");
  EXPECT_EQ(windows.managers.size(), 1u);
}

class ProtocolMappingsSendsTest : public MappingsFixture {
 protected:
  ProtocolMappingsSendsTest() {
    body = [&](ovrak::ui::PanelCtx& panel) {
      ProtocolUiCtx ctx = makeProtocolUiCtx(*panel.ui.ui, midi, &models);
      ctx.kind = "osc";  // the stand-in draws an OSC tab's sends
      ctx.kindKey = keys::intern("osc");
      ctx.commands = ovrak::ui::CommandRef(*panel.ui.ui, schema::protocolCommandsPath("osc"));
      drawSends(ctx, midi);
    };
  }
  void putSend(const std::string& id, const std::string& path) {
    putText("protocols/osc/sends/" + id + "/path", path);
    put("protocols/osc/sends/" + id + "/enabled", 0.f);
  }
};

TEST_F(ProtocolMappingsSendsTest, OnlyAPathNamingANonTextPropIsRead) {
  put("show/level", 0.5f);
  put("show/go", 0.f, PropType::Trigger);
  put("show/on", 1.f, PropType::Bool);
  put("show/count", 3.f, PropType::Int);
  put("show/pick", 1.f, PropType::Option);
  putText("show/title", "x");
  const std::pair<const char*, bool> cases[] = {
      {"show/level", true},  {"show/go", true},     {"show/on", true},    {"show/count", true},
      {"show/pick", true},   {"show/title", false}, {"show/none", false}, {"", false},
      {"never/interned/x", false},
  };
  for (const auto& [path, read] : cases) {
    SCOPED_TRACE(path);
    putSend("s1", path);
    midi.valuesShown.clear();
    idle();
    ASSERT_EQ(midi.valuesShown.size(), read ? 1u : 0u);
    if (read) {
      EXPECT_EQ(midi.valuesShown[0].second, h.tree.findProp(paths::parse(path)));
    }
  }
}

TEST_F(ProtocolMappingsSendsTest, RowsEditTheirSendAndAddAndRemoveFireTheProtocolsCommands) {
  put("show/a", 0.f);
  put("show/b", 0.f);
  putSend("s1", "show/a");
  putSend("s2", "show/a");
  click("s2/##sendon");
  EXPECT_EQ(ovrak::test::outboxSetFloat(h.outbox.entries(), "protocols/osc/sends/s2/enabled"), 1.f);

  // Typing into the path field: the readout follows from the next frame.
  click("s1/##path");
  ImGui::GetIO().AddInputCharacter('x');
  midi.valuesShown.clear();
  idle();
  EXPECT_EQ(ovrak::test::outboxSetText(h.outbox.entries(), "protocols/osc/sends/s1/path"), "show/ax");
  ASSERT_FALSE(midi.valuesShown.empty());
  EXPECT_EQ(midi.valuesShown[0].first, "s1") << "the previous text is still read in the frame of the edit";

  dismiss();  // leave the field
  clearOutbox();
  click("+ Add send");
  click("s1/remove");
  const auto f = fires();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].path, "protocols/osc/commands/sendAdd");
  EXPECT_EQ(f[1].path, "protocols/osc/commands/sendRemove");
  EXPECT_EQ(f[1].args, (PsArgs{{"protocols/osc/commands/sendId", "s1"}}));
}

TEST_F(ProtocolMappingsSendsTest, ALongPathIsCutTo255BytesAtTheFirstEdit) {
  putSend("s1", std::string(300, 'p'));
  click("s1/##path");
  h.pressKey(ImGuiKey_End);
  idle();
  h.releaseKeys();
  h.pressKey(ImGuiKey_Backspace);
  idle();
  h.releaseKeys();
  idle();
  const auto written = ovrak::test::outboxSetText(h.outbox.entries(), "protocols/osc/sends/s1/path");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, std::string(254, 'p'));
}

}  // namespace
}  // namespace ovrak::protocols::ui::test
