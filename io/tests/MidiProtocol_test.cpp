#include <cmath>
#include <filesystem>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "MidiFakeApi.h"
#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

MidiApi* midiProtoTestApi = nullptr;

std::unique_ptr<Protocol> midiProtoCreate(ProtocolHost& host) {
  return std::make_unique<MidiProtocol>(host, *midiProtoTestApi, host.midiSync());
}

// The registry with MIDI on the fake library.
std::vector<ProtocolKind> midiProtoKinds() {
  std::vector<ProtocolKind> kinds = registry();
  kinds[0].create = &midiProtoCreate;
  return kinds;
}

// The protocol set on a plain tree, MIDI reading the fake bus.
struct MidiProtoRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-midiproto-" + std::to_string(std::random_device{}()));
  MidiFakeBus bus;
  MidiFakeApi api{bus};
  TestHost host;
  StoreHub hub{(fs::create_directories(folder), folder.string())};
  std::unique_ptr<ProtocolSet> set;
  CommandRegistry commands;

  explicit MidiProtoRig(MidiSyncExchange* sync = nullptr) {
    host.sync = sync;
    midiProtoTestApi = &api;
    set = std::make_unique<ProtocolSet>(host, midiProtoKinds());
    ProtocolSet::describeTree(host.tree_, midiProtoKinds());
    host.tree_.ensureProp(paths::parse("test/level"), PropType::Float);
    host.tree_.ensureProp(paths::parse("test/on"), PropType::Bool);
    host.tree_.ensureProp(paths::parse("test/go"), PropType::Trigger);
    set->attachStores(hub);
    set->startAll();
    commands.attach(host.tree_);
    set->publishCommands(commands);
  }
  ~MidiProtoRig() {
    hub.flushAll(host.tree_);
    set.reset();  // stops the MIDI threads before the bus goes
    fs::remove_all(folder);
  }
  MidiProtocol& midi() { return static_cast<MidiProtocol&>(*set->protocols[0]); }
  void tick() {
    host.clock += 0.01;
    set->tickInputs();
  }
  // Ticks until `done` holds.
  bool tickUntil(const std::function<bool()>& done) {
    return midiEventually([&] {
      tick();
      return done();
    });
  }
  const Property* prop(const std::string& path) { return host.tree_.findProp(paths::parse(path)); }
  float value(const std::string& path) { return prop(path)->fval; }
  void set_(const std::string& path, float v) { host.tree_.setFloat(paths::parse(path), v); }
  void fire(const std::string& path) {
    ASSERT_TRUE(host.tree_.fire(paths::parse(path))) << path;
    commands.settle();
    set->runCommands(&commands);
  }
  // Sends one message from the device and ticks until the protocol saw it.
  void send(const std::string& port, std::vector<std::uint8_t> bytes) {
    const std::size_t before = midi().monitor[port].size();
    const double lastTime = before ? midi().monitor[port].back().time : -1.0;
    bus.queue(port, std::move(bytes));
    ASSERT_TRUE(tickUntil([&] {
      const auto& lines = midi().monitor[port];
      return lines.size() > before || (!lines.empty() && lines.back().time != lastTime);
    }));
  }
  // A device "Pad" present and enabled, its input port open.
  void plugPad() {
    bus.setPorts({"Pad"}, {"Pad"});
    ASSERT_TRUE(tickUntil([&] { return prop("protocols/midi/endpoints/Pad/present") && value("protocols/midi/endpoints/Pad/present") == 1.f; }));
    set_("protocols/midi/endpoints/Pad/enabled", 1.f);
    ASSERT_TRUE(tickUntil([&] { return bus.openedCount("Pad") >= 1; }));
  }
};

TEST(MidiProtocolTest, DevicesFollowThePortsAndFeedbackPairsByPosition) {
  MidiProtoRig rig;
  rig.bus.setPorts({"Pad", "Pad", "Keys"}, {"Pad", "Pad", "Lights 1"});
  ASSERT_TRUE(rig.tickUntil([&] { return rig.prop("protocols/midi/endpoints/Keys/name"); }));
  ASSERT_TRUE(rig.tickUntil([&] { return !rig.prop("protocols/midi/outPorts")->sval.empty(); }));
  EXPECT_EQ(rig.prop("protocols/midi/outPorts")->sval, "Pad\tPad\nPad#2\tPad\nLights_1\tLights 1\n");
  EXPECT_EQ(rig.prop("protocols/midi/endpoints/Pad#2/name")->sval, "Pad");
  for (const char* slug : {"Pad", "Pad#2", "Keys"}) rig.set_(std::string("protocols/midi/endpoints/") + slug + "/enabled", 1.f);
  rig.tick();
  EXPECT_EQ(rig.midi().routes.at("Pad#2"), "Pad#2");
  EXPECT_EQ(rig.midi().routes.at("Keys"), "Keys");  // no output of its base: its own key
  EXPECT_EQ(rig.prop("protocols/midi/endpoints/Pad#2/feedbackTo")->sval, "Pad#2");
  ASSERT_TRUE(rig.tickUntil([&] { return rig.bus.openedCount("Keys") == 1 && rig.bus.openedCount("Pad") == 2; }));
  EXPECT_EQ(rig.bus.openedCount("Keys", false), 0);  // its feedback port is not listed

  // Unplugged: absent, its port closed. Disabled: every list posted empty.
  rig.bus.setPorts({"Pad", "Pad"}, {"Pad", "Pad", "Lights 1"});
  ASSERT_TRUE(rig.tickUntil([&] { return rig.value("protocols/midi/endpoints/Keys/present") == 0.f; }));
  EXPECT_EQ(rig.value("protocols/midi/endpoints/Pad/present"), 1.f);
  rig.set_("protocols/midi/enabled", 0.f);
  rig.tick();
  EXPECT_TRUE(rig.midi().routes.empty());
  EXPECT_EQ(rig.prop("protocols/midi/endpoints/Pad#2/feedbackTo")->sval, "Pad#2");  // left as it was
}

TEST(MidiProtocolTest, PortBaseNamesAndAutomaticOutputs) {
  struct Base {
    const char* key;
    const char* base;
  };
  for (const Base& b : {Base{"Synth_1", "Synth"}, {"S_1", "S"}, {"Synth_", "Synth_"}, {"_1", "_1"},
                        {"Synth#2", "Synth"}, {"Synth_1#3", "Synth"}, {"Synth#x", "Synth#x"}, {"Synth_12", "Synth"}})
    EXPECT_EQ(midiPortBaseName(b.key), b.base) << b.key;

  struct Route {
    const char* key;
    std::vector<std::string> inputs, outputs;
    const char* port;
  };
  const Route routes[] = {
      {"Pad#2", {"Pad", "Pad#2"}, {"Pad", "Pad#2"}, "Pad#2"},
      {"Pad#2", {"Pad", "Pad#2"}, {"Pad_1"}, "Pad_1"},              // one output of the base
      {"Pad", {"Pad", "Pad#2"}, {"Pad", "Pad_1", "Pad_2"}, "Pad"},  // its own key
      {"Pad#2", {"Pad", "Pad#2"}, {"Pad_1", "Pad_2", "Pad_3"}, "Pad#2"},
      {"Keys", {"Keys"}, {}, "Keys"},
  };
  for (const Route& r : routes) EXPECT_EQ(autoOutputPort(r.key, r.inputs, r.outputs), r.port) << r.key;
}

// One row per map mode and message: the value the map takes from `current`.
TEST(MidiProtocolTest, ValueByModeTable) {
  struct Row {
    const char* what;
    int mode, type;
    std::uint8_t status, data1, data2;
    float current, want;
    float inMin = 0.f, inMax = 1.f, outMin = 0.f, outMax = 1.f;
    bool invert = false;
  };
  const Row rows[] = {
      {"absolute CC", 0, 1, 0xB0, 7, 127, 0.3f, 1.f},
      {"velocity note", 6, 0, 0x90, 60, 64, 0.f, 64 / 127.f},
      {"note off reads 0", 0, 0, 0x80, 60, 99, 0.5f, 0.f},
      {"pitch bend centre", 0, 2, 0xE0, 0, 64, 0.f, 8192 / 16383.f},
      {"program reads data1", 0, 3, 0xC0, 127, 0, 0.f, 1.f},
      {"pressure reads data1", 0, 4, 0xD0, 0, 0, 0.7f, 0.f},
      {"inverted output range", 0, 1, 0xB0, 7, 127, 0.f, 0.25f, 0.f, 1.f, 0.25f, 0.75f, true},
      {"in range equal", 0, 1, 0xB0, 7, 90, 0.f, 0.2f, 0.5f, 0.5f, 0.2f, 0.9f},
      {"in range equal inverted", 0, 1, 0xB0, 7, 90, 0.f, 0.9f, 0.5f, 0.5f, 0.2f, 0.9f, true},
      {"2's comp up", 1, 1, 0xB0, 7, 1, 0.5f, 0.51f},
      {"2's comp down", 1, 1, 0xB0, 7, 127, 0.5f, 0.49f},
      {"2's comp clamped", 1, 1, 0xB0, 7, 63, 0.99f, 1.f},
      {"2's comp inside out range", 1, 1, 0xB0, 7, 65, 0.3f, 0.2f, 0.f, 1.f, 0.2f, 0.8f},
      {"bin offset", 2, 1, 0xB0, 7, 66, 0.5f, 0.52f},
      {"signed bit negative", 3, 1, 0xB0, 7, 64 + 3, 0.5f, 0.47f},
      {"signed bit inverted", 3, 1, 0xB0, 7, 3, 0.5f, 0.47f, 0.f, 1.f, 0.f, 1.f, true},
      {"toggle press", 4, 0, 0x90, 60, 100, 0.f, 1.f},
      {"toggle press again", 4, 0, 0x90, 60, 100, 1.f, 0.f},
      {"toggle velocity 0", 4, 0, 0x90, 60, 0, 1.f, 1.f},
      {"toggle program change", 4, 3, 0xC0, 0, 0, 0.f, 1.f},
      {"toggle CC low", 4, 1, 0xB0, 7, 63, 0.f, 0.f},
      {"momentary on", 5, 0, 0x90, 60, 1, 0.f, 1.f},
      {"momentary velocity 0", 5, 0, 0x90, 60, 0, 1.f, 0.f},
      {"momentary note off", 5, 0, 0x80, 60, 64, 1.f, 0.f},
      {"momentary inverted", 5, 1, 0xB0, 7, 127, 1.f, 0.f, 0.f, 1.f, 0.f, 1.f, true},
      {"unknown mode", 9, 1, 0xB0, 7, 127, 0.4f, 0.4f},
  };
  StateTree tree;
  for (const Row& r : rows) {
    StateNode map;
    for (auto [key, v] : {std::pair{"mode", float(r.mode)}, {"msgType", float(r.type)}, {"inMin", r.inMin},
                          {"inMax", r.inMax}, {"outMin", r.outMin}, {"outMax", r.outMax},
                          {"invert", r.invert ? 1.f : 0.f}, {"sensitivity", 0.01f}})
      map.ensureProp(keys::intern(key), PropType::Float).fval = v;
    EXPECT_NEAR(midiValueByMode(map, {r.status, r.data1, r.data2}, r.current), r.want, 1e-5f) << r.what;
  }
}

TEST(MidiProtocolTest, TrafficTextsAndLearnLabels) {
  struct Row {
    MidiMessage m;
    const char* text;
  };
  const Row rows[] = {{{0x80, 60, 0}, "CH 1   Note 60 off"},     {{0x9F, 60, 100}, "CH 16  Note 60  v100"},
                      {{0xA0, 61, 5}, "CH 1   Poly AT 61 = 5"},  {{0xB1, 7, 64}, "CH 2   CC 7 = 64"},
                      {{0xC0, 3, 0}, "CH 1   Program 3"},        {{0xD0, 40, 0}, "CH 1   Ch Press 40"},
                      {{0xE0, 0, 64}, "CH 1   Pitch 8192"},       {{0xF8, 0, 0}, "CH 9   F0 0 0"}};
  for (const Row& r : rows) EXPECT_EQ(midiTrafficText(r.m), r.text);
  EXPECT_EQ(midiInputLabel(1, {0xB0, 7, 1}, "Pad"), "CC 7 \u00B7 Ch 1 \u00B7 Pad");
  EXPECT_EQ(midiInputLabel(2, {0xE3, 0, 0}, ""), "Pitch Bend \u00B7 Ch 4");
  int type = -1;
  for (std::uint8_t status : {0x00, 0x7F, 0xF0, 0xF8, 0xFF}) EXPECT_FALSE(midiMessageType(status, type)) << int(status);
}

TEST(MidiProtocolTest, LearnedControlDrivesItsTargetAndRelearnsInsideTheWindow) {
  MidiProtoRig rig;
  rig.plugPad();
  rig.host.tree_.setText(paths::parse("protocols/commands/learnPath"), "test/level");
  rig.fire("protocols/commands/learnArm");
  rig.send("Pad", {0xB0, 7, 64});
  EXPECT_EQ(rig.prop("protocols/midi/maps/m1/name")->sval, "CC 7 \u00B7 Ch 1 \u00B7 Pad");
  EXPECT_EQ(rig.value("protocols/midi/maps/m1/endpoint"), 1.f);  // the device took ordinal 1
  EXPECT_EQ(rig.value("protocols/midi/endpoints/Pad/ordinal"), 1.f);
  EXPECT_EQ(rig.prop("test/level")->binds[2], PathId::fromText("protocols/midi/maps/m1/out"));
  EXPECT_FLOAT_EQ(rig.value("protocols/midi/maps/m1/out"), 64 / 127.f);  // the first value is applied
  EXPECT_EQ(rig.prop("protocols/learn/target")->sval, "");

  // A different control inside two seconds moves the learn onto it.
  rig.send("Pad", {0xB0, 8, 10});
  EXPECT_EQ(rig.value("protocols/midi/maps/m1/number"), 8.f);
  rig.send("Pad", {0xB0, 8, 127});
  EXPECT_FLOAT_EQ(rig.value("protocols/midi/maps/m1/out"), 1.f);
  // Past the window the first control no longer moves or relearns it.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  rig.send("Pad", {0xB0, 7, 0});
  EXPECT_FLOAT_EQ(rig.value("protocols/midi/maps/m1/out"), 1.f);
  EXPECT_EQ(rig.value("protocols/midi/maps/m1/number"), 8.f);
  EXPECT_EQ(rig.midi().monitor["Pad"].back().text, "CH 1   CC 7 = 0");

  // Find names the map a control moves, and swallows it.
  rig.fire("protocols/commands/findByInput");
  rig.send("Pad", {0xB0, 8, 0});
  EXPECT_EQ(rig.prop("protocols/find/result")->sval, "midi/m1");
  EXPECT_FLOAT_EQ(rig.value("protocols/midi/maps/m1/out"), 1.f);
}

TEST(MidiProtocolTest, EveryMatchingMapMovesAndATriggerFiresOncePerPress) {
  MidiProtoRig rig;
  rig.plugPad();
  // Two maps on any device and channel both follow the same note.
  for (const char* target : {"test/level", "test/on"}) {
    MidiProtocol& midi = rig.midi();
    const std::string id = midi.newMap("Any");
    for (auto [key, v] : {std::pair{"msgType", 0.f}, {"number", 50.f}, {"mode", 0.f}})
      rig.set_("protocols/midi/maps/" + id + "/" + key, v);
    midi.assign(id, paths::parse(target));
  }
  rig.send("Pad", {0x95, 50, 127});
  EXPECT_EQ(rig.value("protocols/midi/maps/m1/out"), 1.f);
  EXPECT_EQ(rig.value("protocols/midi/maps/m2/out"), 1.f);

  rig.host.tree_.setText(paths::parse("protocols/commands/learnPath"), "test/go");
  rig.fire("protocols/commands/learnArm");
  rig.send("Pad", {0x90, 36, 100});  // learned and applied: the first press fires
  EXPECT_EQ(rig.value("protocols/midi/maps/m3/mode"), 5.f);
  EXPECT_EQ(rig.prop("protocols/midi/maps/m3/target")->sval, "test/go");
  rig.send("Pad", {0x80, 36, 0});
  rig.send("Pad", {0x90, 36, 90});
  rig.send("Pad", {0x90, 36, 0});
  rig.send("Pad", {0x90, 36, 70});
  EXPECT_EQ(rig.value("test/go"), 3.f);

  // Disabled: messages the input thread already queued still apply.
  rig.bus.queue("Pad", {0x95, 50, 0});
  ASSERT_TRUE(midiEventually([&] {
    std::lock_guard lock(rig.bus.mutex);
    return rig.bus.waiting["Pad"].empty();
  }));
  rig.set_("protocols/midi/enabled", 0.f);
  ASSERT_TRUE(rig.tickUntil([&] { return rig.value("protocols/midi/maps/m1/out") == 0.f; }));
  EXPECT_EQ(rig.value("protocols/midi/maps/m2/out"), 0.f);
}

// The sync readouts follow the newest readings and age out on their own.
TEST(MidiProtocolTest, SyncReadoutsFollowTheNewestReadings) {
  MidiSyncExchange sync;
  struct Row {
    bool clockSeen;
    double bpm, clockAge;
    bool timecodeSeen;
    int rate;
    double timecodeAge;
    float locked, midiBpm, jitter, rateSeen;
  };
  const Row rows[] = {
      {false, 0.0, 0.0, false, 0, 0.0, 0.f, 0.f, 0.f, 0.f},
      {true, 120.0, 0.3, true, 1, 1.0, 1.f, 120.f, 2.5f, 2.f},   // 25 fps seen a second ago
      {true, 120.0, 0.6, true, 2, 1.9, 0.f, 0.f, 0.f, 3.f},      // the clock aged out; 29.97 drop-frame
      {true, 0.0, 0.1, true, 2, 2.1, 0.f, 0.f, 0.f, 0.f},        // no tempo yet; time code aged out
  };
  MidiProtoRig rig(&sync);
  // Only readouts that exist are written.
  for (const char* p : {"tempo/midiLocked", "tempo/midiBpm", "tempo/midiJitterMs", "clocks/timecode/rateSeen"})
    rig.host.tree_.ensureProp(paths::parse(p), PropType::Float);
  for (const Row& r : rows) {
    rig.host.clock = 100.0;
    {
      std::lock_guard lock(sync.latest.mutex);
      sync.latest.clockSeen = r.clockSeen;
      sync.latest.clock.bpm = r.bpm;
      sync.latest.clock.jitterMs = 2.5;
      sync.latest.clock.time = 100.0 - r.clockAge;
      sync.latest.timecodeSeen = r.timecodeSeen;
      sync.latest.timecode.rate = std::uint8_t(r.rate);
      sync.latest.timecode.time = 100.0 - r.timecodeAge;
    }
    rig.set->tickInputs();
    EXPECT_EQ(rig.value("tempo/midiLocked"), r.locked) << r.clockAge;
    EXPECT_EQ(rig.value("tempo/midiBpm"), r.midiBpm) << r.clockAge;
    EXPECT_EQ(rig.value("tempo/midiJitterMs"), r.jitter) << r.clockAge;
    EXPECT_EQ(rig.value("clocks/timecode/rateSeen"), r.rateSeen) << r.timecodeAge;
  }
  // The engine's share takes the clock mailbox: once per posted reading.
  sync.clock.post(MidiClockReading{8.0, true, 128.0, 0.1, 3.0, 1});
  BeatClockSample sample;
  ASSERT_TRUE(sync.takeBeatClock(sample));
  EXPECT_EQ(sample.beats, 8.0);
  EXPECT_TRUE(sample.running);
  EXPECT_EQ(sample.bpm, 128.0);
  EXPECT_EQ(sample.time, 3.0);
  EXPECT_FALSE(sync.takeBeatClock(sample));
}


StateNode midiFeedbackMap(std::initializer_list<std::pair<const char*, float>> fields) {
  StateNode map;
  for (auto [key, v] : fields) map.ensureProp(keys::intern(key), PropType::Float).fval = v;
  return map;
}

// A made message as its bytes, none as an empty list: one comparison shows both.
std::vector<int> midiMade(bool made, const MidiMessage& m) {
  return made ? std::vector<int>{m.status, m.data1, m.data2} : std::vector<int>{};
}
std::vector<int> midiMade(const std::optional<MidiMessage>& m) { return midiMade(m.has_value(), m.value_or(MidiMessage{})); }

TEST(MidiProtocolTest, FeedbackBytesTable) {
  constexpr float kMissing = -100.f;
  struct Row {
    const char* what;
    float mode, type, channel, number, value;
    std::optional<MidiMessage> want;
    float inMin = 0.f, inMax = 1.f, outMin = 0.f, outMax = 1.f;
    bool invert = false;
  };
  const Row rows[] = {
      {"CC half rounds up", 0, 1, 1, 7, 0.5f, MidiMessage{0xB0, 7, 64}},
      {"note on channel 16", 0, 0, 16, 60, 1.f, MidiMessage{0x9F, 60, 127}},
      {"velocity mode", 6, 0, 2, 36, 0.f, MidiMessage{0x91, 36, 0}},
      {"no mode is Absolute", kMissing, 1, 1, 7, 1.f, MidiMessage{0xB0, 7, 127}},
      {"toggle sends nothing", 4, 1, 1, 7, 1.f, std::nullopt},
      {"relative sends nothing", 1, 1, 1, 7, 1.f, std::nullopt},
      {"pitch bend full", 0, 2, 1, 0, 1.f, MidiMessage{0xE0, 127, 127}},
      {"pitch bend centre", 0, 2, 4, 0, 8192 / 16383.f, MidiMessage{0xE3, 0, 64}},
      {"program change", 0, 3, 3, 9, 1.f, MidiMessage{0xC2, 127, 0}},
      {"channel pressure", 0, 4, 1, 9, 0.5f, MidiMessage{0xD0, 64, 0}},
      {"poly aftertouch", 0, 5, 1, 61, 0.25f, MidiMessage{0xA0, 61, 32}},
      {"type None", 0, 6, 1, 7, 1.f, std::nullopt},
      {"unknown type", 0, 9, 1, 7, 1.f, std::nullopt},
      {"no type is Note", 0, kMissing, 1, 60, 1.f, MidiMessage{0x90, 60, 127}},
      {"channel 0 is 1", 0, 1, 0, 7, 0.f, MidiMessage{0xB0, 7, 0}},
      {"no channel is 1", 0, 1, kMissing, 7, 0.f, MidiMessage{0xB0, 7, 0}},
      {"channel above 16", 0, 1, 40, 7, 0.f, MidiMessage{0xBF, 7, 0}},
      {"number above 127", 0, 1, 1, 200, 0.f, MidiMessage{0xB0, 127, 0}},
      {"negative number", 0, 1, 1, -5, 0.f, MidiMessage{0xB0, 0, 0}},
      {"no number", 0, 0, 1, kMissing, 1.f, MidiMessage{0x90, 0, 127}},
      {"value above 1", 0, 1, 1, 7, 2.f, MidiMessage{0xB0, 7, 127}},
      {"inside the output range", 0, 1, 1, 7, 0.5f, MidiMessage{0xB0, 7, 64}, 0.f, 1.f, 0.25f, 0.75f},
      {"below the output range", 0, 1, 1, 7, 0.1f, MidiMessage{0xB0, 7, 0}, 0.f, 1.f, 0.25f, 0.75f},
      {"above the output range", 0, 1, 1, 7, 0.9f, MidiMessage{0xB0, 7, 127}, 0.f, 1.f, 0.25f, 0.75f},
      {"reversed output range", 0, 1, 1, 7, 0.25f, MidiMessage{0xB0, 7, 95}, 0.f, 1.f, 1.f, 0.f},
      {"input range", 0, 1, 1, 7, 0.f, MidiMessage{0xB0, 7, 64}, 0.5f, 1.f},
      {"inverted", 0, 1, 1, 7, 1.f, MidiMessage{0xB0, 7, 0}, 0.f, 1.f, 0.f, 1.f, true},
      {"equal outMin and outMax", 0, 1, 1, 7, 0.5f, std::nullopt, 0.f, 1.f, 0.4f, 0.4f},
  };
  for (const Row& r : rows) {
    StateNode map = midiFeedbackMap({{"inMin", r.inMin}, {"inMax", r.inMax}, {"outMin", r.outMin},
                                     {"outMax", r.outMax}, {"invert", r.invert ? 1.f : 0.f}});
    for (auto [key, v] : {std::pair{"mode", r.mode}, {"msgType", r.type}, {"channel", r.channel}, {"number", r.number}})
      if (v != kMissing) map.ensureProp(keys::intern(key), PropType::Float).fval = v;
    MidiMessage m{1, 2, 3};
    const bool made = midiFeedbackBytes(map, r.value, m);
    EXPECT_EQ(midiMade(made, m), midiMade(r.want)) << r.what;
  }
}

// What the controller sends back for a feedback message reads as the value
// within the change threshold, so its own echo never bounces.
TEST(MidiProtocolTest, FeedbackReadsBackWithinTheThreshold) {
  for (const StateNode& map :
       {midiFeedbackMap({{"mode", 0}, {"msgType", 1}, {"inMin", 0.1f}, {"inMax", 0.9f}, {"outMin", 0.2f}, {"outMax", 0.8f}}),
        midiFeedbackMap({{"mode", 0}, {"msgType", 2}})}) {
    for (int i = 0; i <= 600; ++i) {
      const float v = 0.2f + 0.6f * float(i) / 600.f;
      MidiMessage m;
      ASSERT_TRUE(midiFeedbackBytes(map, v, m));
      EXPECT_LT(std::abs(midiValueByMode(map, m, 0.f) - v), ProtocolBase::kFeedbackThreshold) << v;
    }
  }
}

TEST(MidiProtocolTest, LightBytesTable) {
  struct Row {
    const char* what;
    float type, channel, number;
    LightEntry entry;
    std::optional<MidiMessage> want;
  };
  const Row rows[] = {
      {"note on the map's channel", 0, 3, 36, {29.f, 0}, MidiMessage{0x92, 36, 29}},
      {"CC", 1, 1, 20, {127.f, 0}, MidiMessage{0xB0, 20, 127}},
      {"no type is Note", -1, 1, 36, {5.f, 0}, MidiMessage{0x90, 36, 5}},
      {"pitch bend has no light", 2, 1, 36, {5.f, 0}, std::nullopt},
      {"the entry's channel wins", 0, 3, 36, {21.f, 2}, MidiMessage{0x91, 36, 21}},
      {"an entry channel 17 is the map's", 0, 3, 36, {21.f, 17}, MidiMessage{0x92, 36, 21}},
      {"map channel 0 is 1", 0, 0, 36, {1.f, 0}, MidiMessage{0x90, 36, 1}},
      {"value rounds", 0, 1, 36, {20.6f, 0}, MidiMessage{0x90, 36, 21}},
      {"value above 127", 0, 1, 36, {1e30f, 0}, MidiMessage{0x90, 36, 127}},
      {"negative value", 0, 1, 36, {-3.f, 0}, MidiMessage{0x90, 36, 0}},
      {"number above 127", 1, 1, 300, {1.f, 0}, MidiMessage{0xB0, 127, 1}},
  };
  for (const Row& r : rows) {
    StateNode map = midiFeedbackMap({{"channel", r.channel}, {"number", r.number}});
    if (r.type >= 0) map.ensureProp(keys::intern("msgType"), PropType::Float).fval = r.type;
    MidiMessage m;
    const bool made = midiLightBytes(map, r.entry, m);
    EXPECT_EQ(midiMade(made, m), midiMade(r.want)) << r.what;
  }
}

using MidiSent = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The rig with the "Pad" device's output open and listed, and the feedback
// pass run on the test's clock.
struct MidiFeedbackRig : MidiProtoRig {
  MidiFeedbackRig() {
    for (const char* p : {"macros/sel/0/value", "macros/sel/1/value"}) host.tree_.ensureProp(paths::parse(p), PropType::Float);
    host.tree_.ensureProp(paths::parse("test/pad/go"), PropType::Trigger);
    host.tree_.ensureProp(paths::parse("test/pad/state"), PropType::Int);
    plugPad();
    EXPECT_TRUE(tickUntil([&] { return bus.openedCount("Pad", false) >= 1 && !prop("protocols/midi/outPorts")->sval.empty(); }));
  }
  // A map on device "Pad" onto a target named by its text.
  std::string map(const char* target, std::initializer_list<std::pair<const char*, float>> fields) {
    MidiProtocol& m = midi();
    const std::string id = m.newMap("map");
    set_("protocols/midi/maps/" + id + "/endpoint", float(m.endpointOrdinal("Pad", true)));
    for (auto [key, v] : fields) set_("protocols/midi/maps/" + id + "/" + key, v);
    host.tree_.setText(paths::parse("protocols/midi/maps/" + id + "/target"), target);
    return id;
  }
  // Markers until one reaches the bus: the pad's output is open.
  void awaitPadOutput() {
    EXPECT_TRUE(tickUntil([&] {
      midi().output().send(MidiSend{"Pad", 0xF8, 0, 0});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return !bus.takeSent().empty();
    }));
  }
  // One pass at time t; what reached the bus. A marker queued behind the
  // pass's messages tells when the output thread has sent them all.
  MidiSent pass(double t) {
    host.clock = t;
    set->tickOutputs();
    midi().output().send(MidiSend{"Pad", 0xF8, 0, 0});
    MidiSent got;
    EXPECT_TRUE(midiEventually([&] {
      for (auto& s : bus.takeSent()) got.push_back(std::move(s));
      return !got.empty() && got.back().second.front() == 0xF8;
    }));
    if (!got.empty()) got.pop_back();
    return got;
  }
  static MidiSent on(std::vector<std::uint8_t> bytes) { return {{"Pad", std::move(bytes)}}; }
};

TEST(MidiProtocolTest, ValueFeedbackIsPacedAndHeldAndFrozen) {
  MidiFeedbackRig rig;
  const std::string fader = rig.map("macros/sel/0/value", {{"msgType", 1.f}, {"channel", 1.f}, {"number", 7.f}, {"mode", 0.f}});
  const std::string any = rig.map("macros/sel/1/value", {{"msgType", 1.f}, {"channel", 1.f}, {"number", 8.f}, {"mode", 0.f}});
  rig.set_("protocols/midi/maps/" + any + "/endpoint", 0.f);  // any device: nowhere to send
  rig.send("Pad", {0xB0, 7, 64});
  ASSERT_FLOAT_EQ(rig.value("macros/sel/0/value"), 64 / 127.f);
  const double t0 = rig.midi().feedbackMemo[fader].lastInputTime;
  auto setValue = [&](float v) { rig.set_("macros/sel/0/value", v); };

  struct Step {
    const char* what;
    double at;  // after the input
    float value;
    bool driven, freeze;
    std::int64_t selection;
    MidiSent want;
  };
  const Step steps[] = {
      {"moved within the hold after input", 0.05, 0.8f, false, false, 0, {}},
      {"holding the value just received", 0.2, 64 / 127.f, false, false, 0, {}},
      {"moved after the hold", 0.3, 0.8f, false, false, 0, MidiFeedbackRig::on({0xB0, 7, 102})},
      {"again within the interval", 0.31, 0.9f, false, false, 0, {}},
      {"past the interval", 0.33, 0.9f, false, false, 0, MidiFeedbackRig::on({0xB0, 7, 114})},
      {"change below the threshold", 0.4, 0.903f, false, false, 0, {}},
      {"animate while driven", 0.5, 0.55f, true, false, 0, MidiFeedbackRig::on({0xB0, 7, 70})},
      {"freeze while driven", 0.6, 0.3f, true, true, 0, {}},
      {"a new selection sends even frozen", 0.7, 0.3f, true, true, 1, MidiFeedbackRig::on({0xB0, 7, 38})},
      {"driven again", 0.8, 0.6f, true, true, 1, {}},
      {"back where it was sent", 0.81, 0.3f, true, true, 1, {}},
      {"released: the value at once, unpaced", 0.815, 0.3f, false, true, 1, MidiFeedbackRig::on({0xB0, 7, 38})},
      {"nothing changed", 0.9, 0.3f, false, true, 1, {}},
      {"selection changed back", 1.0, 0.3f, false, true, 0, MidiFeedbackRig::on({0xB0, 7, 38})},
  };
  for (const Step& s : steps) {
    setValue(s.value);
    rig.host.driven = s.driven;
    rig.host.selection = s.selection;
    rig.set_("protocols/midi/maps/" + fader + "/feedbackMode", s.freeze ? 1.f : 0.f);
    EXPECT_EQ(rig.pass(t0 + s.at), s.want) << s.what;
  }

  // A target that appears after its map is fed back once it is there.
  rig.map("macros/sel/2/value", {{"msgType", 1.f}, {"channel", 1.f}, {"number", 9.f}, {"mode", 0.f}});
  EXPECT_EQ(rig.pass(t0 + 2.0), MidiSent{});
  rig.host.tree_.ensureProp(paths::parse("macros/sel/2/value"), PropType::Float);
  rig.set_("macros/sel/2/value", 1.f);
  EXPECT_EQ(rig.pass(t0 + 2.1), MidiFeedbackRig::on({0xB0, 9, 127}));
}

TEST(MidiProtocolTest, PadLightsFollowTheStateAndTheLightsText) {
  MidiFeedbackRig rig;
  const std::string pad = rig.map("test/pad/go", {{"msgType", 0.f}, {"channel", 3.f}, {"number", 36.f}, {"mode", 5.f}});
  const std::string any = rig.map("test/pad/go", {{"msgType", 0.f}, {"channel", 3.f}, {"number", 37.f}, {"mode", 5.f}});
  rig.set_("protocols/midi/maps/" + any + "/endpoint", 0.f);
  const std::string mapPath = "protocols/midi/maps/" + pad + "/";

  struct Step {
    const char* what;
    double at;
    const char* lights;
    float state;
    std::int64_t selection;
    MidiSent want;
  };
  const Step steps[] = {
      {"playing from the text", 1.0, "0 0 5 7 13 21 29", 6, 0, MidiFeedbackRig::on({0x92, 36, 29})},
      {"the same again", 1.1, "0 0 5 7 13 21 29", 6, 0, {}},
      {"coming", 1.2, "0 0 5 7 13 21 29", 5, 0, MidiFeedbackRig::on({0x92, 36, 21})},
      {"changed within the interval", 1.21, "0 0 5 7 13 21 29", 4, 0, {}},
      {"past the interval", 1.23, "0 0 5 7 13 21 29", 4, 0, MidiFeedbackRig::on({0x92, 36, 13})},
      {"a new text sends at once", 1.235, "0 0 5 7 13 21 30", 4, 0, MidiFeedbackRig::on({0x92, 36, 13})},
      {"a channel of its own", 2.0, "21/2", 0, 0, MidiFeedbackRig::on({0x91, 36, 21})},
      {"no such channel", 3.0, "21/17", 0, 0, MidiFeedbackRig::on({0x92, 36, 21})},
      {"empty text, previewed", 4.0, "", 4, 0, MidiFeedbackRig::on({0x92, 36, 127})},
      {"empty text, cannot load", 5.0, "", 3, 0, MidiFeedbackRig::on({0x92, 36, 0})},
      {"empty text, playing", 6.0, "", 6, 0, MidiFeedbackRig::on({0x92, 36, 127})},
      {"state 9 lights as none", 7.0, "50 1 2 3 4 5 6", 9, 0, MidiFeedbackRig::on({0x92, 36, 50})},
      {"a new selection resends", 7.001, "50 1 2 3 4 5 6", 9, 1, MidiFeedbackRig::on({0x92, 36, 50})},
  };
  for (const Step& s : steps) {
    rig.host.tree_.setText(paths::parse(mapPath + "lights"), s.lights);
    rig.set_("test/pad/state", s.state);
    rig.host.selection = s.selection;
    EXPECT_EQ(rig.pass(s.at), s.want) << s.what;
  }

  // A new message type is a new route: sent at once as a CC.
  rig.set_(mapPath + "msgType", 1.f);
  EXPECT_EQ(rig.pass(7.002), MidiFeedbackRig::on({0xB2, 36, 50}));
  // A type with no light, or a device whose feedback port is not listed:
  // nothing, and the memo goes, so the pad is lit again once it qualifies.
  rig.set_(mapPath + "msgType", 2.f);
  EXPECT_EQ(rig.pass(8.0), MidiSent{});
  EXPECT_EQ(rig.midi().lights.memos.count(pad), 0u);
  rig.set_(mapPath + "msgType", 0.f);
  rig.host.tree_.setText(paths::parse("protocols/midi/endpoints/Pad/outPort"), "Nowhere");
  rig.tick();
  rig.host.clock = 9.0;
  rig.set->tickOutputs();  // the pad's own port is closed now: no marker gets through
  EXPECT_EQ(rig.midi().lights.memos.count(pad), 0u);
  rig.host.tree_.setText(paths::parse("protocols/midi/endpoints/Pad/outPort"), "Pad");
  rig.awaitPadOutput();
  EXPECT_EQ(rig.pass(10.0), MidiFeedbackRig::on({0x92, 36, 50}));
  // No target text: the memo goes too.
  rig.host.tree_.setText(paths::parse(mapPath + "target"), "");
  EXPECT_EQ(rig.pass(11.0), MidiSent{});
  EXPECT_EQ(rig.midi().lights.memos.count(pad), 0u);
}

}  // namespace
}  // namespace ovrak::protocols
