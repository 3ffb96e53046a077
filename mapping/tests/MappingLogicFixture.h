#pragma once
// A mapping logic on a real schema and a temporary mappings folder; commands
// are fired through the tree as a client fires them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingLogic.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/persistence/Store.h"

namespace ovrak::mapping {

class MappingLogicFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    declareSchema(tree);
    logic.registerStores(hub);
    logic.start(ctx());
    logic.tick(ctx());
  }
  LogicCtx ctx() {
    LogicCtx c;
    c.tree = &tree;
    c.now = now;
    return c;
  }
  void arg(const std::string& key, float v) { tree.setFloat(paths::parse("mapping/commands/" + key), v); }
  void arg(const std::string& key, const std::string& t) { tree.setText(paths::parse("mapping/commands/" + key), t); }
  void fire(const std::string& command) {
    ASSERT_TRUE(tree.fire(paths::parse("mapping/commands/" + command))) << command;
    step();
  }
  void step() {
    now += 0.1;
    logic.tick(ctx());
  }
  float f(const std::string& path) {
    const Property* p = tree.findProp(paths::parse(path));
    return p ? p->fval : -12345.f;
  }
  std::string t(const std::string& path) {
    const Property* p = tree.findProp(paths::parse(path));
    return p ? p->sval : "<missing>";
  }
  void setF(const std::string& path, float v) { tree.setFloat(paths::parse(path), v); }
  void setT(const std::string& path, const std::string& v) { tree.setText(paths::parse(path), v); }
  std::vector<std::string> names(int slot = 0) {
    const std::string list = "mapping/" + std::to_string(slot) + "/slices/";
    std::vector<std::string> out;
    for (int i = 0; i < f(list + "count"); ++i) out.push_back(t(list + std::to_string(i) + "/name"));
    return out;
  }

  ovrak::test::TempFolder dir;
  StoreHub hub{dir.path().string()};
  StateTree tree;
  MappingLogic logic;
  double now = 1.0;
};

}  // namespace ovrak::mapping
