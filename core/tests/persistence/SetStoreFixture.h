#pragma once
// A small named-set store over the tree paths sets/active (the active slug)
// and sets/content/{v,t} (the payload), with switchable policies.
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/NamedSetStore.h"
#include "ovrak/persistence/VersionedJson.h"
#include "persistence/TempFolder.h"
#include "TestPaths.h"

namespace ovrak::testing {


struct TestSets : NamedSetStore {
  TestSets() : NamedSetStore("TestSets", 2) {}

  const Path& activeSetPath() const override {
    static const Path p = P("sets/active");
    return p;
  }
  Json payloadJson(const StateTree& tree) const override {
    if (payloadNotObject) return Json::array({1, 2});
    Json doc = {{"v", readFloat(tree, P("sets/content/v"), 0)}, {"t", readText(tree, P("sets/content/t"))}};
    for (auto& [k, v] : extra.items()) doc[k] = v;
    return doc;
  }
  void applyPayload(StateTree& tree, Json& doc, bool restoring) override {
    applied = doc;
    lastRestoring = restoring;
    tree.setFloat(P("sets/content/v"), doc.value("v", 0.f));
    tree.setText(P("sets/content/t"), doc.value("t", std::string()));
  }
  void resetPayload(StateTree& tree) override {
    ++resets;
    tree.setFloat(P("sets/content/v"), 0);
    tree.setText(P("sets/content/t"), "");
  }
  void clearPayload(StateTree& tree) override {
    ++clears;
    tree.setFloat(P("sets/content/v"), -1);
  }
  bool allowsNoSet() const override { return allowNone; }
  bool keepsMissing() const override { return keep; }
  bool replacesMissing() const override { return replace; }
  std::string sideSuffix() const override { return suffix; }
  std::map<std::string, std::string> sideFiles(const StateTree&) const override { return side; }
  bool writesInBackground() const override { return background; }
  std::function<Json()> serializeLater(std::shared_ptr<const StoreSnapshot> snap) const override {
    return [snap] {
      return Json{{"v", readFloat(snap->tree, P("sets/content/v"), 0)}, {"t", readText(snap->tree, P("sets/content/t"))}};
    };
  }

  bool allowNone = false, keep = false, replace = false, background = false, payloadNotObject = false;
  std::string suffix;
  std::map<std::string, std::string> side;
  Json extra = Json::object();
  Json applied;
  bool lastRestoring = false;
  int resets = 0, clears = 0;
};

struct SetFixture {
  TempFolder dir;
  StoreHub hub{dir.path()};
  TestSets store;
  StateTree tree;
  std::string folder = dir / "sets";

  SetFixture() {
    tree.ensureProp(P("sets/active"), PropType::Text);
    tree.ensureProp(P("sets/content/v"), PropType::Float);
    tree.ensureProp(P("sets/content/t"), PropType::Text);
    hub.add(store, "sets");
  }
  std::string file(const std::string& slug) const { return folder + "/" + slug + ".json"; }
  nlohmann::json read(const std::string& slug) const {
    return nlohmann::json::parse(files::readWhole(file(slug)).value_or("null"), nullptr, false);
  }
  void put(const std::string& slug, const std::string& text) const {
    files::createFolders(folder);
    writeFileAtomic(file(slug), text, "test");
  }
  std::string raw(const std::string& p) const { return files::readWhole(p).value_or("<missing>"); }
  float value() const { return readFloat(tree, P("sets/content/v"), -99); }
  std::string active() const { return readText(tree, P("sets/active")); }
};

}  // namespace ovrak::testing
