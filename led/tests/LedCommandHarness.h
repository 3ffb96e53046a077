#pragma once
// The LED logic part over a tree with its rigs in a fresh configuration
// folder; commands are fired by writing their arguments and trigger, then one tick.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/persistence/Store.h"

namespace ovrak::test {

struct LcSetup {
  ovrak::test::TempFolder dir;
  ovrak::StoreHub hub{dir.path().string()};
  ovrak::StateTree tree;
  std::unique_ptr<ovrak::LedLogic> logic;
  ovrak::LogicCtx ctx;

  LcSetup() {
    ovrak::schema::declareLed(tree);
    led_ent::LedOptions options;
    options.sinkFactory = [](const std::string&) { return std::unique_ptr<led_ent::LedSink>(); };
    logic = std::make_unique<ovrak::LedLogic>(options);
    logic->registerStores(hub);
    ctx.tree = &tree;
    logic->start(ctx);
    ctx.dt = 0.02f;
    logic->tick(ctx);
  }
  ~LcSetup() { logic->stop(ctx); }
  void arg(const std::string& key, float v) { tree.setFloat(ovrak::paths::parse("led/commands/" + key), v); }
  void arg(const std::string& key, const std::string& v) { tree.setText(ovrak::paths::parse("led/commands/" + key), v); }
  std::pair<bool, std::string> fire(const std::string& command) {
    tree.fire(ovrak::paths::parse("led/commands/" + command));
    logic->tick(ctx);
    return {tree.findProp(ovrak::paths::parse("led/resultOk"))->fval >= 0.5f, tree.findProp(ovrak::paths::parse("led/result"))->sval};
  }
  std::string text(const std::string& path) const { return tree.findProp(ovrak::paths::parse(path))->sval; }
  std::vector<std::string> fixtureNames() const {
    std::vector<std::string> out;
    const auto rig = led_ent::rigFromTree(tree);
    for (const auto& f : rig->fixtures) out.push_back(f.name);
    return out;
  }
};

// One fired command of a table: its arguments, its answer and, when given, the active rig after it.
struct LcStep {
  const char* what;
  std::function<void(LcSetup&)> args;
  const char* command;
  bool ok;
  std::string result;
  const char* activeAfter = nullptr;
};

// The mapping logic's placement command, which queued placements fill.
inline ovrak::Property& lcMappingCommand(LcSetup& s) {
  s.tree.ensureProp(ovrak::paths::parse("mapping/commands/mappingSlot"), ovrak::PropType::Int).fval = 0;
  s.tree.ensureProp(ovrak::paths::parse("mapping/commands/mappingParent"), ovrak::PropType::Int);
  s.tree.ensureProp(ovrak::paths::parse("mapping/commands/mappingKeepPlace"), ovrak::PropType::Bool);
  s.tree.ensureProp(ovrak::paths::parse("mapping/commands/mappingPlacements"), ovrak::PropType::Text);
  return s.tree.ensureProp(ovrak::paths::parse("mapping/commands/mappingFixtureAdd"), ovrak::PropType::Trigger);
}

inline void lcRunSteps(LcSetup& s, const std::vector<LcStep>& steps) {
  for (const LcStep& st : steps) {
    st.args(s);
    const auto [ok, result] = s.fire(st.command);
    EXPECT_EQ(ok, st.ok) << st.what;
    EXPECT_EQ(result, st.result) << st.what;
    if (!st.activeAfter) continue;
    EXPECT_EQ(s.logic->rigStore().activeSlug, st.activeAfter) << st.what;
    EXPECT_EQ(s.text("led/rig"), st.activeAfter) << st.what;
  }
}

}  // namespace ovrak::test
