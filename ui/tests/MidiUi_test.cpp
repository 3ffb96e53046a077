// The MIDI parts of the protocol windows, drawn headless over a small tree
// and driven by clicks and typing; what they change is read from the outbox.
#include <gtest/gtest.h>

#include <string>

#include "ProtocolWindowHarness.h"
#include "ovrak/ui/MidiUi.h"

namespace ovrak::protocols::ui {
namespace {

class MidiUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.put("protocols/midi/enabled", 1.f);
    p.put("protocols/midi/endpoints/launch/enabled", 1.f);
    p.putText("protocols/midi/endpoints/launch/outPort", "");
    for (const char* key : {"msgType", "channel", "number", "inMin", "inMax", "sensitivity"})
      p.put(std::string("protocols/midi/maps/m1/") + key, 0.f);
    p.put("protocols/midi/maps/m1/msgType", 1.f);
  }
  void drawCells() {
    p.body = [&](ProtocolUiCtx& ctx) {
      midi.drawEndpointCells(ctx, "launch", p.node("protocols/midi/endpoints/launch"));
    };
  }
  void drawMap(int mode) {
    p.body = [&, mode](ProtocolUiCtx& ctx) {
      const StateNode& map = p.node("protocols/midi/maps/m1");
      midi.drawMapFields(ctx, "m1", map);
      midi.drawInputRange(ctx, "m1", map, mode);
      midi.drawModeFields(ctx, "m1", map, mode);
    };
  }

  test::ProtocolWindowHarness p{"midi"};
  MidiUi midi;
};

TEST_F(MidiUiTest, AnAbsentFeedbackPortStaysShownAndTwinNamesStaySeparate) {
  p.putText("protocols/midi/outPorts", "pad_1\tLaunchpad\npad_2\tLaunchpad\nno tab here\n");
  p.putText("protocols/midi/endpoints/launch/outPort", "gone");
  p.putText("protocols/midi/endpoints/launch/feedbackTo", "pad_1");
  drawCells();
  p.click("##outport");
  EXPECT_TRUE(p.h.probes.count("absent")) << "the stored key shows as \"gone (absent)\"";
  EXPECT_TRUE(p.h.probes.count("port/pad_1"));
  EXPECT_TRUE(p.h.probes.count("port/pad_2"));
  EXPECT_EQ(p.h.probes.size(), 4u) << "auto, absent and two ports; the line without a tab is skipped";
  p.click("absent");
  EXPECT_TRUE(p.h.outbox.entries().empty()) << "the absent item only shows what is stored";

  p.click("##outport");
  p.click("port/pad_2");
  EXPECT_EQ(p.writtenText("protocols/midi/endpoints/launch/outPort"), "pad_2");
  p.click("##outport");
  p.click("auto");
  EXPECT_EQ(p.writtenText("protocols/midi/endpoints/launch/outPort"), "") << "Auto stores an empty outPort";
}

TEST_F(MidiUiTest, ADisabledDeviceHasNoFeedbackCell) {
  p.put("protocols/midi/endpoints/launch/enabled", 0.f);
  drawCells();
  EXPECT_FALSE(p.drawn("##outport"));
}

TEST_F(MidiUiTest, TypedNumbersAreClampedBeforeTheyAreWritten) {
  drawMap(0);
  p.expectWrites({
      {"Channel (0=Any)", "20", "protocols/midi/maps/m1/channel", 16.f},
      {"Channel (0=Any)", "-3", "protocols/midi/maps/m1/channel", 0.f},
      {"Note/CC #", "200", "protocols/midi/maps/m1/number", 127.f},
  });
}

TEST_F(MidiUiTest, APitchBendMapHasNoNumberToType) {
  p.put("protocols/midi/maps/m1/msgType", 2.f);
  drawMap(0);
  p.typeInto("Note/CC #", "12");
  EXPECT_EQ(p.written("protocols/midi/maps/m1/number"), std::nullopt);

  p.click("Type");
  p.click("Poly Aftertouch");
  EXPECT_EQ(p.written("protocols/midi/maps/m1/msgType"), 5.f);
}

TEST_F(MidiUiTest, TheRangeIsInMidiUnitsAndOnlyForModesThatReadIt) {
  struct Case {
    int mode;
    bool range, sensitivity;
  };
  const Case cases[] = {{0, true, false},  {1, false, true},  {2, false, true}, {3, false, true},
                        {4, false, false}, {5, false, false}, {6, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(midi.modeNames()[std::size_t(c.mode)]);
    drawMap(c.mode);
    p.idle();
    EXPECT_EQ(p.h.probes.count("In min") + p.h.probes.count("In max"), c.range ? 2u : 0u);
    EXPECT_EQ(p.h.probes.count("Sensitivity"), c.sensitivity ? 1u : 0u);
    EXPECT_EQ(midi.modeIsContinuous(c.mode), c.range) << "the feedback combo goes with the range";
  }
}

TEST_F(MidiUiTest, RangeAndSensitivityValuesAreWrittenBackClamped) {
  struct Case {
    int mode;
    const char* slider;
    const char* typed;
    const char* key;
    float stored;
  };
  const Case cases[] = {
      {0, "In max", "63.5", "inMax", 0.5f},   // MIDI units back to 0..1
      {6, "In min", "300", "inMin", 1.f},
      {1, "Sensitivity", "0.5", "sensitivity", 0.1f},
      {2, "Sensitivity", "0", "sensitivity", 0.001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slider) + " " + c.typed);
    drawMap(c.mode);
    p.h.outbox = UiOutbox();
    p.typeInto(c.slider, c.typed, true);
    const auto v = p.written(std::string("protocols/midi/maps/m1/") + c.key);
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, c.stored, 1e-6f);
  }
}

TEST_F(MidiUiTest, TheSwitchClosesAndOpensEveryDevicePort) {
  p.body = [&](ProtocolUiCtx& ctx) { midi.drawEnable(ctx); };
  p.click("Enable MIDI");
  EXPECT_EQ(p.written("protocols/midi/enabled"), 0.f);
  p.click("Enable MIDI");
  EXPECT_EQ(p.written("protocols/midi/enabled"), 1.f);
}

TEST(MidiUiText, InputLinesNameTypeNumberChannelAndDevice) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  struct Case {
    float type, number, channel, endpoint;  // negative: missing
    const char* line;
  };
  const Case cases[] = {
      {1.f, 7.f, 1.f, 2.f, "CC 7 \u00B7 Ch 1 \u00B7 Dev 2"},
      {2.f, 5.f, 3.f, 1.f, "Pitch Bend \u00B7 Ch 3 \u00B7 Dev 1"},
      {2.f, -1.f, -1.f, -1.f, "Pitch Bend \u00B7 Ch Any \u00B7 Any Dev"},
      {0.f, -1.f, 0.f, 0.f, "Note 0 \u00B7 Ch Any \u00B7 Any Dev"},
      {-1.f, 7.f, 1.f, 1.f, "None"},
      {9.f, 7.f, 1.f, 1.f, "None"},
      {5.4f, 60.f, 16.f, 8.f, "Poly Aftertouch 60 \u00B7 Ch 16 \u00B7 Dev 8"},
  };
  const MidiUi midi;
  for (const Case& c : cases) {
    StateNode map;
    const auto set = [&](const char* key, float v) {
      if (v >= 0.f) map.ensureProp(keys::intern(key), PropType::Float).fval = v;
    };
    set("msgType", c.type);
    set("number", c.number);
    set("channel", c.channel);
    set("endpoint", c.endpoint);
    EXPECT_EQ(midi.describeInput(ui, map), c.line);
  }
}

}  // namespace
}  // namespace ovrak::protocols::ui
