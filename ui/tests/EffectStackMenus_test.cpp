// The effect menu and the whole-stack items over a few stacks: which items
// show, which are disabled, what a click fires and what a hover explains.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "MenuDriver.h"
#include "OutboxReaders.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/ui/EffectStacks.h"

namespace ovrak::ui {
namespace {

using test::Look;

struct EffectMenuFixture : ::testing::Test {
  test::ControlHarness h;
  test::MenuDriver menus{h};

  void SetUp() override {
    for (const char* c : {"effectMove", "effectCopy", "effectCut", "effectPaste", "effectPasteAll", "effectSlotAdd",
                          "effectSlotRemove", "effectDuplicate", "effectClear"})
      h.tree.ensureProp(paths::parse(std::string("effects/commands/") + c), PropType::Trigger);
    // Layer 0: content 4 slots (the first bypassed), no mask stack, whole layer 5 slots.
    stack(0, {"fx:a", "fx:b", "", "fx:d"});
    h.tree.ensureProp(slotKey(0, 0, "bypass"), PropType::Bool).fval = 1.f;
    stack(2, {"fx:p", "fx:q", "fx:r", "fx:s", "fx:t"});
    // Layer 1: a full content stack and an empty whole-layer stack; a deck master stack.
    stack(3, {"fx:1", "fx:2", "fx:3", "fx:4", "fx:5", "fx:6", "fx:7", "fx:8"});
    stack(5, {});
    stack(schema::kMasterTargetBase, {"fx:m", "fx:n"});
  }
  static Path slotKey(int t, int p, const char* key) { return schema::effectSlotKeyPath(t, p, Seg(keys::intern(key))); }
  void stack(int t, std::vector<const char*> plugins) {
    h.tree.ensureProp(schema::effectCountPath(t), PropType::Int).fval = float(plugins.size());
    for (std::size_t p = 0; p < plugins.size(); ++p) {
      h.tree.ensureProp(slotKey(t, int(p), "plugin"), PropType::Text).sval = plugins[p];
      h.tree.ensureProp(slotKey(t, int(p), "bypass"), PropType::Bool);
      h.tree.ensureProp(slotKey(t, int(p), "mix"), PropType::Float).fval = 1.f;
    }
  }
  int count(int t) { return effectStackCount(h.tree, t); }
  // The effect menu of a run; a count below 0: the whole-stack items alone.
  std::function<void(UiTree&)> menu(int t, int f, int k) {
    return [this, t, f, k](UiTree& ui) {
      if (k < 0) effectStackMenu(ui, h.ctx, t, count(t));
      else effectSlotMenu(ui, h.ctx, t, f, k, count(t));
    };
  }
  std::vector<test::DrawnLine> draw(int t, int f, int k) { return menus.draw(menu(t, f, k)); }
  std::vector<test::DrawnLine> hover(int t, int f, int k, const std::string& label) {
    return menus.hover(menu(t, f, k), label);
  }
  std::vector<UiOutbox::Entry> click(int t, int f, int k, const std::string& label) {
    return menus.click(menu(t, f, k), label);
  }
};

TEST_F(EffectMenuFixture, ItemsShowAndRefuseByTheRunAndTheStack) {
  const struct {
    const char* what;
    int t, f, k;
    const char* submenu;  // opened first, or null
    std::vector<std::pair<const char*, Look>> items;
  } cases[] = {
      {"first slot", 0, 0, 1, nullptr,
       {{"Move up", Look::off}, {"Move down", Look::on}, {"Move to", Look::on}, {"Remove slot", Look::on},
        {"Insert empty slot above", Look::on}, {"Insert empty slot below", Look::on}, {"Duplicate", Look::on},
        {"Bypass", Look::on}, {"Clear", Look::on}, {"Copy", Look::on}, {"Cut", Look::on}}},
      {"a run ending at the last slot", 0, 2, 2, nullptr,
       {{"Move up", Look::on}, {"Move down", Look::off}, {"Remove 2 slots", Look::on}, {"Remove slot", Look::gone},
        {"Clear", Look::on}}},
      {"an empty slot alone", 0, 2, 1, nullptr, {{"Clear", Look::off}, {"Bypass", Look::off}, {"Remove slot", Look::on}}},
      {"a full stack", 3, 0, 1, nullptr,
       {{"Insert empty slot above", Look::off}, {"Insert empty slot below", Look::off}, {"Duplicate", Look::off},
        {"Move up", Look::off}, {"Move down", Look::on}}},
      {"five slots duplicated need room for five", 2, 0, 4, nullptr,
       {{"Duplicate", Look::off}, {"Remove 4 slots", Look::on}}},
      {"a deck master stack", schema::kMasterTargetBase, 1, 1, nullptr,
       {{"Move to", Look::gone}, {"Move up", Look::on}, {"Move down", Look::off}}},
      {"the whole-stack items end the effect menu", 0, 0, 1, nullptr,
       {{"Whole stack", Look::shown}, {"Copy all", Look::on}, {"Clear all", Look::on}}},
      {"whole-stack items of an empty stack", 5, 0, -1, nullptr,
       {{"Copy all", Look::off}, {"Clear all", Look::off}, {"Paste all (replace)", Look::off}, {"Move up", Look::gone}}},
      // "Move to" lists the layer's other stacks that exist.
      {"content run, no mask stack", 0, 0, 1, "Move to",
       {{"Content stack", Look::gone}, {"Mask stack", Look::gone}, {"Layer stack", Look::on}}},
      {"five from the whole layer do not fit beside four", 2, 0, 5, "Move to",
       {{"Content stack", Look::off}, {"Layer stack", Look::gone}}},
      {"into an empty whole-layer stack", 3, 0, 8, "Move to", {{"Layer stack", Look::on}, {"Content stack", Look::gone}}},
  };
  for (const auto& c : cases) {
    if (c.submenu) hover(c.t, c.f, c.k, c.submenu);
    test::MenuDriver::expectLooks(draw(c.t, c.f, c.k), c.items, c.what);
    menus.leave();
  }
}

TEST_F(EffectMenuFixture, ClicksFireForTheRunAndRefusedItemsFireNothing) {
  const struct {
    int t, f, k;
    const char* label;
    const char* command;  // null: nothing fires
    std::vector<float> args;
  } cases[] = {
      {0, 0, 2, "Clear", "effectClear", {0, 0, 2}},
      {0, 0, 2, "Remove 2 slots", "effectSlotRemove", {0, 0, 2}},
      {0, 1, 1, "Clear all", "effectSlotRemove", {0, 0, 4}},
      {0, 1, 2, "Move up", "effectMove", {0, 1, 2, 0, 0, 0}},
      {0, 1, 2, "Move down", "effectMove", {0, 1, 2, 0, 2, 0}},
      {0, 1, 2, "Insert empty slot below", "effectSlotAdd", {0, 3, 1}},
      {0, 1, 2, "Insert empty slot above", "effectSlotAdd", {0, 1, 1}},
      {0, 0, 1, "Move up", nullptr, {}},
      {0, 3, 1, "Move down", nullptr, {}},
      {3, 2, 1, "Insert empty slot below", nullptr, {}},
      {0, 2, 1, "Clear", nullptr, {}},
  };
  for (const auto& c : cases) {
    const std::string at = std::string(c.label) + " on " + std::to_string(c.t) + "/" + std::to_string(c.f);
    const std::vector<test::OutboxFire> fires = test::outboxFires(click(c.t, c.f, c.k, c.label));
    if (!c.command) {
      EXPECT_TRUE(fires.empty()) << at;
      continue;
    }
    ASSERT_EQ(fires.size(), 1u) << at;
    EXPECT_EQ(fires[0].path, std::string("effects/commands/") + c.command) << at;
    ASSERT_EQ(fires[0].args.size(), c.args.size()) << at;
    for (std::size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(std::stof(fires[0].args[i].second), c.args[i]) << at << " arg " << i;
  }
}

TEST_F(EffectMenuFixture, BypassOnAMixedRunSetsEveryLoadedSlotOppositeToTheFirst) {
  const struct {
    int f, k;
    std::vector<std::optional<float>> written;  // per slot from 0; nullopt: untouched
  } cases[] = {
      {0, 2, {0.f, 0.f}},                  // first bypassed, second running: both run
      {1, 2, {std::nullopt, 1.f, std::nullopt}},  // first running: bypassed; the empty slot is skipped
  };
  for (const auto& c : cases) {
    const std::vector<UiOutbox::Entry> out = click(0, c.f, c.k, "Bypass");
    for (std::size_t p = 0; p < c.written.size(); ++p)
      EXPECT_EQ(test::outboxSetFloat(out, paths::toText(slotKey(0, int(p), "bypass"))), c.written[p])
          << "run " << c.f << "+" << c.k << " slot " << p;
  }
}

TEST_F(EffectMenuFixture, HoverTellsWhyAnItemIsRefused) {
  const struct {
    int t, f, k;
    const char* label;
    const char* tooltip;  // null: no refusal line
  } cases[] = {
      {3, 0, 1, "Insert empty slot below", "This stack is full (8 effects)."},
      {3, 0, 1, "Insert empty slot above", nullptr},
      {0, 2, 1, "Bypass", "Nothing loaded here."},
      {3, 0, 1, "Duplicate", "No room for the copies (a stack holds at most 8)."},
      {5, 0, -1, "Clear all", "This stack is empty."},
  };
  for (const auto& c : cases) {
    const std::vector<test::DrawnLine> lines = hover(c.t, c.f, c.k, c.label);
    for (const char* refusal : {"This stack is full (8 effects).", "Nothing loaded here.",
                                "No room for the copies (a stack holds at most 8).", "This stack is empty."})
      EXPECT_EQ(test::findDrawn(lines, refusal) != nullptr, c.tooltip && std::string(c.tooltip) == refusal)
          << c.label << ": " << refusal;
    menus.leave();
  }
}

}  // namespace
}  // namespace ovrak::ui
