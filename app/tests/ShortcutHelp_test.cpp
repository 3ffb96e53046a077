// The keyboard help: chord texts and the entries the feature table registers
// before the program's entry runs.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ovrak/app/FeatureModules.h"
#include "ovrak/app/ShortcutHelp.h"

namespace ovrak::ui {
namespace {

TEST(ChordLabel, ModifiersInOrderThenTheKeyName) {
  const struct {
    int chord;
    const char* text;
  } rows[] = {
      {kChordCtrl | GLFW_KEY_S, "Ctrl+S"},
      {kChordCtrl | kChordShift | GLFW_KEY_UP, "Ctrl+Shift+\xE2\x86\x91"},
      {kChordShift | kChordCtrl | GLFW_KEY_DOWN, "Ctrl+Shift+\xE2\x86\x93"},
      {kChordCtrl | kChordShift | GLFW_KEY_LEFT, "Ctrl+Shift+\xE2\x86\x90"},
      {kChordCtrl | kChordShift | GLFW_KEY_RIGHT, "Ctrl+Shift+\xE2\x86\x92"},
      {GLFW_KEY_ESCAPE, "Esc"},
      {kChordAlt | kChordSuper | GLFW_KEY_F12, "Alt+Super+F12"},
      {kChordShift | GLFW_KEY_7, "Shift+7"},
      {GLFW_KEY_UNKNOWN & 0xFFFF, "?"},
  };
  for (const auto& r : rows) EXPECT_EQ(chordLabel(r.chord), r.text) << r.chord;
}

TEST(ShortcutHelp, FeatureTableRegistersMapTrayAndShaderEntriesBeforeMain) {
  (void)entities::registeredSpecs();  // the feature table's unit is linked in
  const std::vector<ShortcutHelpEntry> all = shortcutHelp();
  auto first = std::find_if(all.begin(), all.end(), [](const ShortcutHelpEntry& e) { return e.context == "Map mode"; });
  ASSERT_NE(first, all.end());
  const struct {
    const char* action;
    const char* chord;
    const char* context;
  } expected[] = {
      {"Hold to navigate normally while MAP is on (controls stop arming)", "Hold Space", "Map mode"},
      {"Toggle the top tray", "Ctrl+Shift+\xE2\x86\x91", "Anywhere (not while typing)"},
      {"Toggle the bottom tray", "Ctrl+Shift+\xE2\x86\x93", "Anywhere (not while typing)"},
      {"Toggle the left tray", "Ctrl+Shift+\xE2\x86\x90", "Anywhere (not while typing)"},
      {"Toggle the right tray", "Ctrl+Shift+\xE2\x86\x92", "Anywhere (not while typing)"},
      {"Close the open tray (when no menu or popup is up)", "Esc", "Anywhere (not while typing)"},
      {"Save the shader (and recompile it)", "Ctrl+S", "Shader Editor"},
  };
  ASSERT_GE(std::size_t(all.end() - first), std::size(expected));
  for (const auto& e : expected) {
    EXPECT_EQ(first->action, e.action);
    EXPECT_STREQ(first->chord, e.chord);
    EXPECT_EQ(first->context, e.context);
    ++first;
  }
  // The code editor's bindings follow under the same context.
  for (std::size_t i = 0; i < zorp::codeeditor::keyBindings().size(); ++i, ++first) {
    ASSERT_NE(first, all.end());
    EXPECT_EQ(first->context, "Shader Editor");
  }
}

TEST(ShortcutHelp, ChordTextsOutliveLaterRegistrations) {
  addShortcutHelp("first", chordLabel(kChordCtrl | GLFW_KEY_A), "Test");
  const char* kept = shortcutHelp().back().chord;
  for (int i = 0; i < 200; ++i) addShortcutHelp("more", "chord " + std::to_string(i), "Test");
  EXPECT_STREQ(kept, "Ctrl+A");
}

}  // namespace
}  // namespace ovrak::ui
