#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TempFolder.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/mapping/MappingDocument.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingStore.h"
#include "ovrak/mapping/MaskOutline.h"
#include "ovrak/persistence/Store.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

float mstF(const StateTree& tree, const std::string& path) {
  const Property* p = tree.findProp(paths::parse(path));
  return p ? p->fval : -12345.f;
}
std::string mstT(const StateTree& tree, const std::string& path) {
  const Property* p = tree.findProp(paths::parse(path));
  return p ? p->sval : "<missing>";
}
std::string mstRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void mstWrite(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class MappingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareSchema(tree);
    store.setTemplates(tree);
    hub.add(store, "mappings");
  }
  fs::path setFile(const std::string& slug) const { return dir.path() / "mappings" / (slug + ".json"); }
  fs::path sideDir(const std::string& slug) const { return dir.path() / "mappings" / (slug + ".masks"); }
  // Writes the document as the set "s" and makes it the slot's set.
  void load(const Json& doc, const std::string& slug = "s") {
    mstWrite(setFile(slug), doc.dump());
    tree.setText(paths::parse("mapping/0/activeSet"), slug);
    store.open(tree);
  }
  void setF(const std::string& path, float v) { tree.setFloat(paths::parse(path), v); }
  void setT(const std::string& path, const std::string& t) { tree.setText(paths::parse(path), t); }
  void grow(const std::string& list, int n) { ListRef(tree, paths::parse(list)).grow(n); }

  test::TempFolder dir;
  StoreHub hub{dir.path().string()};
  StateTree tree;
  MappingStore store;
};

TEST_F(MappingStoreTest, ReadsDocumentsWithTheirFallbacks) {
  struct Case {
    const char* name;
    const char* doc;
    std::function<void(const StateTree&, const MappingStore&)> check;
  };
  const Case cases[] = {
      {"empty object: new-set content", "{\"formatVersion\":2}",
       [](const StateTree& t, const MappingStore& s) {
         EXPECT_EQ(mstF(t, "mapping/0/slices/count"), 1.f);
         EXPECT_EQ(mstF(t, "mapping/0/slices/0/id"), 1.f);
         EXPECT_EQ(mstT(t, "mapping/0/slices/0/name"), "Slice 1");
         EXPECT_EQ(mstF(t, "mapping/0/slices/0/fit"), 0.f);
         EXPECT_EQ(mstF(t, "mapping/0/slices/0/groups/count"), 8.f);
         EXPECT_EQ(mstF(t, "mapping/0/groups/count"), 8.f);
         EXPECT_EQ(mstT(t, "mapping/0/groups/0/name"), "All");
         EXPECT_EQ(mstT(t, "mapping/0/groups/7/name"), "Group 8");
         EXPECT_EQ(mstF(t, "mapping/0/fixtures/count"), 0.f);
         EXPECT_EQ(mstF(t, "mapping/0/pxPerMetre"), 100.f);
         EXPECT_EQ(s.nextSliceId, 1);
         EXPECT_EQ(s.nextGroupId, 8);
         EXPECT_EQ(s.nextFixtureId, 0);
       }},
      {"no slices", "{\"formatVersion\":2,\"slices\":[],\"groups\":[{\"id\":3,\"name\":\"a\"}]}",
       [](const StateTree& t, const MappingStore& s) {
         EXPECT_EQ(mstF(t, "mapping/0/slices/count"), 0.f);
         EXPECT_EQ(mstF(t, "mapping/0/groups/count"), 1.f);
         EXPECT_EQ(s.groupIds, std::vector<int>{3});
       }},
      {"plain text groups", "{\"formatVersion\":2,\"slices\":[],\"groups\":[\"Front\",\"Back\"]}",
       [](const StateTree& t, const MappingStore& s) {
         EXPECT_EQ(s.groupIds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
         EXPECT_EQ(mstT(t, "mapping/0/groups/1/name"), "Back");
         EXPECT_EQ(mstT(t, "mapping/0/groups/2/name"), "Group 3");
       }},
      {"repeated and missing group ids",
       "{\"formatVersion\":2,\"slices\":[],\"nextGroupId\":2,\"groups\":[{\"id\":5,\"name\":\"x\"},{\"id\":5},"
       "{\"name\":\"z\"}]}",
       [](const StateTree& t, const MappingStore& s) {
         EXPECT_EQ(s.groupIds, (std::vector<int>{5, 6, 7}));
         EXPECT_EQ(s.nextGroupId, 7);
         EXPECT_EQ(mstT(t, "mapping/0/groups/1/name"), "");
       }},
      {"unusable canvas and scale", "{\"formatVersion\":2,\"slices\":[],\"canvas\":{\"width\":0,\"height\":500,"
                                    "\"pxPerMetre\":-5},\"nextSliceId\":4.0,\"nextFixtureId\":-3}",
       [](const StateTree& t, const MappingStore& s) {
         EXPECT_EQ(mstF(t, "mapping/0/canvasWidth"), 1920.f);
         EXPECT_EQ(mstF(t, "mapping/0/canvasHeight"), 1080.f);
         EXPECT_EQ(mstF(t, "mapping/0/pxPerMetre"), 100.f);
         EXPECT_EQ(s.nextSliceId, 0);
         EXPECT_EQ(s.nextFixtureId, 0);
       }},
      {"format 1 forms",
       "{\"formatVersion\":1,\"groups\":[{\"id\":1},{\"id\":2},{\"id\":7}],\"slices\":[{\"props\":["
       "{\"name\":\"id\",\"type\":\"int\",\"fval\":4},{\"name\":\"numOutMasks\",\"type\":\"int\",\"fval\":3},"
       "{\"name\":\"inMask\",\"type\":\"text\",\"sval\":\"a.png\"},{\"name\":\"inMaskInvert\",\"type\":\"bool\","
       "\"fval\":1}],\"children\":[{\"name\":\"inMasks\",\"props\":[{\"name\":\"count\",\"type\":\"int\"}]}]},"
       "{\"props\":[{\"name\":\"id\",\"type\":\"int\",\"fval\":5}],\"children\":[{\"name\":\"inMasks\",\"props\":"
       "[{\"name\":\"count\",\"type\":\"int\",\"fval\":1}],\"children\":[{\"name\":\"0\",\"props\":[{\"name\":"
       "\"groups\",\"type\":\"int\",\"fval\":5}]}]}]}]}",
       [](const StateTree& t, const MappingStore&) {
         EXPECT_EQ(mstF(t, "mapping/0/slices/0/outMasks/count"), 3.f);
         EXPECT_EQ(mstF(t, "mapping/0/slices/0/inMasks/count"), 1.f);
         EXPECT_EQ(mstT(t, "mapping/0/slices/0/inMasks/0/file"), "a.png");
         EXPECT_EQ(mstF(t, "mapping/0/slices/0/inMasks/0/invert"), 1.f);
         EXPECT_EQ(mstT(t, "mapping/0/slices/0/inMask"), "<missing>");
         EXPECT_EQ(mstT(t, "mapping/0/slices/1/inMasks/0/groups"), "1,7");
         EXPECT_EQ(mstT(t, "mapping/0/slices/1/outMasks/0/groups"), "<missing>");
         EXPECT_EQ(mstF(t, "mapping/0/slices/1/groups/count"), 3.f);
         EXPECT_EQ(mstF(t, "mapping/0/slices/1/fit"), 2.f);
       }},
      {"placement without its clipboard and readout keys",
       "{\"formatVersion\":2,\"slices\":[],\"fixtures\":[7,{\"props\":[{\"name\":\"id\",\"type\":\"int\",\"fval\":"
       "2},{\"name\":\"status\",\"type\":\"option\",\"fval\":2}],\"ovrakStandalone\":{}}],\"nextFixtureId\":2}",
       [](const StateTree& t, const MappingStore& s) {
         EXPECT_EQ(mstF(t, "mapping/0/fixtures/count"), 1.f);
         EXPECT_EQ(mstF(t, "mapping/0/fixtures/0/sample"), 2.f);
         EXPECT_EQ(mstF(t, "mapping/0/fixtures/0/inMasks/count"), 0.f);
         const Json written = s.placementsJson(t);
         ASSERT_EQ(written.size(), 1u);
         EXPECT_EQ(docPropNamed(written[0], "status"), nullptr);
         EXPECT_EQ(docPropNamed(written[0], "name"), nullptr);
         EXPECT_FALSE(written[0].contains("ovrakStandalone"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.clearActive(tree);
    load(Json::parse(c.doc), "case");
    c.check(tree, store);
  }
}

TEST_F(MappingStoreTest, TakesAtMostTheListLimits) {
  Json slices = Json::array();
  for (int i = 0; i < 300; ++i) slices.push_back(Json{{"props", Json::array({{{"name", "id"}, {"type", "int"}, {"fval", i + 1}}})}});
  load(Json{{"formatVersion", 2}, {"slices", slices}});
  EXPECT_EQ(mstF(tree, "mapping/0/slices/count"), 256.f);
  EXPECT_EQ(mstF(tree, "mapping/0/slices/255/id"), 256.f);
  EXPECT_EQ(tree.findNode(paths::parse("mapping/0/slices/256")), nullptr);
}

TEST_F(MappingStoreTest, RecognisesSetDocuments) {
  const std::pair<const char*, bool> cases[] = {
      {"{\"slices\":[]}", true},          {"{\"slices\":[],\"root\":{}}", false}, {"{\"slices\":[],\"maps\":[]}", false},
      {"{\"slices\":{}}", false},         {"[1,2]", false},                       {"\"slices\"", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(MappingStore::looksLikeSet(Json::parse(text)), want) << text;
}

TEST_F(MappingStoreTest, WritesOnlyUsedMasksAndChangedMemberships) {
  load(Json{{"formatVersion", 2}});
  setF("mapping/0/slices/0/id", 12);
  grow("mapping/0/slices/0/inMasks", 2);
  grow("mapping/0/slices/0/outMasks", 3);
  const std::string outline = pointsJson(defaultOutline());
  setF("mapping/0/slices/0/inMasks/0/kind", 1);
  setT("mapping/0/slices/0/inMasks/0/shape", outline);
  setF("mapping/0/slices/0/inMasks/1/kind", 1);
  setT("mapping/0/slices/0/inMasks/1/shape", "not an outline");
  setF("mapping/0/slices/0/outMasks/2/kind", 1);
  setT("mapping/0/slices/0/outMasks/2/shape", outline);
  const Json doc = store.buildDocument(tree);
  const Json& slice = doc.at("slices").at(0);
  const Json* in = docChildNamed(slice, "inMasks");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->at("children").size(), 2u);
  EXPECT_EQ(textProp(*docChildNamed(*in, "0"), "shape"), "slice12-in1.svg");
  EXPECT_EQ(textProp(*docChildNamed(*in, "1"), "shape"), "");
  EXPECT_EQ(textProp(*docChildNamed(*docChildNamed(slice, "outMasks"), "2"), "shape"), "slice12-out3.svg");
  EXPECT_EQ(docChildNamed(slice, "groups"), nullptr);  // all memberships at their defaults

  setF("mapping/0/slices/0/groups/3/on", 0);
  const Json again = store.buildDocument(tree);
  const Json* groups = docChildNamed(again.at("slices").at(0), "groups");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->at("children").size(), 1u);
  EXPECT_EQ(groups->at("children").at(0).at("name"), "3");
}

TEST_F(MappingStoreTest, OutlinesLiveBesideTheSetFile) {
  load(Json{{"formatVersion", 2}});
  setF("mapping/0/slices/0/in/w", 400);
  setF("mapping/0/slices/0/in/h", 300);
  EXPECT_FALSE(fs::exists(sideDir("s")));

  grow("mapping/0/slices/0/inMasks", 1);
  setF("mapping/0/slices/0/inMasks/0/kind", 1);
  setT("mapping/0/slices/0/inMasks/0/shape", pointsJson(defaultOutline()));
  store.saveNow(tree);
  const fs::path svg = sideDir("s") / "slice1-in1.svg";
  ASSERT_TRUE(fs::exists(svg));
  EXPECT_EQ(mstRead(svg), writeSvgOutline(defaultOutline(), 400, 300));
  mstWrite(sideDir("s") / "stray.svg", "<svg/>");
  grow("mapping/0/slices/0/outMasks", 1);
  setF("mapping/0/slices/0/outMasks/0/kind", 1);
  setT("mapping/0/slices/0/outMasks/0/shape", pointsJson(defaultOutline()));
  store.saveNow(tree);
  EXPECT_TRUE(fs::exists(sideDir("s") / "slice1-out1.svg"));
  EXPECT_FALSE(fs::exists(sideDir("s") / "stray.svg"));

  // A fresh load reads the outlines back from the files.
  const Json before = treejson::nodeJsonAt(tree, paths::parse("mapping/0/slices"));
  store.clearActive(tree);
  tree.setText(paths::parse("mapping/0/activeSet"), "s");
  store.open(tree);
  EXPECT_EQ(treejson::nodeJsonAt(tree, paths::parse("mapping/0/slices")), before);

  setF("mapping/0/slices/0/inMasks/count", 0);
  setF("mapping/0/slices/0/outMasks/count", 0);
  store.saveNow(tree);
  EXPECT_FALSE(fs::exists(sideDir("s")));
}

TEST_F(MappingStoreTest, MissingOutlineIsReportedAndTheSetLoads) {
  const Json slice = {{"props", {{{"name", "id"}, {"type", "int"}, {"fval", 3}}}},
                      {"children",
                       {{{"name", "inMasks"},
                         {"props", {{{"name", "count"}, {"type", "int"}, {"fval", 1}}}},
                         {"children",
                          {{{"name", "0"},
                            {"props",
                             {{{"name", "kind"}, {"type", "option"}, {"fval", 1}},
                              {{"name", "shape"}, {"type", "text"}, {"sval", "slice3-in1.svg"}}}}}}}}}}};
  testing::internal::CaptureStderr();
  load(Json{{"formatVersion", 2}, {"slices", {slice}}});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("MappingStore: mask outline 'slice3-in1.svg' of set 's' is missing or unreadable; that mask "
                     "masks nothing"),
            std::string::npos)
      << err;
  EXPECT_EQ(mstF(tree, "mapping/0/slices/0/id"), 3.f);
  EXPECT_EQ(mstT(tree, "mapping/0/slices/0/inMasks/0/shape"), "");
}

TEST_F(MappingStoreTest, UnchangedSetsAreNotRewrittenAndOldFormatsAre) {
  load(Json{{"formatVersion", 2}});
  setT("mapping/0/slices/0/name", "Wall");
  store.saveNow(tree);
  const std::string written = mstRead(setFile("s"));
  ASSERT_NE(written.find("\"formatVersion\": 2"), std::string::npos);

  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(setFile("s"), old);
  store.clearActive(tree);
  tree.setText(paths::parse("mapping/0/activeSet"), "s");
  store.open(tree);
  setF("mapping/0/cursorX", 0.9f);  // a view value: the text stays the same
  store.tick(tree, 100.0);
  store.tick(tree, 102.0);
  store.saveNow(tree);
  EXPECT_EQ(fs::last_write_time(setFile("s")), old);

  Json v1 = Json::parse(written);
  v1["formatVersion"] = 1;
  mstWrite(setFile("v1"), v1.dump());
  store.clearActive(tree);
  tree.setText(paths::parse("mapping/0/activeSet"), "v1");
  store.open(tree);
  store.saveNow(tree);
  EXPECT_EQ(Json::parse(mstRead(setFile("v1")))["formatVersion"], 2);
}

TEST_F(MappingStoreTest, TheAttachedOutputSizesTheWrittenCanvas) {
  load(Json{{"formatVersion", 2}});
  tree.setFloat(paths::parse("mapping/0/output"), 0.f);
  tree.ensureProp(paths::parse("outputs/0/width"), PropType::Float).fval = 3840.f;
  tree.ensureProp(paths::parse("outputs/0/height"), PropType::Float).fval = 2160.f;
  setF("mapping/0/canvasWidth", 640);
  store.tick(tree, 10.0);
  tree.setFloat(paths::parse("outputs/0/width"), 1280.f);  // only the output changes
  store.tick(tree, 10.5);
  store.tick(tree, 11.6);
  const Json written = Json::parse(mstRead(setFile("s")));
  EXPECT_EQ(written.at("canvas").at("width"), 1280);
  EXPECT_EQ(written.at("canvas").at("height"), 2160);
}

TEST_F(MappingStoreTest, UnreadableFileIsMovedAsideAndKept) {
  const std::string junk = "{\"slices\": [ not json";
  mstWrite(setFile("bad"), junk);
  tree.setText(paths::parse("mapping/0/activeSet"), "bad");
  store.open(tree);
  EXPECT_EQ(mstRead(setFile("bad").string() + ".old"), junk);
  EXPECT_EQ(mstF(tree, "mapping/0/slices/count"), 1.f);  // new-set content
}

TEST_F(MappingStoreTest, WriteBackMovesReferencesWithTheirSlices) {
  load(Json{{"formatVersion", 2}, {"slices", Json::array()}});
  auto slice = [](int id) { return Json{{"props", {{{"name", "id"}, {"type", "int"}, {"fval", id}}}}}; };
  store.applySlices(tree, Json::array({slice(10), 5, "x", slice(20)}), 2, MappingStore::kRetargetAll);
  EXPECT_EQ(mstF(tree, "mapping/0/slices/count"), 2.f);
  Property& ref = tree.ensureProp(paths::parse("test/ref"), PropType::Text);
  ref.pathRef = true;
  tree.setText(paths::parse("test/ref"), "mapping/0/slices/1/opacity");
  auto refText = [&] { return mstT(tree, "test/ref"); };

  store.applySlices(tree, Json::array({slice(20), slice(10)}), 2, MappingStore::kRetargetAll);
  EXPECT_EQ(refText(), "mapping/0/slices/0/opacity");
  store.applySlices(tree, Json::array({slice(10)}), 2, MappingStore::kRetargetAll);
  EXPECT_EQ(refText(), "mapping/0/slices/removed20/opacity");
  store.applySlices(tree, Json::array({slice(10), slice(20)}), -5, MappingStore::kRetargetAll);
  EXPECT_EQ(refText(), "mapping/0/slices/1/opacity");
  EXPECT_EQ(store.nextSliceId, 0);
}

TEST_F(MappingStoreTest, GroupWriteBackFitsEverySlice) {
  load(Json{{"formatVersion", 2}});
  store.applyGroups(tree, {{1, "a"}, {2, "b"}, {3, "c"}}, 0, MappingStore::kRetargetAll);
  EXPECT_EQ(mstF(tree, "mapping/0/slices/0/groups/count"), 3.f);
  EXPECT_EQ(tree.findNode(paths::parse("mapping/0/slices/0/groups/3")), nullptr);
  EXPECT_EQ(store.nextGroupId, 3);  // raised to the largest id
}

}  // namespace
}  // namespace ovrak::mapping
