#include <gtest/gtest.h>

#include "LedRigFixtures.h"
#include "ovrak/led/PatchSheet.h"

namespace {

const char* const kPstHeader = "controller,ip,port,protocol,fixture,pixels,from_universe,from_channel,to_universe,to_channel\n";

std::string pstCsv(const zorp::led::Rig& rig) {
  const auto library = zorp::led::Library::builtin();
  return led_ent::writePatchSheetCsv(rig, library, led_ent::validateRig(rig, library));
}

TEST(LedPatchSheet, EmptyRig) {
  zorp::led::Rig rig;
  rig.name = "Stage <1>";
  const auto library = zorp::led::Library::builtin();
  EXPECT_EQ(pstCsv(rig), kPstHeader);
  const std::string html = led_ent::writePatchSheetHtml(rig, library, led_ent::validateRig(rig, library));
  EXPECT_NE(html.find("<h1>Patch sheet \xE2\x80\x94 Stage &lt;1&gt;</h1>\n</body></html>\n"), std::string::npos);
  EXPECT_EQ(html.find("<table>"), std::string::npos);
}

TEST(LedPatchSheet, RowsSplitPixelsAndTables) {
  zorp::led::Rig rig;
  rig.name = "Show";
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 2, 0, "10.0.0.1"));
  rig.controllers[0].name = "A, Inc";
  rig.controllers.push_back(ovrak::test::ledController(2, "falcon-fpp", 1, 0, ""));
  rig.controllers[1].name = "B";
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 170, "WS2811"));
  rig.fixtures[0].name = "Say \"hi\"";
  rig.fixtures.push_back(ovrak::test::ledStrip(2, 171, "WS2811"));
  rig.fixtures.push_back(ovrak::test::ledStrip(3, 10, "WS2811"));
  rig.patchFixture(1, 1, 0);
  rig.patchFixture(2, 2, 0);
  rig.patchFixture(3, 1, 1);
  EXPECT_EQ(pstCsv(rig), std::string(kPstHeader) +
                             "\"A, Inc\",10.0.0.1,1,artnet,\"Say \"\"hi\"\"\",170,0,1,0,510\n"
                             "B,,1,artnet,strip 2,171,0,1,1,1\n"  // the last pixel runs into the next universe
                             "\"A, Inc\",10.0.0.1,2,artnet,strip 3,10,1,1,1,30\n");
  const auto library = zorp::led::Library::builtin();
  const std::string html = led_ent::writePatchSheetHtml(rig, library, led_ent::validateRig(rig, library));
  EXPECT_NE(html.find("<h2>B ()</h2>"), std::string::npos);
  std::size_t tables = 0;
  for (std::size_t at = html.find("<table>"); at != std::string::npos; at = html.find("<table>", at + 1)) ++tables;
  EXPECT_EQ(tables, 3u) << "alternating controllers open a table each time";
  EXPECT_NE(html.find("<td>Say &quot;hi&quot;</td>"), std::string::npos);
}

TEST(LedPatchSheet, FieldsAndEscapes) {
  struct Case {
    const char* text;
    const char* csv;
    const char* html;
  };
  const Case cases[] = {{"plain", "plain", "plain"},
                        {"a,b", "\"a,b\"", "a,b"},
                        {"say \"x\"", "\"say \"\"x\"\"\"", "say &quot;x&quot;"},
                        {"two\nlines", "\"two\nlines\"", "two\nlines"},
                        {"cr\ronly", "cr\ronly", "cr\ronly"},
                        {"<a href='x'>&", "<a href='x'>&", "&lt;a href='x'&gt;&amp;"}};
  for (const Case& c : cases) {
    EXPECT_EQ(led_ent::csvField(c.text), c.csv) << c.text;
    EXPECT_EQ(led_ent::htmlEscape(c.text), c.html) << c.text;
  }
}

}  // namespace
