#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/UiTree.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;

// The application's tree and the user interface's copy of it.
struct Rig {
  StateTree app;
  StateTree copy;
  UiOutbox outbox;
  UiTree ui{copy, outbox};

  Rig() {
    app.ensureProp(P("mix/level"), PropType::Float);
    app.ensureProp(P("mix/name"), PropType::Text);
    app.ensureProp(P("lfo/out"), PropType::Float);
    app.ensureProp(P("ro/meter"), PropType::Float).readout = true;
    copy = app;
  }
  std::vector<UiEdit> edits() const {
    std::vector<UiEdit> out;
    for (const auto& e : outbox.entries())
      if (const UiEdit* u = std::get_if<UiEdit>(&e)) out.push_back(*u);
    return out;
  }
  // What the application does with the outbox.
  void applyAll() {
    std::vector<UiOutbox::Entry> taken;
    outbox.takeAll(taken);
    for (const auto& e : taken)
      if (const UiEdit* u = std::get_if<UiEdit>(&e)) applyEdit(app, *u);
  }
};
}  // namespace

TEST(UiTree, ValueEditsRecordOnlyWhenThePropertyExists) {
  Rig r;
  EXPECT_TRUE(r.ui.setFloat(P("mix/level"), 0.f));  // unchanged value: still recorded
  EXPECT_TRUE(r.ui.setText(P("mix/name"), "main"));
  EXPECT_FALSE(r.ui.setFloat(P("mix/missing"), 1.f));
  EXPECT_FALSE(r.ui.setText(P("nowhere/name"), "x"));
  EXPECT_FALSE(r.ui.fire(P("mix/nothing")));
  EXPECT_FALSE(r.ui.bind(P("mix/missing"), PathId::fromText("lfo/out")));
  EXPECT_FALSE(r.ui.unbindAll(P("mix/missing")));
  EXPECT_FALSE(r.ui.setBindRange(P("mix/missing"), 0.f, 1.f));
  EXPECT_FALSE(r.ui.setBindThreshold(P("mix/missing"), 0.5f));
  const auto e = r.edits();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, UiEditKind::setFloat);
  EXPECT_EQ(e[0].path, P("mix/level"));
  EXPECT_EQ(e[0].value, 0.f);
  EXPECT_EQ(e[1].kind, UiEditKind::setText);
  EXPECT_EQ(e[1].text, "main");
  EXPECT_EQ(readText(r.copy, P("mix/name")), "main");  // the copy shows it at once
}

TEST(UiTree, NonFiniteValueIsRecordedButChangesNeitherTree) {
  Rig r;
  r.copy.setFloat(P("mix/level"), 0.25f);
  r.app.setFloat(P("mix/level"), 0.25f);
  EXPECT_TRUE(r.ui.setFloat(P("mix/level"), NAN));
  EXPECT_EQ(r.edits().size(), 1u);
  r.applyAll();
  EXPECT_EQ(readFloat(r.copy, P("mix/level"), -1.f), 0.25f);
  EXPECT_EQ(readFloat(r.app, P("mix/level"), -1.f), 0.25f);
}

TEST(UiTree, EveryEditKindAppliesToTheApplicationsTreeAsInTheCopy) {
  Rig r;
  const PathId lfo = PathId::fromText("lfo/out");
  EXPECT_TRUE(r.ui.setFloat(P("mix/level"), 0.75f));
  EXPECT_TRUE(r.ui.setText(P("mix/name"), "side"));
  EXPECT_TRUE(r.ui.bind(P("mix/level"), lfo));
  EXPECT_TRUE(r.ui.bindAs(P("mix/level"), lfo, BindClass::Midi));
  EXPECT_TRUE(r.ui.setBindRange(P("mix/level"), 1.5f, -1.f));
  EXPECT_TRUE(r.ui.setBindThreshold(P("mix/level"), 0.3f));
  EXPECT_TRUE(r.ui.unbind(P("mix/level"), BindClass::Midi));
  EXPECT_TRUE(r.ui.bindAs(P("lfo/out"), PathId::fromText("mix/level"), BindClass::Osc));
  EXPECT_TRUE(r.ui.unbindAll(P("lfo/out")));

  const auto e = r.edits();
  ASSERT_EQ(e.size(), 9u);
  EXPECT_EQ(e[2].kind, UiEditKind::bind);
  EXPECT_EQ(e[2].text, "lfo/out");  // the source travels as text
  EXPECT_FALSE(e[2].hasClass);
  EXPECT_TRUE(e[3].hasClass);
  EXPECT_EQ(e[3].bindClass, static_cast<std::int32_t>(BindClass::Midi));
  EXPECT_EQ(e[4].kind, UiEditKind::bindRange);
  EXPECT_EQ(e[4].value, 1.5f);  // as given; the trees clamp alike
  EXPECT_EQ(e[4].value2, -1.f);
  EXPECT_EQ(e[5].kind, UiEditKind::bindThreshold);
  EXPECT_EQ(e[6].kind, UiEditKind::unbind);
  EXPECT_TRUE(e[6].hasClass);
  EXPECT_FALSE(e[8].hasClass);

  r.applyAll();
  EXPECT_TRUE(r.outbox.empty());
  for (const char* path : {"mix/level", "lfo/out"}) {
    const Property* a = r.app.findProp(P(path));
    const Property* c = r.copy.findProp(P(path));
    EXPECT_EQ(a->fval, c->fval) << path;
    EXPECT_EQ(a->bindMin, c->bindMin) << path;
    EXPECT_EQ(a->bindMax, c->bindMax) << path;
    EXPECT_EQ(a->bindThreshold, c->bindThreshold) << path;
    EXPECT_EQ(a->binds, c->binds) << path;
  }
  const Property* level = r.app.findProp(P("mix/level"));
  EXPECT_EQ(level->fval, 0.75f);
  EXPECT_EQ(level->bindMin, 0.f);
  EXPECT_EQ(level->bindMax, 0.f);
  EXPECT_EQ(level->bindThreshold, 0.3f);
  EXPECT_EQ(level->binds[static_cast<int>(bindclasses::forPath(lfo))], lfo);
  EXPECT_FALSE(level->binds[static_cast<int>(BindClass::Midi)]);
  EXPECT_EQ(readText(r.app, P("mix/name")), "side");
}

TEST(UiTree, RefusedBindRecordsNothing) {
  Rig r;
  ASSERT_TRUE(r.copy.bindAs(P("mix/level"), PathId::fromText("lfo/out"), BindClass::Hard));
  EXPECT_FALSE(r.ui.bindAs(P("mix/level"), PathId::fromText("lfo/out"), BindClass::Value));
  EXPECT_TRUE(r.edits().empty());
}

namespace {
struct Player {
  std::vector<std::string> log;
};
using PlayerSet = CommandSet<Player>;
}  // namespace

TEST(UiTree, FireWithArgumentsReachesTheHandlerWithTheirValues) {
  Rig r;
  CommandRegistry registry;
  Player player;
  PlayerSet set(P("deck/commands"), [](PlayerSet& s) {
    const IntArg slot = s.addIntArg("slot", 0, 15, 0);
    const TextArg file = s.addTextArg("file");
    s.addWithArgs("load", {slot.path, file.path}, [slot, file](Player& p, const FireArgs& a) {
      p.log.push_back(std::to_string(slot.fromFire(a)) + ":" + file.fromFire(a));
    });
  });
  set.declare(r.app);
  set.declare(r.copy);
  registry.attach(r.app);
  set.publish(r.app, &registry);

  std::vector<UiArgEdit> args;
  args.emplace_back(P("deck/commands/slot"), 3.f);
  UiArgEdit file;
  file.path = P("deck/commands/file");
  file.text = "clip.mov";
  file.isText = true;
  args.push_back(file);
  EXPECT_TRUE(r.ui.fireWith(P("deck/commands/load"), std::move(args)));
  ui::CommandRef ref(r.ui, P("deck/commands"));
  EXPECT_TRUE(ref.fire(keys::intern("load"), {ui::CommandArg(keys::intern("slot"), 5.f),
                                               ui::CommandArg(keys::intern("file"), std::string("b.png"))}));
  EXPECT_TRUE(ref.fireArgs(keys::intern("load")));

  const auto e = r.edits();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, UiEditKind::fire);
  ASSERT_EQ(e[0].args.size(), 2u);
  EXPECT_EQ(e[0].args[0].path, P("deck/commands/slot"));
  EXPECT_FALSE(e[0].args[0].isText);
  EXPECT_EQ(e[0].args[1].text, "clip.mov");
  EXPECT_EQ(e[1].args[1].text, "b.png");
  EXPECT_TRUE(e[1].args[1].isText);
  EXPECT_EQ(e[2].path, P("deck/commands/load"));
  EXPECT_TRUE(e[2].args.empty());
  EXPECT_EQ(readFloat(r.copy, P("deck/commands/load"), 0.f), 3.f);

  const auto v0 = r.app.version;
  r.applyAll();
  EXPECT_EQ(readFloat(r.app, P("deck/commands/load"), 0.f), 3.f);  // each fire once
  EXPECT_GT(r.app.version, v0);
  set.run(r.app, &registry, player);
  // The third fire carried no arguments: it sees the values the second one left.
  EXPECT_EQ(player.log, (std::vector<std::string>{"3:clip.mov", "5:b.png", "5:b.png"}));
}

TEST(UiTree, FireWithAtAMissingCommandKeepsItsArgumentsInTheCopyOnly) {
  Rig r;
  std::vector<UiArgEdit> args;
  args.emplace_back(P("mix/level"), 0.5f);
  EXPECT_FALSE(r.ui.fireWith(P("mix/nocommand"), std::move(args)));
  EXPECT_TRUE(r.outbox.empty());
  EXPECT_EQ(readFloat(r.copy, P("mix/level"), 0.f), 0.5f);
}

TEST(UiTree, PokesWriteTheCopyUnrecordedAndAskForARepair) {
  Rig r;
  r.copy.ensureProp(P("mix/sub/gain"), PropType::Float);
  for (const Path& p : {Path{}, P("mix"), P("mix/sub"), P("lfo")}) r.copy.findNode(p)->syncStamp = 7;
  const auto v0 = r.copy.version;
  const auto mixVersion = r.copy.findNode(P("mix"))->version;
  r.ui.pokeFloat(P("mix/sub/gain"), 0.9f);
  r.ui.pokeText(P("mix/name"), "poked");
  r.ui.pokeFloat(P("mix/missing"), 1.f);
  r.ui.pokeFloat(P("mix/level"), INFINITY);
  EXPECT_TRUE(r.outbox.empty());
  EXPECT_EQ(r.copy.version, v0);
  EXPECT_EQ(readFloat(r.copy, P("mix/sub/gain"), 0.f), 0.9f);
  EXPECT_EQ(readFloat(r.copy, P("mix/level"), -1.f), 0.f);
  EXPECT_EQ(readText(r.copy, P("mix/name")), "poked");
  EXPECT_EQ(r.copy.root.syncStamp, kSyncAgain);
  EXPECT_EQ(r.copy.findNode(P("mix"))->syncStamp, kSyncAgain);
  EXPECT_EQ(r.copy.findNode(P("mix/sub"))->syncStamp, kSyncAgain);
  EXPECT_EQ(r.copy.findNode(P("lfo"))->syncStamp, 7u);
  EXPECT_EQ(r.copy.findNode(P("mix"))->version, mixVersion);
}

TEST(UiOutbox, EntriesLeaveInTheOrderAdded) {
  UiOutbox box;
  UiEdit e;
  e.path = P("a");
  UiEdit* pushed = box.push(std::move(e));
  EXPECT_EQ(pushed->path, P("a"));
  box.pushPrefixes({P("modulators")});
  box.pushMessage({3});
  std::vector<UiOutbox::Entry> taken{UiOutboxMessage{9}};
  box.takeAll(taken);
  EXPECT_TRUE(box.empty());
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<UiEdit>(taken[0]));
  EXPECT_EQ(std::get<std::vector<Path>>(taken[1]), std::vector<Path>{P("modulators")});
  EXPECT_EQ(std::get<UiOutboxMessage>(taken[2]).code, 3);
}

TEST(RemotePathApi, UnbindIsCheckedBeforeItReachesTheSink) {
  Rig r;
  r.app.ensureProp(P("hard/locked"), PropType::Float);
  r.app.bindAs(P("hard/locked"), PathId::fromText("lfo/out"), BindClass::Hard);
  r.app.bindAs(P("mix/level"), PathId::fromText("lfo/out"), BindClass::Value);
  struct Case {
    const char* target;
    bool ok;
    const char* message;
  };
  for (const Case c : {Case{"mix/level", true, "ok"}, Case{"mix/nothing", false, "unknown path"},
                       Case{"never/interned/zq81", false, "unknown path"}, Case{".", false, "unknown path"},
                       Case{"/", false, "unknown path"},
                       Case{"ro/meter", false, "readout: Ovrak writes this, a client may only read it"},
                       Case{"hard/locked", false, "hard-bound"}}) {
    const std::uint32_t keysBefore = keys::tableSize();
    std::vector<UiEdit> sunk;
    const auto [ok, message] = RemotePathApi::unbind(r.app, c.target, [&](const UiEdit& e) { sunk.push_back(e); });
    EXPECT_EQ(ok, c.ok) << c.target;
    EXPECT_EQ(message, c.message) << c.target;
    EXPECT_EQ(sunk.size(), c.ok ? 1u : 0u) << c.target;
    EXPECT_EQ(keys::tableSize(), keysBefore) << c.target;
    if (c.ok) {
      EXPECT_EQ(sunk[0].kind, UiEditKind::unbind);
      EXPECT_EQ(sunk[0].path, P(c.target));
      EXPECT_FALSE(sunk[0].hasClass);
      EXPECT_TRUE(applyEdit(r.app, sunk[0]));
      EXPECT_FALSE(r.app.findProp(P(c.target))->binds[0]);
    }
  }
}
