#include <gtest/gtest.h>

#include <map>

#include "LedRigFixtures.h"
#include "ovrak/led/Resolume.h"

namespace {

// Exports written from the element names the reader takes: XmlState,
// ScreenSetup, screens, devices with lumiverses and fixtures, parameters as
// elements with a name and a value, and an input rectangle of four corners.
using RsParamList = std::map<std::string, std::string>;

std::string rsParamsXml(const RsParamList& p) {
  std::string out = "<Params>";
  for (const auto& [k, v] : p) out += "<Param name=\"" + k + "\" value=\"" + v + "\"/>";
  return out + "</Params>";
}

std::string rsFixtureXml(const RsParamList& p, double edge = 100) {
  return "<DmxFixture uniqueId=\"f\">" + rsParamsXml(p) + "<InputRect><v x=\"0\" y=\"0\"/><v x=\"" +
         std::to_string(edge) + "\" y=\"0\"/><v x=\"" + std::to_string(edge) + "\" y=\"10\"/><v x=\"0\" y=\"10\"/></InputRect></DmxFixture>";
}

std::string rsLumiverseXml(const RsParamList& p, const std::vector<std::string>& fixtures) {
  std::string out = "<DmxLumiverse uniqueId=\"l\">" + rsParamsXml(p);
  for (const auto& f : fixtures) out += f;
  return out + "</DmxLumiverse>";
}

std::string rsDeviceXml(const std::string& name, const std::vector<std::string>& lumiverses) {
  std::string out = "<DmxOutput name=\"" + name + "\">";
  for (const auto& l : lumiverses) out += l;
  return out + "</DmxOutput>";
}

std::string rsExport(const std::vector<std::string>& devices) {
  std::string out = "<?xml version=\"1.0\"?><XmlState name=\"AdvancedOutput\"><ScreenSetup><screens>";
  for (const auto& d : devices) out += d;
  return out + "</screens></ScreenSetup></XmlState>";
}

RsParamList rsArtnet(const std::string& name, const std::string& ip = "", int universe = 0) {
  return {{"Name", name}, {"Protocol", "Art-Net"}, {"Target IP", ip}, {"Universe", std::to_string(universe)}};
}

RsParamList rsBar(const std::string& name, int columns, int channel, const std::string& order = "RGB") {
  return {{"Name", name}, {"Columns", std::to_string(columns)}, {"Rows", "1"}, {"Start Channel", std::to_string(channel)},
          {"Channel Order", order}};
}

const zorp::led::Library& rsLibrary() {
  static const zorp::led::Library l = zorp::led::Library::builtin();
  return l;
}

struct RsRun {
  bool ok;
  zorp::led::Rig rig;
  led_ent::ResolumeImportReport report;
  std::string error;
};
RsRun rsImport(const std::string& xml, zorp::led::Rig rig = {}) {
  RsRun r;
  r.rig = std::move(rig);
  r.ok = led_ent::rigFromResolume(xml, r.rig, rsLibrary(), r.report, r.error);
  return r;
}

TEST(ResolumeImport, ReaderRefusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"<XmlState><ScreenSetup>", "not a Resolume Advanced Output: XML parse error: "},
      {"not xml at all <", "not a Resolume Advanced Output: XML parse error: "},
      {"<Other/>", "not a Resolume Advanced Output: Missing XmlState root element"},
      {"<XmlState/>", "not a Resolume Advanced Output: Missing ScreenSetup element"},
      {"<XmlState><ScreenSetup/></XmlState>", "not a Resolume Advanced Output: Missing screens container element"},
      {rsExport({rsDeviceXml("d", {})}), "the export holds no DMX output (no lumiverse)"},
  };
  for (const auto& [xml, error] : cases) {
    zorp::led::Rig rig;
    rig.fixtures = {ovrak::test::ledStrip(1, 10)};
    const RsRun r = rsImport(xml, rig);
    EXPECT_FALSE(r.ok) << xml;
    EXPECT_EQ(r.error.rfind(error, 0), 0u) << r.error;
    EXPECT_EQ(r.rig, rig) << "a failed import changes nothing";
  }
}

TEST(ResolumeImport, ControllersPortsAndUniverses) {
  const std::string xml = rsExport({
      rsDeviceXml("Wall", {rsLumiverseXml(rsArtnet("A", "10.0.0.5", 3), {}),
                           rsLumiverseXml({{"Name", "B"}, {"Protocol", "Art-Net"}, {"Target IP", "10.0.0.5"}, {"Net", "1"},
                                           {"Subnet", "2"}, {"Universe", "20"}, {"Frame Rate", "29.97"}},
                                          {})}),
      rsDeviceXml("Solo", {rsLumiverseXml(rsArtnet("C", "255.255.255.255"), {})}),
      rsDeviceXml("", {rsLumiverseXml(rsArtnet("D", "Broadcast"), {})}),
      rsDeviceXml("S", {rsLumiverseXml({{"Name", "E"}, {"Protocol", "sACN"}, {"Universe", "7"}}, {})}),
      rsDeviceXml("Q", {rsLumiverseXml({{"Name", "F"}, {"Enabled", "false"}}, {})}),
  });
  const RsRun r = rsImport(xml);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rig.controllers.size(), 3u);
  const auto& wall = r.rig.controllers[0];
  EXPECT_EQ(wall.name, "Wall (10.0.0.5)");
  EXPECT_EQ(wall.id, 1);
  EXPECT_EQ(wall.profile, "generic-artnet");
  ASSERT_EQ(wall.ports.size(), 2u);
  EXPECT_EQ(wall.ports[0].universe, 3);
  EXPECT_EQ(wall.ports[1].universe, 292) << "net 1, sub-net 2, universe 20 keeps its low four bits";
  EXPECT_EQ(wall.fps, 0) << "the first lumiverse made it";
  const auto& broadcast = r.rig.controllers[1];
  EXPECT_EQ(broadcast.name, "C") << "two broadcast lumiverses share one controller named from the first";
  EXPECT_EQ(broadcast.ports.size(), 3u) << "C, D and the disabled F (unknown protocol, taken as Art-Net)";
  EXPECT_FALSE(broadcast.enabled);
  EXPECT_EQ(r.rig.controllers[2].profile, "generic-sacn");
  EXPECT_EQ(r.rig.controllers[2].ports[0].universe, 7);
  EXPECT_EQ(r.report.notes, (std::vector<std::string>{"lumiverse 'F': unknown protocol, taken as Art-Net",
                                                      "lumiverse 'F' was disabled: its controller is too"}));
  EXPECT_EQ(r.report.controllers, 3);
  EXPECT_EQ(r.report.universes, 6);

  const RsRun fps = rsImport(rsExport({rsDeviceXml("X", {rsLumiverseXml({{"Name", "A"}, {"Protocol", "artnet"}, {"FPS", "29.97"}}, {})})}));
  EXPECT_EQ(fps.rig.controllers[0].fps, 30);
}

TEST(ResolumeImport, FixturesChainsAndPixelTypes) {
  struct Case {
    const char* what;
    std::vector<std::string> fixtures;
    std::vector<std::vector<std::int32_t>> chains;  // fixture ids per chain
    std::vector<std::int32_t> starts;               // each chain's first channel
  };
  const Case cases[] = {
      {"three in a row", {rsFixtureXml(rsBar("a", 10, 1)), rsFixtureXml(rsBar("b", 10, 31)), rsFixtureXml(rsBar("c", 10, 61))},
       {{1, 2, 3}}, {0}},
      {"a gap starts a chain", {rsFixtureXml(rsBar("a", 10, 1)), rsFixtureXml(rsBar("b", 10, 31)), rsFixtureXml(rsBar("c", 10, 70))},
       {{1, 2}, {3}}, {0, 69}},
      {"channel order, ties in document order",
       {rsFixtureXml(rsBar("late", 10, 31)), rsFixtureXml(rsBar("tie1", 10, 1)), rsFixtureXml(rsBar("tie2", 10, 1))},
       {{1}, {2, 3}}, {0, 0}},
  };
  for (const Case& c : cases) {
    const RsRun r = rsImport(rsExport({rsDeviceXml("D", {rsLumiverseXml(rsArtnet("L"), c.fixtures)})}));
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    ASSERT_EQ(r.rig.chains.size(), c.chains.size()) << c.what;
    for (std::size_t k = 0; k < c.chains.size(); ++k) {
      std::vector<std::int32_t> ids;
      for (const auto& range : r.rig.chains[k].ranges) ids.push_back(range.fixture);
      EXPECT_EQ(ids, c.chains[k]) << c.what;
      EXPECT_EQ(r.rig.chains[k].start.channel, c.starts[k]) << c.what;
    }
    EXPECT_EQ(r.report.pixelTypes, 0) << c.what;
  }
}

TEST(ResolumeImport, FixtureModels) {
  RsParamList grid = rsBar("", 30, 1, "grbw");
  grid["Rows"] = "2";
  grid["Start Corner"] = "Top Left";
  grid["Distribution"] = "Vertical snake";
  const RsRun r = rsImport(rsExport({rsDeviceXml("D", {rsLumiverseXml(rsArtnet("L"), {rsFixtureXml(grid, 300),
                                                                                      rsFixtureXml(rsBar("b", 4, 400, "grb"), 0)})})}));
  ASSERT_TRUE(r.ok) << r.error;
  const zorp::led::Fixture& f = r.rig.fixtures[0];
  EXPECT_EQ(f.name, "Resolume fixture 1");
  ASSERT_TRUE(f.hasInlineModel);
  EXPECT_EQ(f.inlineModel.kind, 1);
  EXPECT_EQ(f.inlineModel.grid.w, 30);
  EXPECT_EQ(f.inlineModel.grid.h, 2);
  EXPECT_DOUBLE_EQ(f.inlineModel.spacing, 0.1);
  EXPECT_EQ(f.inlineModel.grid.wiring.startCorner, 2) << "top-left becomes bottom-left";
  EXPECT_FALSE(f.inlineModel.grid.wiring.rowsFirst);
  EXPECT_TRUE(f.inlineModel.grid.wiring.serpentine);
  EXPECT_EQ(f.inlineModel.pixelType, "SK6812 RGBW");
  EXPECT_DOUBLE_EQ(r.rig.fixtures[1].inlineModel.spacing, 0.01) << "a degenerate rectangle";
  EXPECT_EQ(r.rig.fixtures[1].inlineModel.pixelType, "WS2812B");

  const std::string lum = rsExport({rsDeviceXml(
      "D", {rsLumiverseXml(rsArtnet("L"), {rsFixtureXml({{"Name", "a"}, {"Colour Space", "Luminance"}, {"Start Channel", "1"}}),
                                           rsFixtureXml({{"Name", "b"}, {"Color Mode", "mono"}, {"Start Channel", "2"}})})})});
  const RsRun w = rsImport(lum);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.report.pixelTypes, 1) << "the second fixture reuses the type the first made";
  ASSERT_EQ(w.rig.pixelTypes.size(), 1u);
  EXPECT_EQ(w.rig.pixelTypes[0].name, "Resolume W");
  EXPECT_EQ(w.rig.pixelTypes[0].white.mode, 2);
  EXPECT_EQ(w.rig.chains.size(), 1u) << "one channel per pixel: the second follows the first";
}

TEST(ResolumeImport, LimitsAndBadLayouts) {
  auto one = [](const std::vector<std::string>& fixtures) {
    return rsExport({rsDeviceXml("D", {rsLumiverseXml(rsArtnet("L"), fixtures)})});
  };
  EXPECT_EQ(rsImport(one({rsFixtureXml(rsBar("a", 1, 1, "RGBQ"))})).error, "channel order 'RGBQ' is not a pixel layout");
  EXPECT_EQ(rsImport(one({rsFixtureXml({{"Name", "a"}})})).error, "channel order '' is not a pixel layout");
  EXPECT_EQ(rsImport(one({rsFixtureXml(rsBar("a", 100001, 1))})).error, "the import would pass the rig's 100000 pixels");

  zorp::led::Rig full;
  for (int i = 1; i <= 250; ++i) full.fixtures.push_back(ovrak::test::ledStrip(i, 1));
  std::vector<std::string> six, seven;
  for (int i = 0; i < 7; ++i) (i < 6 ? six : seven).push_back(rsFixtureXml(rsBar("x", 1, 1 + 3 * i)));
  seven.insert(seven.begin(), six.begin(), six.end());
  const RsRun ok = rsImport(one(six), full);
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.rig.fixtures.back().id, 256);
  const RsRun refused = rsImport(one(seven), full);
  EXPECT_EQ(refused.error, "the import would pass 256 fixtures");
  EXPECT_EQ(refused.rig, full);
}

}  // namespace
