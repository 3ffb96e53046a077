#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TempFolder.h"
#include "ovrak/led/Importers.h"
#include "ovrak/led/LedLibrary.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/SvgLayout.h"

namespace {

using zorp::led::ChannelRole;
using zorp::led::Messages;

// --- SVG drawings ---

struct LitSvgCase {
  const char* what;
  std::string body;            // inside <svg>
  std::vector<std::string> names;
  std::vector<std::size_t> segments;  // per model
  Messages warnings;
};

TEST(LedSvgLayout, ReadsPathsPolylinesAndLinesInDocumentOrder) {
  const LitSvgCase cases[] = {
      {"two subpaths on an id", R"(<path id="strip" d="M 0 0 L 10 0 M 20 0 L 30 0"/>)", {"strip.1", "strip.2"}, {1, 1}, {}},
      {"two subpaths unnamed", R"(<path d="M 0 0 L 10 0 M 20 0 L 30 0"/>)", {"path 1", "path 2"}, {1, 1}, {}},
      {"repeated pairs are lines", R"(<path d="M 0 0 10 0 20 0"/>)", {"path 1"}, {2}, {}},
      {"close adds a segment", R"(<path d="M 0 0 L 10 0 Z"/>)", {"path 1"}, {2}, {}},
      {"close at the start adds none", R"(<path d="M 0 0 L 10 0 L 0 0 Z"/>)", {"path 1"}, {2}, {}},
      {"a bare close is no model", R"(<path d="M 0 0 Z"/>)", {}, {}, {}},
      {"data after a close", R"(<path d="M 0 0 L 10 0 Z 5 5"/>)", {"path 1"}, {2},
       {"svg path: data before a command"}},
      {"short arguments keep what came before", R"(<path d="M 0 0 L 10 0 L 5"/>)", {"path 1"}, {1},
       {"svg path: bad arguments to 'L'"}},
      {"an unknown letter", R"(<path d="M 0 0 L 10 0 K 1"/>)", {"path 1"}, {1},
       {"svg path: unknown command 'K'", "svg path: bad arguments to 'K'"}},
      {"half a turn of arc", R"(<path d="M 0 0 A 10 10 0 0 1 20 0"/>)", {"path 1"}, {2}, {}},
      {"an arc without radii is a line", R"(<path d="M 0 0 A 0 10 0 0 1 20 0"/>)", {"path 1"}, {1}, {}},
      {"an arc to its start is nothing", R"(<path d="M 0 0 L 5 0 A 10 10 0 0 1 5 0"/>)", {"path 1"}, {1}, {}},
      {"arc flags written together: half a turn once the radii grow", R"(<path d="M 0 0 a5 5 0 0110 10"/>)",
       {"path 1"}, {2}, {}},
      {"a polyline drops an unpaired number", R"(<polyline id="p" points="0,0 10,0 20"/>)", {"p"}, {1}, {}},
      {"a polyline of one point", R"(<polyline points="0,0"/>)", {}, {}, {}},
      {"a transform is named, not applied", R"~(<line transform="scale(2)" x2="5"/>)~", {"path 1"}, {1},
       {"svg: a transform on <line> is not applied"}},
      {"comments and polygons are not read",
       R"(<!-- <path d="M0 0 L1 1"/> --><polygon points="0,0 1,0 1,1"/><rect width="4"/><line id="l" x1="1" y1="2"/>)",
       {"l"}, {1}, {}},
      {"the counter counts named models too", R"(<line id="a" x2="1"/><line x2="2"/>)", {"a", "path 2"}, {1, 1}, {}},
  };
  const zorp::led::SvgImportOptions options{1, 0.5, 0, "WS2811"};
  for (const LitSvgCase& c : cases) {
    Messages warnings;
    const auto models = zorp::led::readSvgLayout("<svg>" + c.body + "</svg>", options, warnings);
    std::vector<std::string> names;
    std::vector<std::size_t> segments;
    for (const zorp::led::Model& m : models) {
      names.push_back(m.name);
      segments.push_back(m.path.size());
      EXPECT_EQ(m.kind, 0);
      EXPECT_EQ(m.pixelType, "WS2811");
      EXPECT_EQ(m.spacing, 0.5);
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(segments, c.segments) << c.what;
    EXPECT_EQ(warnings, c.warnings) << c.what;
  }
}

TEST(LedSvgLayout, ArcsFollowTheEllipseAndLinesTakeTheScale) {
  Messages warnings;
  // Radius 1 is too small for a chord of 20: it grows to 10, half a turn through (10, -10) with sweep 1.
  auto models = zorp::led::readSvgLayout(R"(<svg><path d="M 0 0 A 1 1 0 0 1 20 0"/></svg>)", {}, warnings);
  ASSERT_EQ(models.size(), 1u);
  ASSERT_EQ(models[0].path.size(), 2u);
  EXPECT_NEAR(models[0].path[0].p1[0], 10, 1e-9);
  EXPECT_NEAR(std::abs(models[0].path[0].p1[1]), 10, 1e-9);
  EXPECT_EQ(models[0].path[1].p1, (std::array<double, 2>{20, 0})) << "the last piece ends exactly at the end point";

  // A line with only x1 and y1 runs to (0, 0); 96 units are an inch.
  const zorp::led::SvgImportOptions library{0.0254 / 96, 1.0 / 60, 0, "WS2812B"};
  models = zorp::led::readSvgLayout(R"(<svg><line x1=" 96 " y1="0"/></svg>)", library, warnings);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_NEAR(models[0].path[0].p0[0], 0.0254, 1e-12);
  EXPECT_EQ(models[0].path[0].p1, (std::array<double, 2>{0, 0}));
  EXPECT_DOUBLE_EQ(models[0].spacing, 1.0 / 60);
  EXPECT_TRUE(warnings.empty());

  // A count leaves the spacing to it.
  models = zorp::led::readSvgLayout(R"(<svg><line x2="1"/></svg>)", {1, 0.5, 30, "X"}, warnings);
  EXPECT_EQ(models[0].count, 30);
  EXPECT_EQ(models[0].spacing, 0);
}

TEST(LedSvgLayout, TagScannerSurvivesBrokenMarkup) {
  const auto tags = zorp::led::scanXmlTags(
      R"(<?xml version="1.0"?><svg a='1' a="2" b=3 c><![CDATA[<path d="x"/>]]><line x1="4"/><path d="M0 0 L1 1 /><g>)");
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0].name, "svg");
  EXPECT_EQ(tags[0].attributes.at("a"), "2") << "a later value replaces an earlier one";
  EXPECT_FALSE(tags[0].attributes.contains("b"));
  EXPECT_EQ(tags[1].name, "line");
  EXPECT_EQ(tags[1].attributes.at("x1"), "4");
  EXPECT_EQ(tags[2].name, "path");
  EXPECT_TRUE(tags[2].attributes.empty()) << "an unclosed value ends the tag; the scan goes on after its quote";
  EXPECT_EQ(tags[3].name, "g");
  EXPECT_TRUE(zorp::led::scanXmlTags("<!-- open <path d='M0 0 L1 1'/>").empty());
}

// --- Open Fixture Library fixtures, written from the published schema ---

nlohmann::json litColour(const char* colour) {
  return {{"capability", {{"type", "ColorIntensity"}, {"color", colour}}}};
}

nlohmann::json litBar() {
  return nlohmann::json::parse(R"({
    "name": "Pixel Bar",
    "physical": {"dimensions": [1000, 50, 50], "power": 40},
    "matrix": {"pixelCount": [10, 1, 1]},
    "availableChannels": {
      "Dimmer": {"fineChannelAliases": ["Dimmer fine"], "capability": {"type": "Intensity"}},
      "Shutter": {"defaultValue": 7, "capabilities": [
        {"dmxRange": [0, 31], "type": "ShutterStrobe", "shutterEffect": "Closed"},
        {"dmxRange": [32, 63], "type": "ShutterStrobe", "shutterEffect": "Open"}]},
      "Macro": {"defaultValue": 12, "capability": {"type": "Effect"}}
    },
    "templateChannels": {
      "Red $pixelKey": {"capability": {"type": "ColorIntensity", "color": "Red"}},
      "Green $pixelKey": {"capability": {"type": "ColorIntensity", "color": "Green"}},
      "Blue $pixelKey": {"capability": {"type": "ColorIntensity", "color": "Blue"}},
      "White $pixelKey": {"capability": {"type": "ColorIntensity", "color": "White"}}
    },
    "modes": [
      {"name": "Full", "shortName": "full", "channels": ["Dimmer", "Dimmer fine",
        {"insert": "matrixChannels", "repeatFor": "eachPixelXYZ", "channelOrder": "perPixel",
         "templateChannels": ["Red $pixelKey", "Green $pixelKey", "Blue $pixelKey"]},
        "Shutter", "Macro", null]},
      {"name": "Plain", "shortName": "p", "channels": ["Dimmer"]}
    ]})");
}

std::vector<ChannelRole> litRoles(const zorp::led::ChannelList& list) {
  std::vector<ChannelRole> out;
  for (const auto& c : list) out.push_back(c.role);
  return out;
}

TEST(LedOfl, ABarOfCellsBecomesATypeAndAGridModel) {
  Messages warnings;
  const auto bar = zorp::led::importOpenFixtureLibrary(litBar(), "", warnings);
  ASSERT_TRUE(bar) << (warnings.empty() ? "" : warnings.front());
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(bar->name, "Pixel Bar");
  EXPECT_EQ(bar->modeName, "Full");
  EXPECT_EQ(bar->pixelCount, 10);
  const zorp::led::PixelType& t = bar->pixelType;
  EXPECT_EQ(t.name, "Pixel Bar (Full)");
  EXPECT_EQ(litRoles(t.layout), (std::vector<ChannelRole>{ChannelRole::R, ChannelRole::G, ChannelRole::B}));
  ASSERT_EQ(t.header.size(), 1u) << "the fine dimmer merged into its coarse channel";
  EXPECT_EQ(t.header[0].role, ChannelRole::Dim);
  EXPECT_EQ(t.header[0].bits, 16);
  EXPECT_EQ(litRoles(t.footer), (std::vector<ChannelRole>{ChannelRole::Strobe, ChannelRole::Fixed, ChannelRole::Pad}));
  EXPECT_EQ(t.footer[0].fixed, 32) << "the shutter's open value";
  EXPECT_EQ(t.footer[1].fixed, 12) << "an unknown capability type sends the default";
  EXPECT_EQ(t.white.mode, 0);
  EXPECT_EQ(t.power.volts, 230.f);
  ASSERT_EQ(t.power.mAPerChannel.size(), 3u);
  EXPECT_NEAR(t.power.mAPerChannel[0], 40.0 / 30 / 230 * 1000, 1e-3);
  EXPECT_EQ(t.gammaDefault, 1.f);
  const zorp::led::Model& m = bar->model;
  EXPECT_EQ(m.name, t.name);
  EXPECT_EQ(m.kind, 1);
  EXPECT_EQ(m.grid.w, 10);
  EXPECT_EQ(m.grid.h, 1);
  EXPECT_FALSE(m.grid.wiring.serpentine);
  EXPECT_DOUBLE_EQ(m.spacing, 0.1);
  EXPECT_EQ(m.pixelType, t.name);

  const auto plain = zorp::led::importOpenFixtureLibrary(litBar(), "p", warnings);
  ASSERT_TRUE(plain) << "a short name selects a mode";
  EXPECT_EQ(plain->pixelCount, 1);
  EXPECT_EQ(litRoles(plain->pixelType.layout), std::vector<ChannelRole>{ChannelRole::Dim});
  EXPECT_TRUE(plain->pixelType.header.empty());
}

TEST(LedOfl, ChannelsThatDoNotFitArePaddedWithAWord) {
  nlohmann::json f = litBar();
  f["availableChannels"]["Red"] = litColour("Red");
  f["availableChannels"]["White"] = litColour("White");
  f["availableChannels"]["Pink"] = litColour("Pink");
  f["availableChannels"]["Bare"] = nlohmann::json::object();
  f["modes"] = nlohmann::json::parse(
      R"([{"name": "Odd", "channels": ["Dimmer", "Dimmer fine", "Dimmer fine", "Red", "Dimmer fine", "Pink",
            "Ghost", null, 5, "Bare", "White"]}])");
  Messages warnings;
  const auto odd = zorp::led::importOpenFixtureLibrary(f, "", warnings);
  ASSERT_TRUE(odd);
  EXPECT_EQ(litRoles(odd->pixelType.layout),
            (std::vector<ChannelRole>{ChannelRole::Dim, ChannelRole::Pad, ChannelRole::R, ChannelRole::Pad,
                                      ChannelRole::Pad, ChannelRole::Pad, ChannelRole::Pad, ChannelRole::Fixed,
                                      ChannelRole::W}));
  EXPECT_EQ(odd->pixelType.white.mode, 1) << "a white channel subtracts the common part";
  EXPECT_EQ(warnings, (Messages{"ofl channel \"Dimmer fine\": a fine channel apart from its coarse one, padded",
                                "ofl channel \"Dimmer fine\": a fine channel apart from its coarse one, padded",
                                "ofl channel \"Pink\": colour \"Pink\" has no role, padded",
                                "ofl: mode channel \"Ghost\" is not defined, padded",
                                "ofl: an unreadable mode channel entry",
                                "ofl channel \"Bare\": no capability, sent as its default"}));
}

TEST(LedOfl, PixelKeysAndTheirOrder) {
  nlohmann::json f = litBar();
  f["matrix"] = nlohmann::json::parse(R"({"pixelKeys": [[["B", null, "A"], ["C"]]]})");
  f["availableChannels"]["Red A"] = litColour("White");  // the first key's own channel wins over the template
  f["modes"][0]["channels"][2]["repeatFor"] = "eachPixelABC";
  Messages warnings;
  auto abc = zorp::led::importOpenFixtureLibrary(f, "Full", warnings);
  ASSERT_TRUE(abc);
  EXPECT_EQ(abc->pixelCount, 3);
  EXPECT_EQ(abc->pixelType.layout[0].role, ChannelRole::W) << "keys sorted: A is the first";

  struct Case {
    nlohmann::json count;
    int pixels;
  };
  for (const Case& c : {Case{{4, 2, 1}, 8}, Case{{8, 1, 1}, 8}, Case{{1, 1, 1}, 1}}) {
    f["matrix"] = {{"pixelCount", c.count}};
    f["modes"][0]["channels"][2]["repeatFor"] = "eachPixelXYZ";
    const auto out = zorp::led::importOpenFixtureLibrary(f, "", warnings);
    ASSERT_TRUE(out) << c.count.dump();
    EXPECT_EQ(out->pixelCount, c.pixels) << c.count.dump();
  }
  // Keys listed in the block itself.
  f["modes"][0]["channels"][2]["repeatFor"] = {"(1, 1, 1)", 3, "(2, 1, 1)"};
  const auto listed = zorp::led::importOpenFixtureLibrary(f, "", warnings);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->pixelCount, 2);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(LedOfl, RefusalsSayWhy) {
  const auto with = [](const char* pointer, nlohmann::json value) {
    nlohmann::json f = litBar();
    f[nlohmann::json::json_pointer(pointer)] = std::move(value);
    return f;
  };
  nlohmann::json twoBlocks = litBar();
  twoBlocks["modes"][0]["channels"].push_back(twoBlocks["modes"][0]["channels"][2]);
  struct Case {
    nlohmann::json fixture;
    const char* mode;
    std::string first;  // the first warning, or its start
  };
  const Case cases[] = {
      {nlohmann::json::array(), "", "not an Open Fixture Library file (no modes)"},
      {with("/modes", nlohmann::json::array()), "", "not an Open Fixture Library file (no modes)"},
      {litBar(), "Nope", "ofl: no mode \"Nope\""},
      {twoBlocks, "", "ofl: more than one matrix block in mode \"Full\""},
      {with("/modes/0/channels/2/channelOrder", "perChannel"), "",
       "ofl: mode \"Full\" orders its matrix per channel, which is not a cell layout"},
      {with("/matrix", nlohmann::json::object()), "", "ofl: a matrix block with no pixels"},
      {with("/modes/1/channels", nlohmann::json::array()), "p", "ofl: mode \"Plain\" has no channels"},
      {with("/availableChannels/Macro/defaultValue", "50%"), "", "ofl: unreadable: "},
      {with("/modes/0/channels/2/templateChannels/0", 4), "", "ofl: unreadable: "},
      {with("/modes/1", "Plain"), "p", "ofl: unreadable: "},
      {with("/matrix/pixelCount", {100000, 100000, 100000}), "", "ofl: a matrix of more than 100000 pixels"},
  };
  for (const Case& c : cases) {
    Messages warnings;
    EXPECT_FALSE(zorp::led::importOpenFixtureLibrary(c.fixture, c.mode, warnings)) << c.first;
    ASSERT_FALSE(warnings.empty()) << c.first;
    EXPECT_EQ(warnings.front().rfind(c.first, 0), 0u) << warnings.front();
  }
}

// --- through the library ---

void litWrite(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(LedLibraryImport, OflFixturesAndSvgDrawingsBecomeItems) {
  ovrak::test::TempFolder dir;
  ovrak::LedLibrary library;
  library.path = (dir.path() / "library").string();
  const auto in = dir.path() / "in";

  litWrite(in / "bar.json", litBar().dump());
  auto out = library.importFile((in / "bar.json").string(), std::nullopt);
  EXPECT_TRUE(out.ok) << out.message;
  EXPECT_EQ(out.message, "imported the OFL fixture Pixel Bar as type pixel-bar-full and model pixel-bar-full");
  EXPECT_EQ(out.id, "pixel-bar-full");
  ASSERT_EQ(library.lists.models.size(), 1u);
  EXPECT_EQ(library.lists.models[0].pixelType, "Pixel Bar (Full)");
  ASSERT_FALSE(library.lists.pixelTypes.empty());
  EXPECT_EQ(library.lists.pixelTypes[0].name, "Pixel Bar (Full)");

  litWrite(in / "stage.SVG",
           R"~(<svg><path d="M0 0 H 96"/><polyline points="0,0 0,96"/><line x2="48" transform="rotate(3)"/></svg>)~");
  out = library.importFile((in / "stage.SVG").string(), std::nullopt);
  EXPECT_TRUE(out.ok) << out.message;
  EXPECT_EQ(out.message,
            "imported 3 models from stage.SVG: stage-1, \u2026 (svg: a transform on <line> is not applied)");
  litWrite(in / "one.svg", R"(<svg><path d="M0 0 H 96"/></svg>)");
  out = library.importFile((in / "one.svg").string(), ovrak::LedLibrary::Kind::Models);
  EXPECT_EQ(out.message, "imported 1 model from one.svg: one");
  litWrite(in / "empty.svg", R"(<svg><rect/></svg>)");
  out = library.importFile((in / "empty.svg").string(), std::nullopt);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "no paths in " + (in / "empty.svg").string());

  std::vector<std::string> names;
  for (const auto& m : library.lists.models) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "Pixel Bar (Full)", "stage 1", "stage 2", "stage 3"}))
      << "listed by file name";
  EXPECT_NEAR(library.lists.models[2].path[0].p1[0], 0.0254, 1e-12);
}

}  // namespace
