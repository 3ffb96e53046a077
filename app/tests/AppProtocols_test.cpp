// The application boots, ticks and stores the control protocols.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AppFixture.h"
#include "ovrak/protocols/ProtocolBase.h"
#include "ovrak/protocols/ProtocolSet.h"

namespace ovrak::test {
namespace {

using AppProtocolsTest = AppFixture;

UiEdit setText(std::string_view path, std::string_view text) {
  UiEdit e;
  e.kind = UiEditKind::setText;
  e.path = paths::parse(path);
  e.text = std::string(text);
  return e;
}

TEST_F(AppProtocolsTest, BootDeclaresStartsAndTicksTheProtocols) {
  Application& a = booted();
  ASSERT_NE(a.protocols, nullptr);
  EXPECT_EQ(a.services.protocols, a.protocols.get());
  ASSERT_EQ(a.protocols->protocols.size(), 3u);
  for (const char* kind : {"midi", "osc", "artnet"}) {
    const std::string base = std::string("protocols/") + kind;
    EXPECT_NE(a.tree().findNode(paths::parse(base + "/maps")), nullptr) << kind;
    EXPECT_NE(a.tree().findNode(paths::parse(base + "/endpoints")), nullptr) << kind;
    EXPECT_NE(a.tree().findProp(paths::parse(base + "/commands/setNew")), nullptr) << kind;
    // Started: the active set was opened (made, on a fresh folder) in the kind's folder.
    EXPECT_EQ(textAt(a, base + "/activeSet"), "default") << kind;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config.path) / kind / "default.json")) << kind;
  }
  EXPECT_NE(a.tree().findProp(paths::parse("protocols/learn/target")), nullptr);

  // The input and output phases hand every protocol the step's clock.
  step();
  for (auto& p : a.protocols->protocols)
    EXPECT_DOUBLE_EQ(static_cast<protocols::ProtocolBase&>(*p).now, a.now()) << p->name();

  // Published commands run in the commands phase.
  postEdit(fire("protocols/osc/commands/mapAdd"));
  step();
  EXPECT_EQ(textAt(a, "protocols/osc/commands/mapId"), "o1");
  EXPECT_EQ(textAt(a, "protocols/osc/maps/o1/name"), "New mapping");
}

TEST_F(AppProtocolsTest, SecondBootSeesTheStoredMap) {
  {
    Application& a = booted();
    step();
    postEdit(fire("protocols/midi/commands/mapAdd"));
    step();
    ASSERT_EQ(textAt(a, "protocols/midi/commands/mapId"), "m1");
    postEdit(setText("protocols/midi/maps/m1/name", "Crossfader"));
    step();
    a.finish();
    a.shutdown();
  }
  Application& b = booted();
  EXPECT_EQ(textAt(b, "protocols/midi/activeSet"), "default");
  EXPECT_EQ(textAt(b, "protocols/midi/maps/m1/name"), "Crossfader");
  // The map lives in the set file only, not in "tree.json".
  std::ifstream in(std::filesystem::path(config.path) / "tree.json");
  const std::string treeText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(treeText.find("protocols"), std::string::npos);
  EXPECT_EQ(treeText.find("Crossfader"), std::string::npos);
}

}  // namespace
}  // namespace ovrak::test
