#include "ovrak/EventBus.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

#include "ovrak/Events.h"

using namespace ovrak;

namespace {

struct Ping {
  int n = 0;
};
struct Pong {
  int n = 0;
};

}  // namespace

TEST(EventBus, EmitWithoutSubscribersRecordsAndCallsNothing) {
  EventBus bus;
  EXPECT_EQ(bus.channel<Ping>(), nullptr);
  bus.emit(Ping{3});
  const auto* ch = bus.channel<Ping>();
  ASSERT_NE(ch, nullptr);
  EXPECT_TRUE(ch->subscribers.empty());
  ASSERT_EQ(ch->events.size(), 1u);
  EXPECT_EQ(ch->events[0].n, 3);
  EXPECT_EQ(bus.channel<Pong>(), nullptr);
}

TEST(EventBus, SubscribersRunInOrderAndNestedEmitsFinishFirst) {
  EventBus bus;
  std::vector<std::string> calls;
  bus.subscribe<Ping>([&](const Ping& p) {
    calls.push_back("a" + std::to_string(p.n));
    if (p.n == 1) bus.emit(Ping{2});  // same type, nested
  });
  bus.subscribe<Ping>([&](const Ping& p) { calls.push_back("b" + std::to_string(p.n)); });
  bus.subscribe<Pong>([&](const Pong& p) { calls.push_back("pong" + std::to_string(p.n)); });

  bus.emit(Ping{1});
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2", "b2", "b1"}));
  EXPECT_EQ(bus.depth(), 0);
  // Recorded in emit order: the outer event before the nested one.
  const auto& events = bus.channel<Ping>()->events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].n, 1);
  EXPECT_EQ(events[1].n, 2);
  EXPECT_TRUE(bus.channel<Pong>()->events.empty());
}

TEST(EventBus, SubscriberAddedDuringEmitIsCalled) {
  struct Ctx {
    EventBus bus;
    int late = 0;
    int seen = 0;
  } c;
  // Small handlers live inside std::function itself; 32 of them fill a vector
  // exactly, so the append inside the first would move it while it runs
  // (caught by the address sanitizer).
  for (int i = 0; i < 32; ++i) {
    c.bus.subscribe<Ping>([p = &c, i](const Ping&) {
      if (i == 0) p->bus.subscribe<Ping>([p](const Ping&) { ++p->late; });
      p->seen += i + 1;  // reads this handler's captures after the append
    });
  }
  c.bus.emit(Ping{});
  EXPECT_EQ(c.late, 1);
  EXPECT_EQ(c.seen, 32 * 33 / 2);
}

TEST(EventBus, CycleIsCutAtDepthEight) {
  EventBus bus;
  int pings = 0, pongs = 0, after = 0;
  bus.subscribe<Ping>([&](const Ping& p) {
    ++pings;
    bus.emit(Pong{p.n + 1});
  });
  bus.subscribe<Pong>([&](const Pong& p) {
    ++pongs;
    bus.emit(Ping{p.n + 1});
  });
  bus.subscribe<Ping>([&](const Ping&) { ++after; });  // outer emits go on normally

  ::testing::internal::CaptureStderr();
  bus.emit(Ping{0});
  const std::string err = ::testing::internal::GetCapturedStderr();

  // Eight emits nest across both types; the ninth is dropped.
  EXPECT_EQ(pings + pongs, 8);
  EXPECT_EQ(after, pings);
  EXPECT_EQ(bus.dropped(), 1u);
  EXPECT_EQ(bus.depth(), 0);
  EXPECT_EQ(err, "EventBus: dropped an event 8 emits deep (a cycle?)\n");
  // The dropped event is not recorded.
  EXPECT_EQ(bus.channel<Ping>()->events.size() + bus.channel<Pong>()->events.size(), 8u);

  ::testing::internal::CaptureStderr();
  bus.emit(Ping{0});
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bus.dropped(), 2u);
}

TEST(EventBus, DepthIsRestoredWhenASubscriberThrows) {
  EventBus bus;
  bus.subscribe<Ping>([](const Ping&) { throw 1; });
  EXPECT_THROW(bus.emit(Ping{}), int);
  EXPECT_EQ(bus.depth(), 0);
}

TEST(EventBus, ClearAllEmptiesEventsAndKeepsSubscribers) {
  EventBus bus;
  int calls = 0;
  bus.subscribe<Ping>([&](const Ping&) { ++calls; });
  bus.emit(Ping{1});
  bus.emit(Pong{1});
  bus.emit(ShowSwitched{"a-show", true});

  bus.clearAll();  // a new tick
  EXPECT_TRUE(bus.channel<Ping>()->events.empty());
  EXPECT_TRUE(bus.channel<Pong>()->events.empty());
  EXPECT_TRUE(bus.channel<ShowSwitched>()->events.empty());

  bus.emit(Ping{7});
  bus.emit(Ping{8});
  EXPECT_EQ(calls, 3);
  const auto& ev = bus.channel<Ping>()->events;
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].n, 7);
  EXPECT_EQ(ev[1].n, 8);
}

// ---- engine reports ----

namespace {

// Records which event type each forward raised, and keeps the last of each.
struct Forwarded {
  explicit Forwarded(EventBus& bus) {
    watch<SlotActivated>(bus);
    watch<SlotDeactivated>(bus);
    watch<SlotFailed>(bus);
    watch<EffectActivated>(bus);
    watch<EffectDeactivated>(bus);
    watch<EffectFailed>(bus);
    watch<ValueAdopted>(bus);
    watch<TextAdopted>(bus);
    watch<MetaAdopted>(bus);
    watch<CardFadeDone>(bus);
    watch<RowFadeDone>(bus);
    watch<IsfCompiled>(bus);
    watch<WorkbenchActivated>(bus);
    watch<WorkbenchDeactivated>(bus);
    watch<WorkbenchFailed>(bus);
    watch<WorkbenchCompiled>(bus);
  }
  template <class T>
  void watch(EventBus& bus) {
    bus.subscribe<T>([this](const T&) { raised.emplace_back(typeid(T)); });
  }
  std::vector<std::type_index> raised;
};

EngineEvent record(int kind, bool effect, bool workbench) {
  EngineEvent r;
  r.kind = kind;
  r.isEffect = effect;
  r.isWorkbench = workbench;
  return r;
}

}  // namespace

TEST(EventBus, ForwardRaisesTheEventOfKindAndFlags) {
  struct Row {
    int kind;
    bool effect;
    bool workbench;
    std::type_index expected;
  };
  const Row rows[] = {
      {0, false, false, typeid(SlotActivated)},   {1, false, false, typeid(SlotDeactivated)},
      {2, false, false, typeid(SlotFailed)},      {3, false, false, typeid(ValueAdopted)},
      {4, false, false, typeid(TextAdopted)},     {5, false, false, typeid(MetaAdopted)},
      {6, false, false, typeid(CardFadeDone)},    {7, false, false, typeid(RowFadeDone)},
      {8, false, false, typeid(IsfCompiled)},     {0, true, false, typeid(EffectActivated)},
      {1, true, false, typeid(EffectDeactivated)}, {2, true, false, typeid(EffectFailed)},
      {3, true, false, typeid(ValueAdopted)},     {8, true, false, typeid(IsfCompiled)},
      {0, false, true, typeid(WorkbenchActivated)}, {1, false, true, typeid(WorkbenchDeactivated)},
      {2, false, true, typeid(WorkbenchFailed)},  {8, false, true, typeid(WorkbenchCompiled)},
      {3, false, true, typeid(ValueAdopted)},     {6, false, true, typeid(CardFadeDone)},
      {0, true, true, typeid(WorkbenchActivated)}, {8, true, true, typeid(WorkbenchCompiled)},
  };
  for (const Row& row : rows) {
    EventBus bus;
    Forwarded seen(bus);
    bus.forwardEngineEvent(record(row.kind, row.effect, row.workbench));
    ASSERT_EQ(seen.raised.size(), 1u) << "kind " << row.kind;
    EXPECT_EQ(seen.raised[0], row.expected)
        << "kind " << row.kind << " effect " << row.effect << " workbench " << row.workbench;
  }
  for (int kind : {9, 100, -1}) {
    EventBus bus;
    Forwarded seen(bus);
    bus.forwardEngineEvent(record(kind, false, false));
    EXPECT_TRUE(seen.raised.empty()) << "kind " << kind;
  }
}

TEST(EventBus, ForwardCarriesFieldsAndGivesActivationsTheirRoles) {
  EventBus bus;
  std::vector<SlotActivated> activated;
  std::vector<EffectActivated> effects;
  std::vector<RowFadeDone> rows;
  std::vector<SlotFailed> failed;
  std::vector<WorkbenchCompiled> compiled;
  std::vector<MetaAdopted> meta;
  bus.subscribe<SlotActivated>([&](const SlotActivated& e) { activated.push_back(e); });
  bus.subscribe<EffectActivated>([&](const EffectActivated& e) { effects.push_back(e); });
  bus.subscribe<RowFadeDone>([&](const RowFadeDone& e) { rows.push_back(e); });
  bus.subscribe<SlotFailed>([&](const SlotFailed& e) { failed.push_back(e); });
  bus.subscribe<WorkbenchCompiled>([&](const WorkbenchCompiled& e) { compiled.push_back(e); });
  bus.subscribe<MetaAdopted>([&](const MetaAdopted& e) { meta.push_back(e); });

  ParameterInfo slices;
  slices.name = "Host Slices";
  slices.key = keys::intern("Host Slices");
  ParameterInfo palette;
  palette.name = "Palette";
  palette.type = 100;

  EngineEvent act = record(0, false, false);
  act.slot = 300;
  act.activation = static_cast<int>(SlotActivation::Reloaded);
  act.solo = true;
  act.generator.valid = true;
  act.generator.identifier = "OVBL";
  act.generator.parameters = {slices, palette};
  bus.forwardEngineEvent(std::move(act));
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0].slot, 300);
  EXPECT_EQ(activated[0].activation, 1);
  EXPECT_TRUE(activated[0].solo);
  ASSERT_EQ(activated[0].generator.parameters.size(), 2u);
  EXPECT_EQ(activated[0].generator.parameters[0].routerRole, 1);
  EXPECT_EQ(activated[0].generator.parameters[1].routerRole, 2);

  // Roles are given to effect activations too.
  EngineEvent fx = record(0, true, false);
  fx.slot = 6168;
  fx.generator.identifier = "ovrak:router-fx";
  ParameterInfo source;
  source.name = "Source";
  source.type = 100;
  fx.generator.parameters = {source};
  bus.forwardEngineEvent(std::move(fx));
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].slot, 6168);
  EXPECT_EQ(effects[0].generator.parameters[0].routerRole, 3);

  EngineEvent row = record(7, false, false);
  row.deck = 3;
  row.row = 5;
  row.frame = 1234;
  bus.forwardEngineEvent(std::move(row));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].deck, 3);
  EXPECT_EQ(rows[0].row, 5);
  EXPECT_EQ(rows[0].frame, 1234);

  EngineEvent fail = record(2, false, false);
  fail.slot = 17;
  fail.text = "plug-in refused to load";
  bus.forwardEngineEvent(std::move(fail));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].slot, 17);
  EXPECT_EQ(failed[0].message, "plug-in refused to load");

  EngineEvent comp = record(8, false, true);
  comp.name = "wave.fs";
  comp.ok = false;
  comp.text = "ERROR: 0:3: syntax";
  bus.forwardEngineEvent(std::move(comp));
  ASSERT_EQ(compiled.size(), 1u);
  EXPECT_EQ(compiled[0].name, "wave.fs");
  EXPECT_FALSE(compiled[0].ok);
  EXPECT_EQ(compiled[0].log, "ERROR: 0:3: syntax");

  // Adopted metadata keeps its path and is not classified (only activations are).
  EngineEvent m = record(5, false, false);
  m.path = paths::parse("compositor/decks/0/layers/1/content/params/Host Slices");
  m.param = slices;
  bus.forwardEngineEvent(std::move(m));
  ASSERT_EQ(meta.size(), 1u);
  EXPECT_EQ(paths::toText(meta[0].path), "compositor/decks/0/layers/1/content/params/Host Slices");
  EXPECT_EQ(meta[0].param.routerRole, 0);
  EXPECT_EQ(meta[0].param.name, "Host Slices");
}
