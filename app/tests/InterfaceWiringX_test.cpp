// The running interface joins what its frame needs: a bound control reads
// its source through the interface's own resolver, a double-click puts a
// control back to the default the application published, the updater takes
// its channel from the settings, and the frame's slowest window reaches the
// profile record. A test window, drawn by the real frame, holds the control.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "InterfaceWindowX.h"
#include "XTestInput.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Updater.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak {
namespace {

const Path& iwLevel() {
  static const Path p = paths::parse("wiring/level");
  return p;
}
const Path& iwSource() {
  static const Path p = paths::parse("rhythmbox/ch/0/out");
  return p;
}

// What the test window's body saw of its control in the last frame.
struct IwSeen {
  bool drawn = false;
  bool driven = false;
  bool broken = false;
  float value = -1.f;
};

class RecordingUpdater final : public Updater {
 public:
  std::vector<std::string> channels;
  std::vector<std::string> ignored;
  bool isSupported() const override { return true; }
  bool start(const UpdaterConfig&) override { return true; }
  void setChannel(const std::string& c) override { channels.push_back(c); }
  void setIgnoredVersion(const std::string& v) override { ignored.push_back(v); }
  void checkNow() override {}
  bool isRunning() const override { return false; }
  std::string statusText() const override { return {}; }
  std::optional<UpdateResult> takeResult() override { return std::nullopt; }
  bool takeQuitRequest() override { return false; }
  void stop() override {}
};

class InterfaceWiringX : public test::InterfaceWindowX {
 protected:
  // The declared tree: a level control with a default of 0.75, now at 0.2.
  static StateTree iwDeclared() {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    tree.ensureProp(iwLevel(), PropType::Float).fval = 0.75f;
    Property& src = tree.ensureProp(iwSource(), PropType::Float);
    src.signal = true;
    src.bindable = false;
    return tree;
  }
  static StateTree iwLive() {
    StateTree tree = iwDeclared();
    tree.setFloat(iwLevel(), 0.2f);
    return tree;
  }
  // Adds the test window, drawn by the frame like any other, with `body`.
  void addWindow(UserInterface& ui, std::function<void(ui::PanelCtx&)> body) {
    ui::PanelDef d;
    d.def.id = "wiringTest";
    d.def.title = "Wiring Test";
    d.def.defaultSize = {420.f, 200.f};
    d.body = std::move(body);
    ui.workspace().registerWindows({d.def}, true);
    ui.shell().registry.add(std::move(d));
    ui.workspace().markWindowOpen("wiringTest");
  }
  void sliderWindow(UserInterface& ui, IwSeen& seen) {
    addWindow(ui, [&seen](ui::PanelCtx& c) {
      const ui::BindState& st = ui::bindStateFor(*c.controls, *c.ui.ui, iwLevel());
      seen = {true, st.driven, st.broken, st.value};
      ui::paramSlider(*c.controls, *c.ui.ui, iwLevel(), "##level", 0.f, 1.f, "%.3f");
      if (ui::probing()) ui::probe("wiring/level");
    });
  }
};

TEST_F(InterfaceWiringX, ABoundControlReadsItsSourceThroughTheInterfacesResolver) {
  // The level follows rhythm channel 0 at 0.5 through a bind range of 0.2..0.6.
  StateTree tree = iwLive();
  tree.setFloat(iwSource(), 0.5f);
  tree.bindAs(iwLevel(), PathId::of(iwSource()), BindClass::Rhythm);
  tree.setBindRange(iwLevel(), 0.2f, 0.6f);
  test::TreeAnsweringApp app(bridge, std::move(tree));
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  IwSeen seen;
  sliderWindow(ui, seen);
  frames(ui, 4);
  ASSERT_TRUE(seen.drawn) << "the test window was not drawn";
  EXPECT_TRUE(seen.driven);
  EXPECT_FALSE(seen.broken) << "the bind reads as broken: no resolver in the frame";
  EXPECT_NEAR(seen.value, 0.4f, 1e-5f);  // 0.2 + 0.5 x (0.6 - 0.2), not the stored 0.2
  ui.finish();
}

TEST_F(InterfaceWiringX, ADoubleClickPutsAControlBackToThePublishedDefault) {
  const auto declared = std::make_shared<const StateTree>(iwDeclared());
  const auto defaults = std::make_shared<const SchemaDefaultsView>(SchemaDefaultsView{declared});
  test::TreeAnsweringApp app(bridge, iwLive(), {}, [defaults](UiSnapshot& s) { s.views.put("schemaDefaults", defaults); });
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  IwSeen seen;
  sliderWindow(ui, seen);
  frames(ui, 4);
  ASSERT_GT(probes.count("wiring/level"), 0u) << "the slider was not drawn";
  const ui::ProbeRect r = probes.at("wiring/level");
  app.takeEdits();

  // Two quick clicks where the slider stands at 0.2, so a plain click writes nothing new.
  GLFWwindow* window = platform->mainWindow();
  ASSERT_TRUE(test::xtestMove(window, int(r.x + r.w * 0.2f), int(r.cy()))) << "no XTest here";
  frames(ui, 2);
  for (int click = 0; click < 2; ++click) {
    test::xtestButton(1, true);
    frames(ui, 1);
    test::xtestButton(1, false);
    frames(ui, 1);
  }
  frames(ui, 4);
  bool reset = false;
  for (const UiEdit& e : app.takeEdits())
    if (e.kind == UiEditKind::setFloat && e.path == iwLevel()) reset = reset || std::abs(e.value - 0.75f) < 1e-6f;
  EXPECT_TRUE(reset) << "no edit of the level back to its default 0.75";
  ui.finish();
}

TEST_F(InterfaceWiringX, TheUpdaterTakesItsChannelAndSkippedVersionFromTheSettingsOnce) {
  // Each row: the settings as the application holds them, what the updater then hears.
  const struct {
    const char* name;
    std::optional<float> channel;
    const char* skipped;  // null: no such setting
    const char* heardChannel;
    const char* heardSkipped;
  } rows[] = {
      {"beta", 1.f, "2027.1.2", "beta", "2027.1.2"},
      {"stable", 0.f, "", "stable", ""},
      {"missing settings", std::nullopt, nullptr, "stable", ""},
      {"another option", 2.f, "2026.12.1", "stable", "2026.12.1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StateTree tree = iwLive();
    if (row.channel) tree.ensureProp(paths::parse("settings/updateChannel"), PropType::Option).fval = *row.channel;
    if (row.skipped) tree.ensureProp(paths::parse("settings/updateSkippedVersion"), PropType::Text).sval = row.skipped;
    RecordingUpdater updater;
    platform->setUpdater(&updater, UpdaterConfig{"stable", "2026.11.11", "2026.11.11", ""});
    {
      test::TreeAnsweringApp app(bridge, std::move(tree));
      UserInterface ui(bridge, *platform, features, pictures);
      ASSERT_TRUE(start(ui));
      frames(ui, 4);
      ui.finish();
    }
    platform->setUpdater(nullptr, UpdaterConfig{});
    // Handed over on the first frame and not again while the settings stay.
    EXPECT_EQ(updater.channels, std::vector<std::string>{row.heardChannel});
    EXPECT_EQ(updater.ignored, std::vector<std::string>{row.heardSkipped});
    // Nothing of this row's application reaches the next row's interface.
    while (bridge.takeReturnedSnapshot()) {
    }
    while (bridge.takeSnapshot()) {
    }
    bridge.takeMessages();
  }
}

TEST_F(InterfaceWiringX, TheFramesSlowestWindowReachesTheProfileRecord) {
  test::TreeAnsweringApp app(bridge, iwLive());
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  addWindow(ui, [](ui::PanelCtx&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
  frames(ui, 3);
  history.beginFrame();  // the main loop starts each frame's record afresh
  frames(ui, 1);
  const UiFrameDetail& d = history.uiFrame;
  EXPECT_STREQ(d.panel, "wiringTest");
  EXPECT_GE(d.panelMs, 30.f);
  // The frame's work holds the window's body.
  EXPECT_GE(d.workMs, d.panelMs);
  ui.finish();
}

}  // namespace
}  // namespace ovrak
