// The Protocol Setup window in whole headless shell frames: opened through
// the shell's window list, a tab per protocol, endpoint rows driven by
// clicks and typing, checked by the outbox records they make.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ProtocolWindows.h"

namespace ovrak::protocols::ui {
namespace {

struct ProtocolSetupTest : ::testing::Test {
  ovrak::test::TempFolder tmp;
  std::unique_ptr<ovrak::test::ShellHarness> h;
  std::vector<ProtocolUiModel> models;

  void SetUp() override {
    h = std::make_unique<ovrak::test::ShellHarness>(tmp.path().string());
    MidiProtocol::describeTree(h->tree);
    OscProtocol::describeTree(h->tree);
    ArtnetProtocol::describeTree(h->tree);
    models.resize(3);
    models[0].name = "midi";
    models[1].name = "osc";
    models[2].name = "artnet";
    h->inputs.protocolModels = &models;
    frames(2);
    h->store.markWindowOpen("protocolSetup");  // as the View menu does
    frames(3);
    h->takeOutbox();
  }
  void endpoint(const std::string& kind, const std::string& slug, float ordinal, bool present) {
    const std::string e = "protocols/" + kind + "/endpoints/" + slug + "/";
    h->tree.ensureProp(paths::parse(e + "enabled"), PropType::Float).fval = 1.f;
    h->tree.ensureProp(paths::parse(e + "name"), PropType::Text).sval = slug;
    h->tree.ensureProp(paths::parse(e + "ordinal"), PropType::Float).fval = ordinal;
    h->tree.ensureProp(paths::parse(e + "present"), PropType::Float).fval = present ? 1.f : 0.f;
  }
  void map(const std::string& kind, const std::string& id, float endpoint) {
    h->tree.ensureProp(paths::parse("protocols/" + kind + "/maps/" + id + "/endpoint"), PropType::Float).fval =
        endpoint;
  }
  void frame() {
    h->probes.clear();
    h->frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  bool drawn(const std::string& name) {
    frame();
    return h->probes.count(name) > 0;
  }
  void hover(const std::string& name) {
    frame();
    ASSERT_GT(h->probes.count(name), 0u) << name;
    const ovrak::ui::ProbeRect r = h->probes.at(name);
    ImGui::GetIO().MousePos = ImVec2(r.cx(), r.cy());
    frames(2);
  }
  void click(const std::string& name) {
    hover(name);
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frames(2);
  }
  void typeInto(const std::string& name, const std::string& text) {
    click(name);
    ImGuiIO& io = ImGui::GetIO();
    for (char c : text) io.AddInputCharacter(static_cast<unsigned>(c));
    frame();
  }
  std::vector<ovrak::test::OutboxFire> fires() { return ovrak::test::outboxFires(h->outbox.entries()); }
};

TEST_F(ProtocolSetupTest, TheShellOpensItWithATabPerProtocolInTableOrder) {
  EXPECT_TRUE(drawn("window/protocolSetup"));
  for (const char* tab : {"tab/MIDI", "tab/OSC", "tab/Art-Net"}) EXPECT_TRUE(h->probes.count(tab)) << tab;
  EXPECT_TRUE(h->probes.count("No MIDI devices detected.\nConnect a controller \u2014 it appears here within ~1 s."));
  EXPECT_EQ(ovrak::ui::protocolNumber("midi"), 1);
  EXPECT_EQ(ovrak::ui::protocolNumber("osc"), 2);
  EXPECT_EQ(ovrak::ui::protocolNumber("artnet"), 3);
  ASSERT_NE(findProtocolUi("osc"), nullptr);
  EXPECT_STREQ(findProtocolUi("osc")->title(), "OSC");
  EXPECT_EQ(findProtocolUi("dmx"), nullptr);

  click("tab/OSC");
  EXPECT_TRUE(h->probes.count("No peers yet.\nEnable the listener and send a message \u2014 the sender appears here."));
  click("tab/Art-Net");
  EXPECT_TRUE(drawn("No universes yet.\nAdd one below \u2014 a desk is told where to send, so a row is\n"
                    "configuration, never traffic."));
}

TEST_F(ProtocolSetupTest, ARowsGesturesWriteItsEndpointAndAddAMappingThatLearns) {
  endpoint("midi", "launch", 1.f, true);
  click("launch/enabled");
  EXPECT_EQ(ovrak::test::outboxSetFloat(h->outbox.entries(), "protocols/midi/endpoints/launch/enabled"), 0.f);

  typeInto("launch/name", "X");
  EXPECT_EQ(ovrak::test::outboxSetText(h->outbox.entries(), "protocols/midi/endpoints/launch/name"), "launchX");

  h->outbox = UiOutbox();
  click("launch/+ Add mapping");
  const auto f = fires();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].path, "protocols/midi/commands/mapAdd");
  const std::vector<std::pair<std::string, std::string>> args{{"protocols/midi/commands/mapEndpoint", "launch"}};
  EXPECT_EQ(f[0].args, args);
  EXPECT_EQ(f[1].path, "protocols/midi/commands/learnMap") << "the new map learns from the next message";
  EXPECT_TRUE(f[1].args.empty());
}

TEST_F(ProtocolSetupTest, ANumberBelongsToOneDeviceAtATime) {
  endpoint("midi", "a", 0.f, true);
  endpoint("midi", "b", 3.f, true);
  endpoint("midi", "c", 5.f, true);
  click("a/ordinal");
  click("a/ordinal/3");
  EXPECT_EQ(ovrak::test::outboxSetFloat(h->outbox.entries(), "protocols/midi/endpoints/b/ordinal"), 0.f);
  EXPECT_EQ(ovrak::test::outboxSetFloat(h->outbox.entries(), "protocols/midi/endpoints/a/ordinal"), 3.f);
  EXPECT_EQ(ovrak::test::outboxSetFloat(h->outbox.entries(), "protocols/midi/endpoints/c/ordinal"), std::nullopt);
}

TEST_F(ProtocolSetupTest, MapsAreListedUnderTheDeviceOfTheirNumberOnly) {
  endpoint("midi", "a", 0.f, true);
  endpoint("midi", "b", 2.f, true);
  map("midi", "m1", 2.f);
  map("midi", "m2", 0.f);  // any device: under no row
  frame();
  EXPECT_TRUE(h->probes.count("b/map/m1"));
  for (const char* none : {"a/map/m1", "a/map/m2", "b/map/m2"}) EXPECT_FALSE(h->probes.count(none)) << none;

  EXPECT_FALSE(h->store.isPendingAdd("protocolMaps") || h->store.activeListsWindow("protocolMaps"));
  click("b/map/m1");
  EXPECT_TRUE(h->store.isPendingAdd("protocolMaps") || h->store.activeListsWindow("protocolMaps"))
      << "a map row opens the mappings";
}

TEST_F(ProtocolSetupTest, RemovingARowIsRefusedWhileItIsPresentOrUsed) {
  struct Case {
    const char* kind;
    const char* tab;
    bool present;
    int maps, sends;
    const char* tooltip;  // nullptr: the click removes it
  };
  const Case cases[] = {
      {"midi", "tab/MIDI", true, 0, 0, "Present right now \u2014 it would only reappear."},
      {"midi", "tab/MIDI", false, 1, 0, "1 mapping still reads this row.\nMove or remove them first."},
      {"midi", "tab/MIDI", false, 2, 0, "2 mappings still read this row.\nMove or remove them first."},
      {"artnet", "tab/Art-Net", false, 0, 1, "1 mapping still reads this row.\nMove or remove them first."},
      {"osc", "tab/OSC", false, 0, 1, nullptr},  // sends of a numbered kind never count
      {"midi", "tab/MIDI", false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.tooltip ? c.tooltip : " removable"));
    h->tree.root.children.clear();
    MidiProtocol::describeTree(h->tree);
    OscProtocol::describeTree(h->tree);
    ArtnetProtocol::describeTree(h->tree);
    endpoint(c.kind, "row", 1.f, c.present);
    for (int i = 0; i < c.maps; ++i) map(c.kind, "m" + std::to_string(i + 1), 1.f);
    for (int i = 0; i < c.sends; ++i)
      h->tree.ensureProp(paths::parse(std::string("protocols/") + c.kind + "/sends/s" + std::to_string(i + 1) +
                                      "/endpoint"),
                         PropType::Text)
          .sval = "row";
    click(c.tab);
    h->outbox = UiOutbox();
    hover("row/remove");
    if (c.tooltip) {
      EXPECT_TRUE(h->probes.count(std::string("row/tooltip/") + c.tooltip));
    }
    click("row/remove");
    const auto f = fires();
    if (c.tooltip) {
      EXPECT_TRUE(f.empty());
    } else {
      ASSERT_EQ(f.size(), 1u);
      EXPECT_EQ(f[0].path, std::string("protocols/") + c.kind + "/commands/endpointRemove");
      const std::vector<std::pair<std::string, std::string>> args{
          {std::string("protocols/") + c.kind + "/commands/endpointSlug", "row"}};
      EXPECT_EQ(f[0].args, args);
    }
  }
}

TEST_F(ProtocolSetupTest, TheMonitorShowsTheSixNewestLinesNewestFirst) {
  endpoint("midi", "launch", 1.f, true);
  endpoint("midi", "quiet", 2.f, true);
  for (int i = 0; i < 8; ++i) models[0].monitor["launch"].push_back({double(i), "CC 7 = " + std::to_string(i)});
  frame();
  EXPECT_TRUE(h->probes.count("quiet/waiting for input\u2026"));
  EXPECT_FALSE(h->probes.count("launch/line/CC 7 = 1"));
  float y = -1.f;
  for (int i = 7; i >= 2; --i) {
    const std::string name = "launch/line/CC 7 = " + std::to_string(i);
    ASSERT_TRUE(h->probes.count(name)) << name;
    EXPECT_GT(h->probes.at(name).y, y) << "newest first";
    y = h->probes.at(name).y;
  }
}

TEST_F(ProtocolSetupTest, ALongNameIsCutTo127BytesAtTheFirstEdit) {
  endpoint("midi", "launch", 1.f, true);
  h->tree.findProp(paths::parse("protocols/midi/endpoints/launch/name"))->sval = std::string(200, 'n');
  click("launch/name");
  ImGui::GetIO().KeysDown[GLFW_KEY_BACKSPACE] = true;  // the field holds 127 bytes; one goes
  frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_BACKSPACE] = false;
  frame();
  const auto name = ovrak::test::outboxSetText(h->outbox.entries(), "protocols/midi/endpoints/launch/name");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, std::string(126, 'n'));
}

}  // namespace
}  // namespace ovrak::protocols::ui
