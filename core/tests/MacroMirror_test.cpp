// Macro values mirrored from their target parameters: the mapping by type,
// which parameters a macro may target, which sources the mirror covers, and
// how it writes (through the setter, or in place with the stamps cleared so
// that the next sync into the tree looks at the macros again).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TestPaths.h"
#include "ovrak/Binds.h"
#include "ovrak/MacroMirror.h"
#include "ovrak/StateTree.h"

namespace ovrak {
namespace {

using testing::P;

// compositor/decks/<deck>/(layers|preview/layers)/<layer>/<part>
std::string mmSource(int deck, int layer, const char* part = "content", bool preview = false) {
  return "compositor/decks/" + std::to_string(deck) + (preview ? "/preview" : "") + "/layers/" +
         std::to_string(layer) + "/" + part;
}

// A live deck whose source has macro `macro` aimed at float parameter "gain" (0..10, value 5).
StateTree mmTree(int deck, int layer, int macro, const char* part = "content", bool preview = false) {
  StateTree t;
  t.ensureProp(P("compositor/decks/" + std::to_string(deck) + "/live"), PropType::Float).fval = 1.f;
  const std::string src = mmSource(deck, layer, part, preview);
  Property& gain = t.ensureProp(P(src + "/params/gain"), PropType::Float);
  gain.minValue = 0.f;
  gain.maxValue = 10.f;
  gain.fval = 5.f;
  const std::string m = src + "/macros/" + std::to_string(macro);
  t.ensureProp(P(m + "/param"), PropType::Text).sval = "gain";
  t.ensureProp(P(m + "/value"), PropType::Float).fval = 0.f;
  return t;
}

float mmValue(const StateTree& t, const std::string& path) { return t.findProp(P(path))->fval; }

Property mmProp(PropType type, float lo, float hi, int scale = 0, int options = 0) {
  Property p;
  p.type = type;
  p.minValue = lo;
  p.maxValue = hi;
  p.scale = scale;
  if (options > 0) p.optionNames = std::make_shared<std::vector<std::string>>(std::size_t(options), "x");
  return p;
}

TEST(MacroNormalise, MapsTargetValuesByTypeAndScale) {
  const struct {
    const char* name;
    Property target;
    float value;
    float expected;
  } rows[] = {
      {"bool low", mmProp(PropType::Bool, 0, 1), 0.49f, 0.f},
      {"bool high", mmProp(PropType::Bool, 0, 1), 0.5f, 1.f},
      {"option of one name", mmProp(PropType::Option, 0, 0, 0, 1), 0.f, 0.f},
      {"option 2 of 4", mmProp(PropType::Option, 0, 3, 0, 4), 2.f, 0.625f},
      {"option past the end", mmProp(PropType::Option, 0, 3, 0, 4), 9.f, 0.875f},
      {"linear float", mmProp(PropType::Float, -1, 1), 0.5f, 0.75f},
      {"above the maximum", mmProp(PropType::Float, 0, 1), 3.f, 1.f},
      {"int, no rounding on the way in", mmProp(PropType::Int, 0, 10), 5.5f, 0.55f},
      {"equal minimum and maximum", mmProp(PropType::Float, 2, 2), 2.f, 0.f},
      {"logarithmic", mmProp(PropType::Float, 1, 100, 1), 10.f, 0.5f},
      {"logarithmic at minimum 0 is linear", mmProp(PropType::Float, 0, 100, 1), 25.f, 0.25f},
      {"logarithmic below zero", mmProp(PropType::Float, 1, 100, 1), -3.f, 0.f},
  };
  for (const auto& r : rows) EXPECT_NEAR(macro::normalise(r.target, r.value), r.expected, 1e-6f) << r.name;
}

TEST(MacroTarget, ANamedBindableParameterOnly) {
  const std::string src = mmSource(0, 0);
  const struct {
    const char* name;
    const char* param;  // the macro's "param" text
    PropType type;
    bool bindable;
    bool targeted;
  } rows[] = {
      {"a float parameter", "gain", PropType::Float, true, true},
      {"an empty name", "", PropType::Float, true, false},
      {"a name nothing interned", "neverInternedMacroTarget9", PropType::Float, true, false},
      {"not bindable", "gain", PropType::Float, false, false},
      {"a trigger", "gain", PropType::Trigger, true, false},
  };
  for (const auto& r : rows) {
    StateTree t = mmTree(0, 0, 2);
    Property& gain = *t.findProp(P(src + "/params/gain"));
    gain.type = r.type;
    gain.bindable = r.bindable;
    t.findProp(P(src + "/macros/2/param"))->sval = r.param;
    EXPECT_EQ(macro::targetParam(*t.findNode(P(src)), 2) != nullptr, r.targeted) << r.name;
    EXPECT_EQ(keys::find("neverInternedMacroTarget9"), std::nullopt) << "the lookup interned the name";
    macro::mirrorTree(t, nullptr, false);
    EXPECT_FLOAT_EQ(mmValue(t, src + "/macros/2/value"), r.targeted ? 0.5f : 0.f) << r.name;
  }
}

TEST(MacroMirror, CoversMainSideSourcesOfLiveDecksOnly) {
  const struct {
    const char* name;
    StateTree tree;
    std::string value;
    float expected;
  } rows[] = {
      {"content", mmTree(3, 15, 7, "content"), mmSource(3, 15, "content") + "/macros/7/value", 0.5f},
      {"mask", mmTree(0, 4, 0, "mask"), mmSource(0, 4, "mask") + "/macros/0/value", 0.5f},
      {"preview side", mmTree(1, 0, 0, "content", true), mmSource(1, 0, "content", true) + "/macros/0/value", 0.f},
  };
  for (const auto& r : rows) {
    StateTree t = r.tree;
    macro::mirrorTree(t, nullptr, false);
    EXPECT_FLOAT_EQ(mmValue(t, r.value), r.expected) << r.name;
  }
  StateTree idle = mmTree(2, 0, 0);
  idle.findProp(P("compositor/decks/2/live"))->fval = 0.f;
  macro::mirrorTree(idle, nullptr, false);
  EXPECT_FLOAT_EQ(mmValue(idle, mmSource(2, 0) + "/macros/0/value"), 0.f) << "a deck that is not live";
}

TEST(MacroMirror, ABoundTargetFollowsItsResolvedValueWithoutAVersionStep) {
  StateTree t = mmTree(0, 1, 3);
  const std::string src = mmSource(0, 1);
  Property& level = t.ensureProp(P("rhythmbox/ch/0/out"), PropType::Float);
  level.signal = true;
  level.fval = 0.8f;
  t.bindAs(P(src + "/params/gain"), PathId::of(P("rhythmbox/ch/0/out")), BindClass::Rhythm);
  BindResolver resolver;
  ++resolver.epoch;
  resolver.refresh(t);
  const std::uint64_t before = t.version;

  EXPECT_TRUE(macro::mirrorTree(t, &resolver, false));
  EXPECT_NEAR(mmValue(t, src + "/macros/3/value"), 0.8f, 1e-6f);  // 8 of 0..10, not the stored 5
  // Without a resolver the stored value stands in; still no version step, even when recording.
  EXPECT_TRUE(macro::mirrorTree(t, nullptr, true));
  EXPECT_NEAR(mmValue(t, src + "/macros/3/value"), 0.5f, 1e-6f);
  EXPECT_EQ(t.version, before);
}

TEST(MacroMirror, RecordingWritesUnboundTargetsThroughTheTreeOnlyWhenTheyDiffer) {
  StateTree t = mmTree(0, 0, 1);
  const std::string value = mmSource(0, 0) + "/macros/1/value";
  const std::uint64_t v0 = t.version;
  EXPECT_FALSE(macro::mirrorTree(t, nullptr, true));
  EXPECT_FLOAT_EQ(mmValue(t, value), 0.5f);
  const std::uint64_t v1 = t.version;
  EXPECT_GT(v1, v0) << "a recorded write steps the version";
  macro::mirrorTree(t, nullptr, true);
  EXPECT_EQ(t.version, v1) << "an unchanged value was written again";
}

TEST(MacroMirror, ThePadCopiesTheSelectedSourcesStoredMacros) {
  StateTree t = mmTree(0, 2, 4);
  const std::string src = mmSource(0, 2);
  t.findProp(P(src + "/macros/4/value"))->fval = 0.3f;  // stored, differs from the target
  for (int i = 0; i < 8; ++i) t.ensureProp(P("macros/sel/" + std::to_string(i) + "/value"), PropType::Float).fval = 0.9f;
  t.ensureProp(P("ui/selectionKind"), PropType::Float).fval = 0.f;
  t.ensureProp(P("ui/selectionIndex"), PropType::Float).fval = float(2 * 2);  // generator slot of layer 2's content
  macro::mirrorTree(t, nullptr, false);
  EXPECT_FLOAT_EQ(mmValue(t, "macros/sel/4/value"), 0.5f) << "the pad does not follow the mirrored macro";
  EXPECT_FLOAT_EQ(mmValue(t, "macros/sel/0/value"), 0.9f) << "a macro without a target moved its pad slot";

  // A layer selected instead of a generator source: the pad keeps its values.
  t.findProp(P("ui/selectionKind"))->fval = 1.f;
  t.findProp(P("macros/sel/4/value"))->fval = 0.1f;
  macro::mirrorTree(t, nullptr, false);
  EXPECT_FLOAT_EQ(mmValue(t, "macros/sel/4/value"), 0.1f);
}

TEST(MacroMirror, ASyncIntoTheTreeRestoresWhatTheMirrorWroteInPlace) {
  // The interface mirrors into its copy; the copy goes back to the
  // application, whose next sync into it must not keep the mirrored values.
  StateTree source = mmTree(0, 0, 0);
  for (int i = 0; i < 8; ++i) source.ensureProp(P("macros/sel/" + std::to_string(i) + "/value"), PropType::Float);
  source.ensureProp(P("ui/selectionKind"), PropType::Float).fval = 0.f;
  source.ensureProp(P("ui/selectionIndex"), PropType::Float).fval = 0.f;
  StateTree copy;
  StateTree::syncInto(source, copy, false, false);
  macro::mirrorTree(copy, nullptr, false);
  const std::string value = mmSource(0, 0) + "/macros/0/value";
  ASSERT_FLOAT_EQ(mmValue(copy, value), 0.5f);
  ASSERT_FLOAT_EQ(mmValue(copy, "macros/sel/0/value"), 0.5f);
  StateTree::syncInto(source, copy, false, false);
  EXPECT_FLOAT_EQ(mmValue(copy, value), 0.f);
  EXPECT_FLOAT_EQ(mmValue(copy, "macros/sel/0/value"), 0.f);
}

}  // namespace
}  // namespace ovrak
