#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ovrak/Binds.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;
using ovrak::testing::Id;
BindClass C(int i) { return static_cast<BindClass>(i); }
}  // namespace

TEST(BindClasses, NamesAndPriorities) {
  EXPECT_EQ(bindclasses::name(BindClass::Value), "Value");
  EXPECT_EQ(bindclasses::name(BindClass::Rhythm), "Rhythm");
  EXPECT_EQ(bindclasses::name(BindClass::Midi), "MIDI");
  EXPECT_EQ(bindclasses::name(BindClass::Osc), "OSC");
  EXPECT_EQ(bindclasses::name(BindClass::ArtNet), "Art-Net");
  EXPECT_EQ(bindclasses::name(BindClass::Hard), "Hard");
  EXPECT_EQ(bindclasses::name(C(23)), "Bind");  // no test registers that many names in one process
  EXPECT_EQ(bindclasses::name(C(-1)), "Bind");
  EXPECT_EQ(bindclasses::entityName(BindClass::Hard), "");
  EXPECT_EQ(bindclasses::priority(C(6)), 100);
  EXPECT_EQ(bindclasses::priority(C(23)), 117);
}

TEST(BindClasses, ClassImpliedByTheSourcePath) {
  bindclasses::setProtocolClass("oscIn", BindClass::Midi);
  bindclasses::setProtocolClass("oscIn", BindClass::Osc);  // replaces the earlier record
  const BindClass lfo = bindclasses::registerEntity("lfoBinds");
  ASSERT_GE(static_cast<int>(lfo), kFirstEntityClass);
  EXPECT_EQ(bindclasses::registerEntity("lfoBinds"), lfo);
  EXPECT_EQ(bindclasses::registerEntity(""), BindClass::Rhythm);
  EXPECT_EQ(bindclasses::entityName(lfo), "lfoBinds");
  EXPECT_EQ(bindclasses::name(lfo), "lfoBinds");

  struct Case {
    const char* path;
    BindClass expected;
  } cases[] = {
      {"protocols/oscIn/in/3", BindClass::Osc},
      {"protocols/nobody/in/3", BindClass::Rhythm},
      {"protocols", BindClass::Rhythm},
      {"loneKeyNoEntity", BindClass::Rhythm},
      {"lfoBinds", lfo},
      {"lfoBinds/0/out", lfo},
      {"decks/0/opacity", BindClass::Rhythm},
      {"", BindClass::Rhythm},
  };
  for (const Case& c : cases) EXPECT_EQ(bindclasses::forPath(Id(c.path)), c.expected) << c.path;

  StateTree t;
  t.ensureProp(P("decks/0/opacity"), PropType::Float);
  EXPECT_TRUE(t.bind(P("decks/0/opacity"), Id("protocols/oscIn/in/3")));
  EXPECT_EQ(t.findProp(P("decks/0/opacity"))->binds[int(BindClass::Osc)], Id("protocols/oscIn/in/3"));
  EXPECT_FALSE(t.bind(P("decks/0/missing"), Id("protocols/oscIn/in/3")));
}

TEST(BindClasses, EntityRegistryHoldsEighteenNames) {
  // In a child process: the registry is process-wide and must stay free for other tests.
  EXPECT_EXIT(
      {
        const int before = int(bindclasses::entityClasses().size());
        int expected = kFirstEntityClass + before;
        for (int i = before; i < kMaxEntityClasses; ++i, ++expected)
          if (int(bindclasses::registerEntity("cap" + std::to_string(i))) != expected) std::_Exit(2);
        if (bindclasses::entityClasses().back() != C(23)) std::_Exit(3);
        if (bindclasses::registerEntity("extra") != BindClass::Rhythm) std::_Exit(4);
        if (bindclasses::registerEntity("cap17") != C(23)) std::_Exit(5);
        if (bindclasses::name(C(23)) != "cap17") std::_Exit(6);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "no free bind class for entity 'extra' \\(cap 18\\); falling back to Rhythm");
}

TEST(BindEdits, FirstBindResetsRangeAndRebindIsANoOp) {
  StateTree t;
  const Path x = P("a/x");
  Property& p = t.ensureProp(x, PropType::Float);
  p.bindMin = 0.3f;
  p.bindMax = 0.6f;
  p.bindThreshold = 0.9f;
  EXPECT_TRUE(t.bindAs(x, Id("src/a"), BindClass::Value));
  EXPECT_EQ(p.bindMin, 0.f);
  EXPECT_EQ(p.bindMax, 1.f);
  EXPECT_EQ(p.bindThreshold, 0.5f);
  EXPECT_EQ(t.root.version, t.version);
  EXPECT_EQ(t.findNode(P("a"))->ownVersion, t.version);

  ASSERT_TRUE(t.setBindRange(x, 0.2f, 0.4f));
  EXPECT_TRUE(t.bindAs(x, Id("src/b"), BindClass::Rhythm));
  EXPECT_EQ(p.bindMin, 0.2f);  // not the first bind any more
  EXPECT_EQ(p.bindMax, 0.4f);

  const auto v = t.version;
  EXPECT_TRUE(t.bindAs(x, Id("src/b"), BindClass::Rhythm));
  EXPECT_EQ(t.version, v);

  EXPECT_FALSE(t.bindAs(x, Id("src/b"), C(24)));
  EXPECT_FALSE(t.bindAs(x, Id("src/b"), C(-1)));
  EXPECT_FALSE(t.unbind(x, C(24)));
  EXPECT_FALSE(t.bindAs(P("a/missing"), Id("src/b"), BindClass::Value));
  EXPECT_FALSE(t.unbind(P("a/missing"), BindClass::Value));
  EXPECT_FALSE(t.unbindAll(P("a/missing")));
  EXPECT_FALSE(t.setBindRange(P("a/missing"), 0.f, 1.f));
  EXPECT_FALSE(t.setBindThreshold(P("a/missing"), 0.f));
  EXPECT_EQ(t.version, v);

  EXPECT_TRUE(t.unbind(x, BindClass::Value));
  EXPECT_FALSE(p.binds[0]);
  EXPECT_EQ(t.version, v + 1);
  EXPECT_TRUE(t.unbind(x, BindClass::Value));  // already clear
  EXPECT_EQ(t.version, v + 1);
  EXPECT_TRUE(t.unbindAll(x));
  EXPECT_EQ(t.version, v + 2);
  for (PathId s : p.binds) EXPECT_FALSE(s);
  EXPECT_EQ(p.bindMin, 0.2f);  // range and threshold stay
  EXPECT_TRUE(t.unbindAll(x));
  EXPECT_EQ(t.version, v + 2);
}

TEST(BindEdits, HardBindExcludesOtherClasses) {
  StateTree t;
  const Path x = P("a/x");
  Property& p = t.ensureProp(x, PropType::Float);
  ASSERT_TRUE(t.bindAs(x, Id("src/a"), BindClass::Value));
  ASSERT_TRUE(t.bindAs(x, Id("src/b"), BindClass::Midi));
  EXPECT_TRUE(t.bindAs(x, Id("src/h"), BindClass::Hard));
  for (int c = 0; c < kBindSlots; ++c) EXPECT_EQ(bool(p.binds[c]), c == int(BindClass::Hard)) << c;
  const auto v = t.version;
  for (BindClass c : {BindClass::Value, BindClass::Rhythm, BindClass::Midi, C(6)})
    EXPECT_FALSE(t.bindAs(x, Id("src/c"), c));
  EXPECT_EQ(t.version, v);
  EXPECT_TRUE(t.bindAs(x, Id("src/h2"), BindClass::Hard));  // hard replaces hard
  EXPECT_EQ(p.binds[int(BindClass::Hard)], Id("src/h2"));
  EXPECT_TRUE(t.unbind(x, BindClass::Hard));
  EXPECT_TRUE(t.bindAs(x, Id("src/c"), BindClass::Value));
}

TEST(BindEdits, BindEditOfTransientTriggerStampsOwnVersion) {
  StateTree t;
  Property& trig = t.ensureProp(P("n/go"), PropType::Trigger);
  trig.transient = true;
  Property& val = t.ensureProp(P("m/level"), PropType::Float);
  val.transient = true;
  ASSERT_TRUE(t.bindAs(P("n/go"), Id("src/a"), BindClass::Rhythm));
  EXPECT_EQ(t.findNode(P("n"))->ownVersion, t.version);
  const auto before = t.findNode(P("m"))->ownVersion;
  ASSERT_TRUE(t.bindAs(P("m/level"), Id("src/a"), BindClass::Rhythm));
  EXPECT_EQ(t.findNode(P("m"))->ownVersion, before);
  EXPECT_EQ(t.findNode(P("m"))->version, t.version);
}

TEST(BindEdits, RangeAndThresholdAreClampedAndNonFiniteIgnored) {
  struct Case {
    float a, b;
    float wantMin, wantMax;
  } cases[] = {
      {0.8f, 0.2f, 0.2f, 0.2f},
      {-1.f, 2.f, 0.f, 1.f},
      {0.25f, 0.75f, 0.25f, 0.75f},
      {NAN, 0.5f, 0.1f, 0.9f},
      {0.5f, INFINITY, 0.1f, 0.9f},
  };
  for (const Case& c : cases) {
    StateTree t;
    Property& p = t.ensureProp(P("x"), PropType::Float);
    p.bindMin = 0.1f;
    p.bindMax = 0.9f;
    EXPECT_TRUE(t.setBindRange(P("x"), c.a, c.b));
    EXPECT_EQ(p.bindMin, c.wantMin) << c.a << " " << c.b;
    EXPECT_EQ(p.bindMax, c.wantMax) << c.a << " " << c.b;
  }
  StateTree t;
  Property& p = t.ensureProp(P("x"), PropType::Bool);
  const auto v = t.version;
  EXPECT_TRUE(t.setBindThreshold(P("x"), NAN));
  EXPECT_TRUE(t.setBindThreshold(P("x"), 0.5f));  // equal to the default
  EXPECT_EQ(t.version, v);
  EXPECT_TRUE(t.setBindThreshold(P("x"), 7.f));
  EXPECT_EQ(p.bindThreshold, 1.f);
  EXPECT_EQ(t.version, v + 1);
}

TEST(BindMapping, FromSignal) {
  Property b(PropType::Bool);
  EXPECT_EQ(Property::fromSignal(b, 0.5f), 1.f);
  EXPECT_EQ(Property::fromSignal(b, 0.49f), 0.f);
  EXPECT_EQ(Property::fromSignal(b, NAN), 0.f);

  Property o(PropType::Option);
  o.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b", "c", "d"});
  EXPECT_EQ(Property::fromSignal(o, 1.f), 3.f);
  EXPECT_EQ(Property::fromSignal(o, 0.24f), 0.f);
  EXPECT_EQ(Property::fromSignal(o, 0.5f), 2.f);
  EXPECT_TRUE(std::isnan(Property::fromSignal(o, NAN)));
  Property one(PropType::Option);
  EXPECT_EQ(Property::fromSignal(one, 0.9f), 0.f);

  Property lg(PropType::Float);
  lg.scale = 1;
  lg.minValue = 2.f;
  lg.maxValue = 200.f;
  EXPECT_FLOAT_EQ(Property::fromSignal(lg, 0.f), 2.f);
  EXPECT_FLOAT_EQ(Property::fromSignal(lg, 0.5f), 20.f);
  EXPECT_FLOAT_EQ(Property::fromSignal(lg, 1.f), 200.f);

  Property i(PropType::Int);
  i.minValue = 0.f;
  i.maxValue = 10.f;
  i.bindMin = 0.5f;
  EXPECT_EQ(Property::fromSignal(i, 0.f), 5.f);
  EXPECT_EQ(Property::fromSignal(i, 0.1f), 6.f);  // 5.5 rounds away from zero
  EXPECT_EQ(Property::fromSignal(i, 2.f), 10.f);
  i.maxValue = 0.f;
  EXPECT_EQ(Property::fromSignal(i, 0.7f), 0.f);

  Property f(PropType::Float);
  f.minValue = -1.f;
  f.maxValue = 1.f;
  EXPECT_FLOAT_EQ(Property::fromSignal(f, 0.25f), -0.5f);
  EXPECT_FLOAT_EQ(Property::fromSignal(f, -3.f), -1.f);
}

namespace {
// One target bound in five classes to five signal / value sources.
struct ResolverFixture : ::testing::Test {
  StateTree t;
  BindResolver r;
  BindClass entity{};
  const Path target = P("deck/opacity");

  void SetUp() override {
    bindclasses::setProtocolClass("midiR", BindClass::Midi);
    bindclasses::setProtocolClass("oscR", BindClass::Osc);
    entity = bindclasses::registerEntity("lfoR");
    for (const char* s : {"protocols/midiR/a", "protocols/oscR/a", "lfoR/out", "rhythm/beat"}) {
      Property& p = t.ensureProp(P(s), PropType::Float);
      p.signal = true;
    }
    t.ensureProp(P("value/src"), PropType::Float);
    Property& tp = t.ensureProp(target, PropType::Float);
    tp.fval = 0.25f;
    tp.maxValue = 10.f;
    for (const char* s : {"protocols/midiR/a", "protocols/oscR/a", "lfoR/out", "rhythm/beat"})
      EXPECT_TRUE(t.bind(target, Id(s)));
    EXPECT_TRUE(t.bindAs(target, Id("value/src"), BindClass::Value));
    set("protocols/midiR/a", 0.1f);
    set("protocols/oscR/a", 0.2f);
    set("lfoR/out", 0.3f);
    set("rhythm/beat", 0.4f);
    set("value/src", 7.f);
  }
  void set(const char* p, float v) { t.setFloat(P(p), v); }
  BoundValue step() {
    ++r.epoch;
    r.refresh(t);
    return r.resolve(t, *t.findProp(target));
  }
};
}  // namespace

TEST_F(ResolverFixture, TiesGoByClassPriorityLaterChangesWin) {
  BoundValue b = step();
  EXPECT_TRUE(b.bound);
  EXPECT_TRUE(b.resolved);
  EXPECT_EQ(b.winner, BindClass::Midi);
  EXPECT_FLOAT_EQ(b.value, 1.f);
  struct Step {
    BindClass drop;
    BindClass winner;
    float value;
  } steps[] = {
      {BindClass::Midi, BindClass::Osc, 2.f},
      {BindClass::Osc, entity, 3.f},
      {entity, BindClass::Rhythm, 4.f},
      {BindClass::Rhythm, BindClass::Value, 7.f},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(t.unbind(target, s.drop));
    --r.epoch;  // resolve again within the same epoch: every source changed at epoch 1
    b = step();
    EXPECT_EQ(b.winner, s.winner);
    EXPECT_FLOAT_EQ(b.value, s.value);
  }
}

TEST_F(ResolverFixture, ChangedLaterBeatsPriorityHardTakesAll) {
  step();
  set("rhythm/beat", 0.9f);
  BoundValue b = step();
  EXPECT_EQ(b.winner, BindClass::Rhythm);
  EXPECT_FLOAT_EQ(b.value, 9.f);
  b = step();  // nothing changed: the last change still wins
  EXPECT_EQ(b.winner, BindClass::Rhythm);

  t.ensureProp(P("hard/src"), PropType::Float).fval = 3.f;
  ASSERT_TRUE(t.bindAs(target, Id("hard/src"), BindClass::Hard));
  set("rhythm/beat", 0.1f);
  b = step();
  EXPECT_EQ(b.winner, BindClass::Hard);
  EXPECT_FLOAT_EQ(b.value, 3.f);
}

TEST_F(ResolverFixture, RemovedSourcesLeaveTheStoredValue) {
  t.root.removeKey(P("protocols"));
  t.root.removeKey(P("lfoR"));
  t.root.removeKey(P("rhythm"));
  t.root.removeKey(P("value"));
  BoundValue b = step();
  EXPECT_TRUE(b.bound);
  EXPECT_FALSE(b.resolved);
  EXPECT_FALSE(b.winner);
  EXPECT_EQ(b.value, 0.25f);
}

TEST(BindResolver, DirectClassesTakeValuesUnmappedSignalsOnlyForOthers) {
  StateTree t;
  BindResolver r;
  t.ensureProp(P("src/v"), PropType::Float).fval = 0.7f;
  t.ensureProp(P("src/text"), PropType::Text).fval = 0.3f;
  t.ensureProp(P("t/b"), PropType::Bool);
  t.ensureProp(P("t/i"), PropType::Int);
  const Property& bt = *t.findProp(P("t/b"));  // both made before taking references: the vector grows
  const Property& it = *t.findProp(P("t/i"));
  ASSERT_TRUE(t.bindAs(P("t/b"), Id("src/v"), BindClass::Value));
  ASSERT_TRUE(t.bindAs(P("t/i"), Id("src/v"), BindClass::Value));
  // Unrefreshed: values come straight from the tree.
  BoundValue b = r.resolve(t, bt);
  EXPECT_FLOAT_EQ(b.value, 0.7f);
  EXPECT_EQ(r.resolve(t, it).value, 1.f);
  ++r.epoch;
  r.refresh(t);
  ASSERT_EQ(r.sources.size(), 2u);
  EXPECT_FLOAT_EQ(r.resolve(t, bt).value, 0.7f);

  // A non-signal source is not live in the Rhythm class, a text one not in Value.
  t.ensureProp(P("u/f"), PropType::Float).fval = 0.5f;
  ASSERT_TRUE(t.bindAs(P("u/f"), Id("src/v"), BindClass::Rhythm));
  ASSERT_TRUE(t.bindAs(P("u/f"), Id("src/text"), BindClass::Value));
  b = r.resolve(t, *t.findProp(P("u/f")));
  EXPECT_TRUE(b.bound);
  EXPECT_FALSE(b.resolved);
  EXPECT_EQ(b.value, 0.5f);

  BoundValue unbound = r.resolve(t, *t.findProp(P("src/v")));
  EXPECT_FALSE(unbound.bound);
  EXPECT_TRUE(unbound.resolved);
  EXPECT_FLOAT_EQ(unbound.value, 0.7f);

  // A NaN source counts as changed every refresh and maps to the stored value.
  t.findProp(P("src/v"))->fval = NAN;
  ++r.epoch;
  r.refresh(t);
  EXPECT_EQ(r.find(Id("src/v"))->changedEpoch, r.epoch);
  EXPECT_FLOAT_EQ(r.resolve(t, bt).value, 0.f);
  EXPECT_EQ(r.find(PathId(0xfffffff0u)), nullptr);
}
