// The set-value popup's prefill and typed values, and the range popup's
// fields by prop kind with its "Full range" reset, in headless frames.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MenuDriver.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak::ui {
namespace {

using test::Look;

struct SetValueFixture : ::testing::Test {
  test::ControlHarness h;
  std::optional<float> accepted;
  bool open = false;

  // Frames of the popup over `current`; the first opens it.
  void frames(int n, float current, const char* format, bool clamp, float vmin, float vmax) {
    for (int i = 0; i < n; ++i)
      h.frame([&](UiTree&) {
        if (!open) ImGui::OpenPopup("##sv");
        open = true;
        if (std::optional<float> v = setValuePopup(h.ctx, "##sv", current, vmin, vmax, format, clamp, nullptr)) accepted = v;
      });
  }
  bool stillOpen() {
    bool shown = false;
    h.frame([&](UiTree&) { shown = ImGui::IsPopupOpen("##sv"); });
    return shown;
  }
  void reset() {
    open = false;
    accepted.reset();
    h.frame([](UiTree&) {});  // the popup, not drawn, is closed by the library
  }
};

TEST_F(SetValueFixture, ThePrefillPrintsOnlyTheValueWithTheFormatsConversion) {
  const struct {
    const char* format;
    float current;
    const char* text;
  } cases[] = {
      {"THROTTLE  %.0f%%", 42.4f, "42"},
      {"%%", 0.5f, "0.500"},
      {"%d", 2.6f, "3"},
      {"%i steps", -2.4f, "-2"},
      {nullptr, 1.25f, "1.250"},
      {"%.2f dB", -3.456f, "-3.46"},
      {"%e", 1500.f, "1.500000e+03"},
      {"%s %.1f", 7.5f, "7.500"},  // a conversion of another kind first: the value alone
  };
  for (const auto& c : cases) {
    frames(2, c.current, c.format, false, 0.f, 1.f);
    EXPECT_STREQ(h.ctx.valueText.data(), c.text) << (c.format ? c.format : "(none)");
    reset();
  }
}

TEST_F(SetValueFixture, EnterAcceptsTheTypedNumberClampedOrNothing) {
  const struct {
    const char* typed;
    bool clamp;
    std::optional<float> value;
  } cases[] = {
      {"1e3", true, 1.f},
      {"1e3", false, 1000.f},
      {"-5", true, 0.f},
      {"0.25", true, 0.25f},
      {"ee", true, std::nullopt},  // letters the field takes, no number
  };
  for (const auto& c : cases) {
    frames(2, 0.5f, "%.2f", c.clamp, 0.f, 1.f);
    for (const char* ch = c.typed; *ch; ++ch) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(*ch));
      frames(1, 0.5f, "%.2f", c.clamp, 0.f, 1.f);
    }
    h.pressKey(ImGuiKey_Enter);
    frames(1, 0.5f, "%.2f", c.clamp, 0.f, 1.f);
    h.releaseKeys();
    EXPECT_EQ(accepted, c.value) << c.typed;
    EXPECT_FALSE(stillOpen()) << c.typed << ": Enter closes the popup";
    reset();
  }
}

TEST(RangePopup, FieldsFollowThePropsKindAndFullRangeResetsEveryKind) {
  const struct {
    const char* what;
    PropType type;
    std::vector<std::pair<const char*, Look>> items;
  } cases[] = {
      {"option", PropType::Option, {{"Min", Look::on}, {"Max", Look::on}, {"Min %", Look::gone}}},
      {"int", PropType::Int, {{"Min", Look::on}, {"Threshold %", Look::gone}}},
      {"linear float", PropType::Float, {{"Min %", Look::on}, {"Max %", Look::on}, {"Min", Look::gone}}},
      {"trigger", PropType::Trigger, {{"Threshold %", Look::on}, {"Min %", Look::gone}, {"Max", Look::gone}}},
  };
  for (const auto& c : cases) {
    test::ControlHarness h;
    test::MenuDriver menus{h};
    const Path path = paths::parse("a/x");
    Property& p = h.tree.ensureProp(path, c.type);
    p.minValue = 0.f;
    p.maxValue = 4.f;
    p.bindMin = 0.2f;
    p.bindMax = 0.7f;
    p.bindThreshold = 0.3f;
    bool opened = false;
    const auto popup = [&](UiTree& ui) {
      if (!opened) ImGui::OpenPopup("##rp");
      opened = true;
      rangePopup(h.ctx, ui, path, "%.2f");
    };
    menus.draw(popup);
    test::MenuDriver::expectLooks(menus.draw(popup), c.items, c.what);
    menus.click(popup, "Full range");
    const Property* after = h.tree.findProp(path);
    EXPECT_EQ(after->bindMin, 0.f) << c.what;
    EXPECT_EQ(after->bindMax, 1.f) << c.what;
    EXPECT_EQ(after->bindThreshold, 0.5f) << c.what;
  }
}

}  // namespace
}  // namespace ovrak::ui
