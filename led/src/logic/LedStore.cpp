// The rig store's hooks: which subtrees a rig is, and how the set file's
// payload becomes a rig in the tree and back.
#include "ovrak/led/LedStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ovrak/Log.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/RigTree.h"

namespace ovrak {

namespace {

const std::vector<Path>& lsOwned() {
  static const std::vector<Path> p = [] {
    std::vector<Path> out;
    for (const char* k : {"led/defs", "led/fixtures", "led/chains", "led/controllers", "led/groups", "led/correction",
                          "led/power"})
      out.push_back(paths::parse(k));
    return out;
  }();
  return p;
}

}  // namespace

LedStore::LedStore() : NamedSetStore("led-rig", 1) {}

std::vector<Path> LedStore::ownedPaths() const { return lsOwned(); }

std::string LedStore::kind() const { return "led-rig"; }

const Path& LedStore::activeSetPath() const {
  static const Path p = paths::parse("led/rig");
  return p;
}

NamedSetStore::Json LedStore::payloadJson(const StateTree& tree) const {
  Json doc = led_ent::rigDocFromTree(tree);
  zorp::led::Messages messages;
  // The file holds the writer's normal form when the tree reads as a rig.
  if (auto rig = zorp::led::readRig(doc, messages)) doc = zorp::led::writeRig(*rig);
  if (doc.is_object()) doc.erase("name");
  return doc;
}

void LedStore::applyPayload(StateTree& tree, Json& document, bool) {
  if (!document.is_object() || document.empty()) {
    led_ent::emptyRigToTree(tree);
    return;
  }
  Json doc = document;
  for (const char* k : {"kind", "created", "name"}) doc.erase(k);
  if (!doc.contains("formatVersion")) doc["formatVersion"] = 1;
  zorp::led::Messages messages;
  auto rig = zorp::led::readRig(doc, messages);
  const std::string head = "LED: rig '" + activeSlug + "'";
  if (!rig) {
    log::write(LogLevel::Info, head + " unreadable \xE2\x80\x94 " + (messages.empty() ? "?" : messages.front()));
    led_ent::emptyRigToTree(tree);
    return;
  }
  for (const std::string& m : messages) log::write(LogLevel::Info, head + ": " + m);
  led_ent::rigToTree(tree, *rig);
}

void LedStore::resetPayload(StateTree& tree) { led_ent::emptyRigToTree(tree); }

void LedStore::clearPayload(StateTree& tree) { led_ent::emptyRigToTree(tree); }

bool LedStore::acceptsDocument(const Json& d) const {
  if (!d.is_object()) return false;
  auto fixtures = d.find("fixtures");
  return fixtures != d.end() && fixtures->is_array() && d.contains("chains") && d.contains("controllers");
}

std::uint64_t LedStore::payloadVersion(const StateTree& tree) const {
  std::uint64_t v = 0;
  for (const Path& p : lsOwned())
    if (const StateNode* n = tree.findNode(p)) v = std::max(v, n->version);
  return v;
}

}  // namespace ovrak
