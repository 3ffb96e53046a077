#include <gtest/gtest.h>

#include "ovrak/StateTree.h"
#include "ovrak/persistence/SetCatalog.h"
#include "ovrak/persistence/SetListReadout.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using ovrak::testing::P;

struct ReadoutFixture : ::testing::Test {
  StateTree tree;
  SetCatalog catalog;
  SetListReadout readout{P("surfaces/sets"), true};

  ReadoutFixture() {
    SetListReadout::declare(tree, readout.base);
    catalog.upsert({"a", "Alpha", "2026-01-01T00:00:01.000Z"});
    catalog.upsert({"b", "Beta", "2026-01-01T00:00:03.000Z"});
    catalog.upsert({"c", "Gamma", "2026-01-01T00:00:02.000Z"});
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    const int n = static_cast<int>(readFloat(tree, readout.countPath(), -1));
    for (int i = 0; i < n; ++i) out.push_back(readText(tree, readout.entryPath(i, "slug")));
    return out;
  }
  std::string orderText() const { return readText(tree, readout.orderPath()); }
};

TEST_F(ReadoutFixture, DeclaredProperties) {
  const Property* order = tree.findProp(readout.orderPath());
  ASSERT_NE(order, nullptr);
  EXPECT_FALSE(order->transient);
  EXPECT_FALSE(order->readout);
  EXPECT_FALSE(order->bindable);
  const Property* count = tree.findProp(readout.countPath());
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->type, PropType::Int);
  EXPECT_TRUE(count->transient && count->readout);
  EXPECT_EQ(count->maxValue, 1000000);
  EXPECT_NE(tree.findNode(readout.listPath()), nullptr);
  for (const Path& p : {readout.resultPath(), readout.resultOkPath(), readout.importedPath()}) {
    const Property* prop = tree.findProp(p);
    ASSERT_NE(prop, nullptr);
    EXPECT_TRUE(prop->transient && prop->readout && !prop->bindable);
  }
}

TEST_F(ReadoutFixture, NewestFirstThenTheUsersOrder) {
  EXPECT_TRUE(readout.publishFromStore(tree, catalog, {}, false));
  EXPECT_EQ(listed(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(readText(tree, readout.entryPath(0, "name")), "Beta");
  EXPECT_EQ(readText(tree, readout.entryPath(0, "created")), "2026-01-01T00:00:03.000Z");

  // Nothing changed: no publish, unless forced.
  const std::uint64_t v = tree.version;
  EXPECT_FALSE(readout.publishFromStore(tree, catalog, {}, false));
  EXPECT_EQ(tree.version, v);
  EXPECT_TRUE(readout.publishFromStore(tree, catalog, {}, true));

  readout.moveTo(tree, "a", 0);
  EXPECT_EQ(orderText(), "a\nb\nc");
  readout.moveTo(tree, "zzz", 0);  // not listed: nothing
  EXPECT_EQ(orderText(), "a\nb\nc");
  EXPECT_TRUE(readout.publishFromStore(tree, catalog, {}, false));
  EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(readout.indexOf("c"), 2);
  EXPECT_EQ(readout.indexOf("zzz"), -1);

  // A new set goes on top; a deleted one leaves the order and the list.
  catalog.upsert({"d", "Delta", "2020-01-01T00:00:00.000Z"});
  catalog.remove("c");
  EXPECT_TRUE(readout.publishFromStore(tree, catalog, {}, false));
  EXPECT_EQ(listed(), (std::vector<std::string>{"d", "a", "b"}));
  EXPECT_EQ(orderText(), "a\nb");

  catalog.remove("b");
  readout.publishFromStore(tree, catalog, {}, false);
  EXPECT_EQ(readFloat(tree, readout.countPath(), -1), 2);
  EXPECT_EQ(tree.findNode(readout.entryPath(2, "slug")), nullptr);
  EXPECT_EQ(tree.findProp(readout.entryPath(2, "slug")), nullptr);

  readout.resetOrder(tree);
  readout.publishFromStore(tree, catalog, {}, false);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a", "d"}));
}

TEST_F(ReadoutFixture, EqualStampsBySlugAndHolders) {
  SetCatalog same;
  same.upsert({"y", "Y", "2026-01-01T00:00:00.000Z"});
  same.upsert({"x", "X", "2026-01-01T00:00:00.000Z"});
  readout.publishFromStore(tree, same, {}, false);
  EXPECT_EQ(listed(), (std::vector<std::string>{"x", "y"}));

  std::vector<std::string> slots = {"x", "", "x", "", "", "", "", ""};
  EXPECT_TRUE(readout.publishFromStore(tree, same, slots, false));
  EXPECT_EQ(readFloat(tree, readout.entryPath(0, "active"), -1), 1);
  EXPECT_EQ(readText(tree, readout.entryPath(0, "holders")), "1 3");
  EXPECT_EQ(readFloat(tree, readout.entryPath(1, "active"), -1), 0);
  EXPECT_EQ(readText(tree, readout.entryPath(1, "holders")), "");
  // A change of the holders alone republishes.
  slots[1] = "y";
  EXPECT_TRUE(readout.publishFromStore(tree, same, slots, false));
  EXPECT_EQ(readText(tree, readout.entryPath(1, "holders")), "2");

  SetListReadout plain(P("shows"), false);
  SetListReadout::declare(tree, plain.base);
  plain.publishFromStore(tree, same, {"x"}, false);
  EXPECT_EQ(tree.findProp(plain.entryPath(0, "holders")), nullptr);
  EXPECT_EQ(readFloat(tree, plain.entryPath(0, "active"), -1), 1);
}

TEST_F(ReadoutFixture, Reports) {
  SetListReadout::report(readout.base, tree, true, "imported", "new-set");
  EXPECT_EQ(readText(tree, readout.resultPath()), "imported");
  EXPECT_EQ(readFloat(tree, readout.resultOkPath(), -1), 1);
  EXPECT_EQ(readText(tree, readout.importedPath()), "new-set");
  SetListReadout::report(readout.base, tree, false, "refused", "new-set");
  EXPECT_EQ(readFloat(tree, readout.resultOkPath(), -1), 0);
  EXPECT_EQ(readText(tree, readout.importedPath()), "");
  EXPECT_EQ(readText(tree, readout.resultPath()), "refused");
}

}  // namespace
}  // namespace ovrak
