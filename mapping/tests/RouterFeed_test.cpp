#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/RouterFeed.h"

namespace ovrak::mapping {
namespace {

class RouterFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareSchema(tree);
    for (int d = 0; d < 8; ++d) {
      value(deckKey(d, "width"), 1920.f);
      value(deckKey(d, "height"), 1080.f);
    }
  }
  static std::string deckKey(int d, const char* key) { return paths::toText(schema::deckPath(d)) + "/" + key; }
  void value(const std::string& path, float v) {
    if (!tree.findProp(paths::parse(path))) tree.ensureProp(paths::parse(path), PropType::Float);
    tree.setFloat(paths::parse(path), v);
  }
  void text(const std::string& path, const std::string& v) {
    if (!tree.findProp(paths::parse(path))) tree.ensureProp(paths::parse(path), PropType::Text);
    tree.setText(paths::parse(path), v);
  }
  // Output o live in Mapping mode at w x h, driven by slot s with one slice.
  void route(int o, int s, float w, float h) {
    const std::string out = "outputs/" + std::to_string(o) + "/";
    value(out + "live", 1.f);
    value(out + "routing", 1.f);
    value(out + "width", w);
    value(out + "height", h);
    value("mapping/" + std::to_string(s) + "/output", float(o));
    ListRef(tree, paths::parse("mapping/" + std::to_string(s) + "/slices")).grow(1);
  }
  void slice(int s, float cx, float cy, float w, float h, float fit) {
    const std::string p = "mapping/" + std::to_string(s) + "/slices/0/";
    value(p + "in/cx", cx), value(p + "in/cy", cy), value(p + "in/w", w), value(p + "in/h", h);
    value(p + "fit", fit);
  }
  nlohmann::json feedJson() {
    feed.update(tree);
    return nlohmann::json::parse(feed.text());
  }
  StateTree tree;
  RouterFeed feed;
};

TEST_F(RouterFeedTest, WithoutAMappingOutputTheFeedIsEmptyAndSteady) {
  value("outputs/0/width", 1280.f);
  value("outputs/0/height", 720.f);
  EXPECT_TRUE(feed.update(tree));
  EXPECT_EQ(feed.text(), R"({"rev":1,"w":1280,"h":720,"slices":[]})");
  text("mapping/0/slices/0/name", "x");  // nothing the feed reads
  EXPECT_FALSE(feed.update(tree));
  value("outputs/0/width", 1024.f);
  EXPECT_TRUE(feed.update(tree));
  EXPECT_EQ(feed.rev(), 2u);
}

TEST_F(RouterFeedTest, InputRectsInDeckPixels) {
  route(2, 1, 3840.f, 2160.f);
  struct Case {
    const char* name;
    float deckW, deckH, cx, cy, w, h, fit;
    float wantCx, wantCy, wantW, wantH;
  };
  const Case cases[] = {
      {"fit halves", 1920, 1080, 1000, 500, 800, 400, 0, 500, 250, 400, 200},
      // 3840 wide deck on 3840x2160: k = max(2160/1080, 1) = 2, offset x = (3840 - 7680) / 2 = -1920.
      {"fill crops", 3840, 1080, 100, 1080, 200, 100, 1, 1010, 540, 100, 50},
      {"stretch", 960, 1080, 3840, 2160, 100, 100, 2, 960, 1080, 25, 50},
      {"missing fit is stretch", 960, 1080, 3840, 2160, 100, 100, 7, 960, 1080, 25, 50},
      {"one to one", 1920, 1080, 1920, 1080, 10, 10, 3, 960, 540, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    value(deckKey(0, "width"), c.deckW);
    value(deckKey(0, "height"), c.deckH);
    slice(1, c.cx, c.cy, c.w, c.h, c.fit);
    const nlohmann::json f = feedJson();
    ASSERT_EQ(f["slices"].size(), 1u);
    const nlohmann::json& s = f["slices"][0];
    EXPECT_EQ(f["w"], 3840);
    EXPECT_FLOAT_EQ(s["cx"].get<float>(), c.wantCx);
    EXPECT_FLOAT_EQ(s["cy"].get<float>(), c.wantCy);
    EXPECT_FLOAT_EQ(s["sw"].get<float>(), c.wantW);
    EXPECT_FLOAT_EQ(s["sh"].get<float>(), c.wantH);
    EXPECT_EQ(s["dw"], int(c.deckW));
  }
}

TEST_F(RouterFeedTest, TextFormNamesAndOnlyTheLowestOutput) {
  route(1, 0, 1920.f, 1080.f);
  route(0, 3, 1920.f, 1080.f);
  value("mapping/3/slices/0/id", 7.f);
  text("mapping/3/slices/0/name", "Wall \"A\" \\ é");
  slice(3, 960.f, 540.f, std::nanf(""), 20.f, 2.f);
  feed.update(tree);
  EXPECT_EQ(feed.text(), "{\"rev\":1,\"w\":1920,\"h\":1080,\"slices\":[{\"id\":7,\"n\":\"Wall \\\"A\\\" \\\\ é\","
                         "\"cx\":960,\"cy\":540,\"sw\":0,\"sh\":20,\"r\":0,\"dw\":1920,\"dh\":1080}]}");
  text("mapping/3/slices/0/name", "renamed");
  EXPECT_TRUE(feed.update(tree));  // a name alone is a new revision
  EXPECT_NE(feed.text().find("\"rev\":2"), std::string::npos);
}

}  // namespace
}  // namespace ovrak::mapping
