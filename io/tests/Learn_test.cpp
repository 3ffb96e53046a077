#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

// The lines of captured error output that the protocols wrote; the MIDI
// threads and their library may write other lines at the same time.
std::string learnOwnLines(const std::string& captured) {
  std::string out;
  std::size_t at = 0;
  while (at < captured.size()) {
    std::size_t end = captured.find('\n', at);
    end = end == std::string::npos ? captured.size() : end + 1;
    const std::string line = captured.substr(at, end - at);
    if (line.rfind("protocols: ", 0) == 0 || line.rfind("midi: ", 0) == 0) out += line;
    at = end;
  }
  return out;
}

// The protocol set over a plain tree with its commands published; inputs are
// offered by hand, each recording what find and learn did with it.
struct LearnRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-learn-" + std::to_string(std::random_device{}()));
  TestHost host;
  StoreHub hub{(fs::create_directories(folder), folder.string())};
  ProtocolSet set{host, registry()};
  CommandRegistry commands;
  std::vector<std::string> answered;  // "<kind> learned <path>", "<kind> into <id>"

  LearnRig() {
    ProtocolSet::describeTree(host.tree_, registry());
    host.tree_.ensureProp(paths::parse("test/level"), PropType::Float);
    set.attachStores(hub);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
  }
  ~LearnRig() {
    hub.flushAll(host.tree_);
    fs::remove_all(folder);
  }
  ProtocolBase& kind(int i) { return static_cast<ProtocolBase&>(*set.protocols[std::size_t(i)]); }
  // Offers one message of protocol i whose find answers `found`.
  bool offer(int i, const std::string& found = {}) {
    ProtocolBase& p = kind(i);
    const std::string name = p.name();
    return p.offerInput([found] { return found; },
                        [this, name](const std::vector<Seg>& target) {
                          answered.push_back(name + " learned " + paths::toText(target));
                          return std::string("x1");
                        },
                        [this, name](const std::string& id) { answered.push_back(name + " into " + id); });
  }
  static Path path(const std::string& text) { return paths::parse(text); }
  void text(const std::string& path, const std::string& value) { host.tree_.setText(paths::parse(path), value); }
  std::string readText(const std::string& path) { return host.tree_.findProp(paths::parse(path))->sval; }
  float number(const std::string& path) { return host.tree_.findProp(paths::parse(path))->fval; }
  void fire(const std::string& path) {
    ASSERT_TRUE(host.tree_.fire(paths::parse(path))) << path;
    set.runCommands(&commands);
  }
};

TEST(LearnTest, LearnProtocolsListChoosesWhoAnswers) {
  struct Case {
    const char* protocols;
    bool midi, osc, artnet;
  };
  const Case cases[] = {{"", true, true, true},
                        {" midi ,  osc ", true, true, false},
                        {"midi,", true, false, false},
                        {"osc", false, true, false},
                        {"OSC", false, false, false}};
  for (const Case& c : cases) {
    LearnRig rig;
    rig.text("protocols/commands/learnPath", "test/level");
    rig.text("protocols/commands/learnProtocols", c.protocols);
    rig.fire("protocols/commands/learnArm");
    EXPECT_EQ(rig.readText("protocols/learn/target"), "test/level");
    EXPECT_EQ(rig.readText("protocols/learn/protocols"), c.protocols);
    // Art-Net offers first: it may take the learn only when listed.
    EXPECT_EQ(rig.offer(2), c.artnet) << c.protocols;
    EXPECT_EQ(rig.offer(1), c.osc && !c.artnet) << c.protocols;
    EXPECT_EQ(rig.offer(0), c.midi && !c.artnet && !c.osc) << c.protocols;
    ASSERT_LE(rig.answered.size(), 1u);
    if (c.midi || c.osc || c.artnet) {
      ASSERT_EQ(rig.answered.size(), 1u) << c.protocols;
      EXPECT_NE(rig.answered[0].find(" learned test/level"), std::string::npos);
    }
    // One message ends the learn; unanswered, it stays armed.
    EXPECT_EQ(rig.readText("protocols/learn/target"), c.midi || c.osc || c.artnet ? "" : "test/level");
  }
}

TEST(LearnTest, LearnArmWithNothingThereSaysSoAndArmsNothing) {
  LearnRig rig;
  rig.text("protocols/commands/learnPath", "test/nothing");
  testing::internal::CaptureStderr();
  rig.fire("protocols/commands/learnArm");
  EXPECT_EQ(learnOwnLines(testing::internal::GetCapturedStderr()), "protocols: learn target 'test/nothing' names nothing\n");
  EXPECT_FALSE(rig.set.learnTarget);
  EXPECT_FALSE(rig.offer(0));

  // Armed, then an empty path: disarmed without a word.
  rig.text("protocols/commands/learnPath", "test/level");
  rig.fire("protocols/commands/learnArm");
  EXPECT_EQ(rig.readText("protocols/learn/target"), "test/level");
  rig.text("protocols/commands/learnPath", "");
  testing::internal::CaptureStderr();
  rig.fire("protocols/commands/learnArm");
  EXPECT_EQ(learnOwnLines(testing::internal::GetCapturedStderr()), "");
  EXPECT_EQ(rig.readText("protocols/learn/target"), "");
  EXPECT_FALSE(rig.offer(0));
}

TEST(LearnTest, FindSwallowsInputUntilAMapAnswers) {
  LearnRig rig;
  rig.fire("protocols/commands/findByInput");
  rig.fire("protocols/commands/findByInput");
  EXPECT_EQ(rig.number("protocols/find/armed"), 0.f);
  EXPECT_EQ(rig.number("protocols/find/serial"), 0.f);

  rig.text("protocols/commands/learnPath", "test/level");
  rig.fire("protocols/commands/learnArm");
  rig.fire("protocols/commands/findByInput");
  EXPECT_EQ(rig.number("protocols/find/armed"), 1.f);
  EXPECT_TRUE(rig.offer(0));  // no map moved: swallowed, find stays armed
  EXPECT_EQ(rig.number("protocols/find/armed"), 1.f);
  EXPECT_TRUE(rig.offer(0, "m3"));
  EXPECT_EQ(rig.readText("protocols/find/result"), "midi/m3");
  EXPECT_EQ(rig.number("protocols/find/serial"), 1.f);
  EXPECT_EQ(rig.number("protocols/find/armed"), 0.f);
  EXPECT_TRUE(rig.answered.empty());
  // The learn armed beside it is still there for the next message.
  EXPECT_TRUE(rig.offer(1));
  ASSERT_EQ(rig.answered.size(), 1u);
  EXPECT_EQ(rig.answered[0], "osc learned test/level");
}

TEST(LearnTest, LearnIntoAMapIsAnsweredOnlyByItsProtocol) {
  LearnRig rig;
  const std::string id = rig.kind(0).newMap("Pad");
  rig.text("protocols/midi/commands/mapId", "m9");
  rig.fire("protocols/midi/commands/learnMap");  // unknown map: nothing
  EXPECT_EQ(rig.readText("protocols/learn/map"), "");
  rig.text("protocols/midi/commands/mapId", id);
  rig.fire("protocols/midi/commands/learnMap");
  EXPECT_EQ(rig.readText("protocols/learn/map"), "midi/m1");
  EXPECT_FALSE(rig.offer(1));
  EXPECT_TRUE(rig.offer(0));
  ASSERT_EQ(rig.answered.size(), 1u);
  EXPECT_EQ(rig.answered[0], "midi into m1");
  EXPECT_EQ(rig.readText("protocols/learn/map"), "");

  rig.set.pendingLearnMap = "midi/";  // a kind and a slash name no map
  EXPECT_FALSE(rig.offer(0));
  // Removing the map ends a learn into it.
  rig.set.learnMap(rig.kind(0), id);
  rig.kind(0).removeMap(id);
  EXPECT_EQ(rig.readText("protocols/learn/map"), "");
  EXPECT_FALSE(rig.offer(0));
}

TEST(LearnTest, AssignUsesTheArgumentsAsFired) {
  LearnRig rig;
  const std::string id = rig.kind(1).newMap("Fader");
  rig.text("protocols/commands/assignProtocol", "osc");
  rig.text("protocols/commands/assignId", id);
  rig.text("protocols/commands/assignPath", "test/level");
  ASSERT_TRUE(rig.host.tree_.fire(paths::parse("protocols/commands/assign")));
  rig.text("protocols/commands/assignPath", "test/other");  // after the fire: not seen
  rig.set.runCommands(&rig.commands);
  EXPECT_EQ(rig.host.tree_.findProp(paths::parse("test/level"))->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));

  testing::internal::CaptureStderr();
  rig.fire("protocols/commands/assign");
  EXPECT_EQ(learnOwnLines(testing::internal::GetCapturedStderr()), "protocols: assign target 'test/other' names nothing\n");
  rig.text("protocols/commands/assignProtocol", "dmx");
  testing::internal::CaptureStderr();
  rig.fire("protocols/commands/assign");
  EXPECT_EQ(learnOwnLines(testing::internal::GetCapturedStderr()), "");
}

TEST(LearnTest, EndpointRemoveRefusesWhileNamedOrPresent) {
  LearnRig rig;
  ProtocolBase& midi = rig.kind(0);
  for (const char* slug : {"Pad", "Keys"}) {
    NodeEditScope scope(rig.host.tree_, LearnRig::path("protocols/midi/endpoints/" + std::string(slug)));
    scope.changed = true;
    midi.declareEndpointFields(scope.node(), true);
  }
  EXPECT_EQ(midi.endpointOrdinal("Pad", true), 1);
  const std::string id = midi.newMap("Pad map");
  rig.host.tree_.setFloat(paths::parse("protocols/midi/maps/" + id + "/endpoint"), 1.f);
  midi.recordTraffic("Pad", 1.0, "CH 1   CC 7 = 64");
  rig.host.tree_.setFloat(paths::parse("protocols/midi/endpoints/Keys/present"), 1.f);

  struct Case {
    const char* slug;
    const char* error;
  };
  const Case cases[] = {
      {"Pad", "midi: endpoint 'Pad' is still named by a mapping or send \u2014 delete those first\n"},
      {"Keys", "midi: endpoint 'Keys' is present \u2014 it would only reappear\n"},
      {"Nobody", ""},
  };
  for (const Case& c : cases) {
    rig.text("protocols/midi/commands/endpointSlug", c.slug);
    testing::internal::CaptureStderr();
    rig.fire("protocols/midi/commands/endpointRemove");
    EXPECT_EQ(learnOwnLines(testing::internal::GetCapturedStderr()), c.error);
  }
  EXPECT_EQ(rig.host.tree_.findNode(paths::parse("protocols/midi/endpoints"))->children.size(), 2u);

  midi.removeMap(id);
  EXPECT_EQ(midi.removeEndpoint("Pad"), "Pad");
  EXPECT_FALSE(rig.host.tree_.findNode(paths::parse("protocols/midi/endpoints/Pad")));
  EXPECT_TRUE(rig.host.tree_.findNode(paths::parse("protocols/midi/endpoints/Keys")));
  EXPECT_EQ(midi.monitor.count("Pad"), 0u);
}

TEST(LearnTest, MonitorKeepsTheNewestLinesPerEndpoint) {
  LearnRig rig;
  for (int i = 0; i < 70; ++i) rig.kind(1).recordTraffic("peer", double(i), std::to_string(i));
  const auto& lines = rig.kind(1).monitor.at("peer");
  ASSERT_EQ(lines.size(), ProtocolBase::kMonitorLines);
  EXPECT_EQ(lines.front().text, "6");
  EXPECT_EQ(lines.back().text, "69");
}

TEST(LearnTest, SetExportImportMoveAndResetOrder) {
  LearnRig rig;
  const std::string exported = (rig.folder / "outside" / "Show A.json").string();
  fs::create_directories(rig.folder / "outside");
  rig.kind(1).newMap("Kept");
  rig.text("protocols/osc/commands/setPath", exported);
  rig.fire("protocols/osc/commands/setExport");
  EXPECT_EQ(rig.number("protocols/osc/sets/resultOk"), 1.f) << rig.readText("protocols/osc/sets/result");
  ASSERT_TRUE(fs::exists(exported));

  rig.fire("protocols/osc/commands/setImport");
  EXPECT_EQ(rig.number("protocols/osc/sets/resultOk"), 1.f) << rig.readText("protocols/osc/sets/result");
  const std::string imported = rig.readText("protocols/osc/commands/createdSet");
  ASSERT_FALSE(imported.empty());
  EXPECT_EQ(rig.number("protocols/osc/sets/count"), 2.f);

  // A file that is no set is refused with the store's words and nothing is added.
  { std::ofstream(rig.folder / "outside" / "junk.json") << "[1,2"; }
  rig.text("protocols/osc/commands/setPath", (rig.folder / "outside" / "junk.json").string());
  testing::internal::CaptureStderr();
  rig.fire("protocols/osc/commands/setImport");
  learnOwnLines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(rig.number("protocols/osc/sets/resultOk"), 0.f);
  EXPECT_EQ(rig.readText("protocols/osc/commands/createdSet"), "");
  EXPECT_EQ(rig.number("protocols/osc/sets/count"), 2.f);

  // An empty slug moves the active set.
  const std::string active = rig.kind(1).store.activeSlug;
  rig.host.tree_.setFloat(paths::parse("protocols/osc/commands/setPosition"), 1.f);
  rig.fire("protocols/osc/commands/setMove");
  EXPECT_EQ(rig.readText("protocols/osc/sets/order"), imported + "\n" + active);
  rig.fire("protocols/osc/commands/setResetOrder");
  EXPECT_EQ(rig.readText("protocols/osc/sets/order"), "");
}

}  // namespace
}  // namespace ovrak::protocols
