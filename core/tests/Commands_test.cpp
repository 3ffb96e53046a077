#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/Commands.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;

struct Owner {
  std::vector<std::string> log;
};

using VoidSet = CommandSet<Owner>;

// "go" (plain), "send" (queued, args n and label), "ping" (queued, no args).
void describeDemo(VoidSet& s) {
  const FloatArg n = s.addFloatArg("n", 0.f, 100.f, 0.f);
  const TextArg label = s.addTextArg("label");
  s.add("go", [](Owner& o) { o.log.push_back("go"); });
  s.addWithArgs("send", {n.path, label.path}, [n, label](Owner& o, const FireArgs& a) {
    o.log.push_back("send " + std::to_string(static_cast<int>(n.fromFire(a))) + " " + label.fromFire(a));
  });
  s.addWithArgs("ping", {}, [](Owner& o, const FireArgs& a) { o.log.push_back("ping " + std::to_string(a.size())); });
}

struct App {
  StateTree tree;
  CommandRegistry registry;
  Owner owner;
  std::unique_ptr<VoidSet> set;

  explicit App(std::string_view path = "demo/commands") {
    set = std::make_unique<VoidSet>(P(path), describeDemo);
    set->declare(tree);
    registry.attach(tree);
    set->publish(tree, &registry);
  }
  void send(int n, std::string_view label, std::string_view path = "demo/commands") {
    const Path base = P(path);
    Path np = base, lp = base, cp = base;
    np.push_back(Seg(keys::intern("n")));
    lp.push_back(Seg(keys::intern("label")));
    cp.push_back(Seg(keys::intern("send")));
    tree.setFloat(np, static_cast<float>(n));
    tree.setText(lp, label);
    tree.fire(cp);
  }
  void run() { set->run(tree, &registry, owner); }
};
}  // namespace

TEST(Commands, DeclareWritesSchemaAndRedeclareResets) {
  StateTree t;
  VoidSet s(P("a/commands"), [](VoidSet& set) {
    set.addIntArg("slot", 1, 8, 3);
    set.addFloatArg("gain", -1.f, 2.f, 0.5f);
    set.addFloatArg("gain", 0.f, 9.f, 7.f);  // already declared: schema keeps the first
    set.addTextArg("name");
    set.add("go", nullptr);
  });
  ASSERT_EQ(s.declarations().size(), 4u);
  s.declare(t);
  const Property* slot = t.findProp(P("a/commands/slot"));
  const Property* gain = t.findProp(P("a/commands/gain"));
  const Property* name = t.findProp(P("a/commands/name"));
  const Property* go = t.findProp(P("a/commands/go"));
  ASSERT_TRUE(slot && gain && name && go);
  EXPECT_EQ(slot->type, PropType::Int);
  EXPECT_EQ(slot->fval, 3.f);
  EXPECT_EQ(slot->minValue, 1.f);
  EXPECT_EQ(slot->maxValue, 8.f);
  EXPECT_EQ(gain->type, PropType::Float);
  EXPECT_EQ(gain->minValue, -1.f);
  EXPECT_EQ(gain->fval, 0.5f);
  EXPECT_EQ(name->type, PropType::Text);
  EXPECT_EQ(go->type, PropType::Trigger);
  for (const Property* p : {slot, gain, name, go}) {
    EXPECT_TRUE(p->transient);
    EXPECT_FALSE(p->bindable);
  }
  EXPECT_FALSE(s.published());  // declaring never touches the set

  t.setFloat(P("a/commands/slot"), 6.f);
  t.setFloat(P("a/commands/gain"), 1.5f);
  t.setText(P("a/commands/name"), "kept");
  t.fire(P("a/commands/go"));
  s.declare(t);
  EXPECT_EQ(t.findProp(P("a/commands/slot"))->fval, 3.f);
  EXPECT_EQ(t.findProp(P("a/commands/gain"))->fval, 0.5f);
  EXPECT_EQ(t.findProp(P("a/commands/go"))->fval, 0.f);
  EXPECT_EQ(t.findProp(P("a/commands/name"))->sval, "kept");
}

TEST(Commands, PlainRunsOncePerRunQueuedOncePerFireInOrder) {
  App app;
  app.tree.fire(P("demo/commands/go"));
  app.tree.fire(P("demo/commands/go"));
  app.tree.fire(P("demo/commands/go"));
  app.send(1, "a");
  app.send(2, "b");
  app.send(3, "c");
  app.tree.fire(P("demo/commands/ping"));
  app.run();
  EXPECT_EQ(app.owner.log, (std::vector<std::string>{"go", "send 1 a", "send 2 b", "send 3 c", "ping 0"}));
  EXPECT_TRUE(app.registry.fires().empty());
  app.owner.log.clear();
  app.run();  // served fires are not run again by polling
  EXPECT_TRUE(app.owner.log.empty());
}

TEST(Commands, FiresBeforePublishAndFirstSightsNeverRun) {
  StateTree tree;
  CommandRegistry registry;
  registry.attach(tree);
  Owner owner;
  VoidSet set(P("demo/commands"), describeDemo);
  set.declare(tree);
  tree.fire(P("demo/commands/go"));
  tree.fire(P("demo/commands/send"));
  EXPECT_TRUE(registry.fires().empty());  // not mapped yet
  set.run(tree, &registry, owner);        // publishes first
  EXPECT_TRUE(owner.log.empty());

  // A trigger removed and created again is first only recorded.
  tree.root.child(keys::intern("demo"))->removeKey(P("commands/go"));
  set.run(tree, &registry, owner);
  tree.ensureProp(P("demo/commands/go"), PropType::Trigger);
  tree.fire(P("demo/commands/go"));
  set.run(tree, &registry, owner);
  EXPECT_TRUE(owner.log.empty());
  tree.fire(P("demo/commands/go"));
  set.run(tree, &registry, owner);
  EXPECT_EQ(owner.log, std::vector<std::string>{"go"});
}

TEST(Commands, FireAfterPublishIsDroppedOnceAndRunsFromTheTreeNextRun) {
  App app;
  app.registry.setAfterPublish(true);
  ::testing::internal::CaptureStderr();
  app.send(4, "late");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "commands: queued fire after publish dropped: demo/commands/send\n");
  EXPECT_TRUE(app.registry.fires().empty());
  app.registry.setAfterPublish(false);
  app.tree.setFloat(P("demo/commands/n"), 5.f);  // values present at the run count
  app.run();
  EXPECT_EQ(app.owner.log, std::vector<std::string>{"send 5 late"});
}

TEST(Commands, SettleServesAtMost4096InOrderAndEmptiesTheQueue) {
  App app;
  app.run();  // binds the owner
  for (int i = 0; i < 5000; ++i) app.send(i % 100, i < 4096 ? "in" : "out");
  EXPECT_EQ(app.registry.fires().size(), 5000u);
  ::testing::internal::CaptureStderr();
  app.registry.settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "commands: settle drain cut off with 904 fires left\n");
  ASSERT_EQ(app.owner.log.size(), 4096u);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(app.owner.log[i], "send " + std::to_string(i % 100) + " in") << i;
  EXPECT_TRUE(app.registry.fires().empty());
  // The cut-off fires were not acknowledged: the next run sees the changed count once.
  app.owner.log.clear();
  app.run();
  EXPECT_EQ(app.owner.log, std::vector<std::string>{"send 99 out"});
}

TEST(Commands, FiresQueuedByHandlersAreServedInTheSameSettleAndRun) {
  StateTree tree;
  CommandRegistry registry;
  registry.attach(tree);
  Owner owner;
  int chain = 0;
  VoidSet set(P("x/commands"), [&](VoidSet& s) {
    s.addWithArgs("step", {}, [&](Owner& o, const FireArgs&) {
      o.log.push_back("step");
      if (++chain < 3) tree.fire(P("x/commands/step"));
    });
  });
  set.declare(tree);
  set.publish(tree, &registry);
  tree.fire(P("x/commands/step"));
  set.run(tree, &registry, owner);  // the run takes fires queued during its own loop
  EXPECT_EQ(owner.log.size(), 3u);
  EXPECT_TRUE(registry.fires().empty());
  chain = 0;
  owner.log.clear();
  tree.fire(P("x/commands/step"));
  registry.settle();
  EXPECT_EQ(owner.log.size(), 3u);
  EXPECT_TRUE(registry.fires().empty());
}

TEST(Commands, UnservicedSetDropsItsFireAndPollingRunsItLater) {
  App app;  // published but never run: no owner
  app.send(7, "x");
  ::testing::internal::CaptureStderr();
  app.registry.settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "commands: dropped a queued fire for an unserviced set\n");
  EXPECT_TRUE(app.registry.fires().empty());
  app.run();
  EXPECT_EQ(app.owner.log, std::vector<std::string>{"send 7 x"});
}

TEST(Commands, DestroyingASetRemovesExactlyItsFires) {
  StateTree tree;
  CommandRegistry registry;
  registry.attach(tree);
  Owner ownerA, ownerB;
  auto a = std::make_unique<VoidSet>(P("a/commands"), describeDemo);
  auto b = std::make_unique<VoidSet>(P("b/commands"), describeDemo);
  for (auto* s : {a.get(), b.get()}) s->declare(tree);
  a->publish(tree, &registry);
  b->publish(tree, &registry);
  b->run(tree, &registry, ownerB);
  for (int i = 0; i < 6; ++i) tree.fire(P(i % 2 ? "a/commands/ping" : "b/commands/send"));
  EXPECT_EQ(registry.fires().size(), 6u);
  a.reset();
  EXPECT_EQ(registry.fires().size(), 3u);
  EXPECT_EQ(registry.queuedSetOf("a/commands/ping"), nullptr);
  registry.settle();
  EXPECT_EQ(ownerB.log.size(), 3u);
  tree.fire(P("a/commands/ping"));  // unmapped now
  EXPECT_TRUE(registry.fires().empty());
}

TEST(Commands, LaterPublishWinsAPathAndItsDestructionLeavesPollingOnly) {
  StateTree tree;
  CommandRegistry registry;
  registry.attach(tree);
  Owner first, second;
  VoidSet early(P("shared/commands"), describeDemo);
  early.declare(tree);
  early.publish(tree, &registry);
  {
    VoidSet late(P("shared/commands"), describeDemo);
    late.publish(tree, &registry);
    late.run(tree, &registry, second);
    EXPECT_EQ(registry.queuedSetOf("shared/commands/send"), &late);
    tree.fire(P("shared/commands/send"));
    registry.settle();
    EXPECT_EQ(second.log.size(), 1u);
  }
  EXPECT_EQ(registry.queuedSetOf("shared/commands/send"), nullptr);
  early.run(tree, &registry, first);  // sees the earlier fire by polling
  first.log.clear();
  tree.fire(P("shared/commands/send"));
  tree.fire(P("shared/commands/send"));
  EXPECT_TRUE(registry.fires().empty());
  early.run(tree, &registry, first);
  EXPECT_EQ(first.log.size(), 1u);
}

TEST(Commands, NullRegistryRunsQueuedCommandsByPolling) {
  StateTree tree;
  Owner owner;
  VoidSet set(P("demo/commands"), describeDemo);
  set.declare(tree);
  set.run(tree, nullptr, owner);
  tree.setFloat(P("demo/commands/n"), 1.f);
  tree.fire(P("demo/commands/send"));
  tree.setFloat(P("demo/commands/n"), 2.f);
  tree.setText(P("demo/commands/label"), "now");
  tree.fire(P("demo/commands/send"));
  set.run(tree, nullptr, owner);
  EXPECT_EQ(owner.log, std::vector<std::string>{"send 2 now"});
  EXPECT_EQ(set.registry(), nullptr);
}

TEST(Commands, RegistryDestroyedFirstLeavesEverySetDetached) {
  StateTree tree;
  VoidSet early(P("s/commands"), describeDemo);
  VoidSet late(P("s/commands"), describeDemo);
  {
    CommandRegistry registry;
    registry.attach(tree);
    early.publish(tree, &registry);
    late.publish(tree, &registry);  // takes over every path of the earlier set
    EXPECT_EQ(tree.fireObserver, &registry);
  }
  EXPECT_EQ(tree.fireObserver, nullptr);
  // The earlier set no longer names a registry either, though no path maps to it.
  EXPECT_EQ(early.registry(), nullptr);
  EXPECT_EQ(late.registry(), nullptr);
}

namespace {
struct Ctx {
  int tick = 0;
};
using CtxSet = CommandSet<Owner, Ctx>;
}  // namespace

TEST(Commands, ContextSetsServeWithTheLatestRunsContext) {
  StateTree tree;
  CommandRegistry registry;
  registry.attach(tree);
  Owner owner;
  CtxSet set(P("c/commands"), [](CtxSet& s) {
    const IntArg v = s.addIntArg("v", 0, 10, 0);
    s.add("plain", [](Owner& o, Ctx& c) { o.log.push_back("plain@" + std::to_string(c.tick)); });
    s.addWithArgs("q", {v.path}, [v](Owner& o, Ctx& c, const FireArgs& a) {
      o.log.push_back("q" + std::to_string(v.fromFire(a)) + "@" + std::to_string(c.tick));
    });
  });
  set.declare(tree);
  set.publish(tree, &registry);
  tree.fire(P("c/commands/q"));
  ::testing::internal::CaptureStderr();
  registry.settle();  // no owner and no context yet
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("unserviced"), std::string::npos);

  Ctx ctx{1};
  tree.fire(P("c/commands/plain"));
  set.run(tree, &registry, owner, ctx);  // polling finds the dropped fire
  ctx.tick = 2;                          // the set keeps its own copy
  tree.setFloat(P("c/commands/v"), 4.f);
  tree.fire(P("c/commands/q"));
  registry.settle();
  EXPECT_EQ(owner.log, (std::vector<std::string>{"plain@1", "q0@1", "q4@1"}));
}

TEST(Commands, ArgumentHandles) {
  StateTree tree;
  VoidSet set(P("h/commands"), [](VoidSet&) {});
  const IntArg i = set.addIntArg("i", 1, 8, 0);
  const FloatArg f = set.addFloatArg("f", 0.f, 1.f, 0.25f);
  const TextArg t = set.addTextArg("t");
  // Missing properties give the defaults.
  EXPECT_EQ(i.get(tree), 1);
  EXPECT_EQ(i.fromFire({}), 1);
  EXPECT_EQ(i.getRaw(tree), 0);
  EXPECT_EQ(i.fromFireRaw({}), 0);
  EXPECT_EQ(f.get(tree), 0.25f);
  EXPECT_EQ(f.fromFire({}), 0.25f);
  EXPECT_EQ(t.get(tree), "");
  EXPECT_FALSE(t.set(tree, "x"));
  EXPECT_EQ(IntArg{}.get(tree), 0);  // empty path: as if missing

  set.declare(tree);
  struct Case {
    float value;
    int clamped, raw;
  };
  for (const Case c : {Case{2.5f, 3, 3}, Case{-2.5f, 1, -3}, Case{8.6f, 8, 9}, Case{4.49f, 4, 4}}) {
    tree.setFloat(i.path, c.value);
    const FireArgs args = snapshotArgs(tree, {i.path, f.path});
    EXPECT_EQ(i.get(tree), c.clamped) << c.value;
    EXPECT_EQ(i.fromFire(args), c.clamped) << c.value;
    EXPECT_EQ(i.getRaw(tree), c.raw) << c.value;
    EXPECT_EQ(i.fromFireRaw(args), c.raw) << c.value;
  }
  tree.setFloat(f.path, 0.5f);
  EXPECT_EQ(f.getRounded(tree), 1);
  EXPECT_TRUE(t.set(tree, "hello"));
  EXPECT_EQ(t.fromFire(snapshotArgs(tree, {t.path, P("h/commands/missing")})), "hello");
  EXPECT_EQ(snapshotArgs(tree, {P("h/commands/missing"), t.path}).size(), 1u);
}

TEST(Commands, FireQueueKeepsOrderAcrossWrapAndMiddleRemovals) {
  FireQueue q;
  CommandSetCore* const a = reinterpret_cast<CommandSetCore*>(std::uintptr_t{16});
  CommandSetCore* const b = reinterpret_cast<CommandSetCore*>(std::uintptr_t{32});
  std::size_t next = 0;
  auto push = [&](CommandSetCore* s) {
    QueuedFire& f = q.pushSlot();
    f.set = s;
    f.index = next++;
  };
  QueuedFire out;
  for (int i = 0; i < 12; ++i) push(a);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(q.takeInto(nullptr, out));
  for (int i = 0; i < 30; ++i) push(i % 3 ? a : b);  // wraps, then grows
  ASSERT_TRUE(q.takeInto(b, out));
  EXPECT_EQ(out.index, 12u);
  ASSERT_TRUE(q.takeInto(b, out));
  EXPECT_EQ(out.index, 15u);
  EXPECT_EQ(q.removeSet(b), 8u);
  std::vector<std::size_t> rest;
  while (q.takeInto(nullptr, out)) rest.push_back(out.index);
  std::vector<std::size_t> expected = {10, 11};
  for (std::size_t i = 0; i < 30; ++i)
    if (i % 3) expected.push_back(12 + i);
  EXPECT_EQ(rest, expected);
}

TEST(Commands, ObserverSeesItsOwnPathWhenItFiresFromInsideOnFire) {
  struct Nested : FireObserver {
    std::vector<std::string> seen;
    void onFire(StateTree& tree, const std::vector<Seg>& path) override {
      const std::string before = paths::toText(path);
      if (before == "n/outer") tree.fire(paths::parse("n/inner"));
      seen.push_back(before + "=" + paths::toText(path));
    }
  } observer;
  StateTree tree;
  tree.ensureProp(P("n/outer"), PropType::Trigger);
  tree.ensureProp(P("n/inner"), PropType::Trigger);
  tree.fireObserver = &observer;
  tree.fire(P("n/outer"));
  tree.fire(P("n/inner"));
  EXPECT_EQ(observer.seen,
            (std::vector<std::string>{"n/inner=n/inner", "n/outer=n/outer", "n/inner=n/inner"}));
}
