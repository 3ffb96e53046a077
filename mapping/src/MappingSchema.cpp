#include "ovrak/mapping/MappingSchema.h"

#include <string>

#include "ovrak/Keys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingLogic.h"
#include "ovrak/persistence/PathRemap.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::mapping {
namespace {

struct MsProp {
  const char* key;
  PropType type;
  float value;
  float min;
  float max;
  bool bindable;
};

const schema::OptionNames& msFitOptions() {
  static const schema::OptionNames names = schema::sharedOptionList({"Fit", "Fill", "Stretch", "1:1"});
  return names;
}
const schema::OptionNames& msKindOptions() {
  static const schema::OptionNames names = schema::sharedOptionList({"Image", "Shape", "Faces"});
  return names;
}
const schema::OptionNames& msSampleOptions() {
  static const schema::OptionNames names = schema::sharedOptionList({"Nearest", "Bilinear", "Area", "Super"});
  return names;
}
const schema::OptionNames& msStatusOptions() {
  static const schema::OptionNames names = schema::sharedOptionList({"Ok", "Missing", "Shadowed", "Driving"});
  return names;
}

Property& msPut(StateNode& node, const MsProp& d) {
  Property& p = node.ensureProp(keys::intern(d.key), d.type);
  p.fval = d.value;
  if (d.min != d.max) {
    p.minValue = d.min;
    p.maxValue = d.max;
  }
  p.bindable = d.bindable;
  return p;
}

void msText(StateNode& node, const char* key, const char* text = "") {
  Property& p = node.ensureProp(keys::intern(key), PropType::Text);
  p.sval = text;
  p.bindable = false;
}

void msOption(StateNode& node, const char* key, int index, const schema::OptionNames& names) {
  Property& p = node.ensureProp(keys::intern(key), PropType::Option);
  p.fval = static_cast<float>(index);
  p.optionNames = names;
  p.minValue = 0.f;
  p.maxValue = static_cast<float>(names ? names->size() - 1 : 0);
  p.bindable = false;
}

void msList(StateNode& node, const char* key, int maximum) {
  node.ensureChild(keys::intern(key)).declareListCount(maximum, false);
}

// The keys every mask has, before the rect keys of slice masks.
void msMaskCommon(StateNode& item) {
  msText(item, "file");
  msPut(item, {"opacity", PropType::Float, 1.f, 0.f, 1.f, true});
  msPut(item, {"invert", PropType::Bool, 0.f, 0.f, 0.f, false});
  msPut(item, {"threshold", PropType::Float, 0.f, 0.f, 1.f, false});
  msOption(item, "kind", 0, msKindOptions());
  msText(item, "shape");
  msText(item, "faces");
}

void msMaskRect(StateNode& item) {
  msPut(item, {"rectX", PropType::Float, 0.f, -100.f, 100.f, false});
  msPut(item, {"rectY", PropType::Float, 0.f, -100.f, 100.f, false});
  msPut(item, {"rectW", PropType::Float, 1.f, 0.0001f, 100.f, false});
  msPut(item, {"rectH", PropType::Float, 1.f, 0.0001f, 100.f, false});
}

}  // namespace

void initSliceItem(StateNode& item) {
  msPut(item, {"id", PropType::Int, 0.f, 0.f, 1e9f, false});
  msText(item, "name");
  msPut(item, {"enabled", PropType::Bool, 1.f, 0.f, 0.f, true});
  msPut(item, {"deck", PropType::Int, 0.f, 0.f, 7.f, false});
  msOption(item, "fit", 2, msFitOptions());
  msPut(item, {"opacity", PropType::Float, 1.f, 0.f, 1.f, true});
  msText(item, "geom");
  msPut(item, {"lead", PropType::Int, 0.f, -1e9f, 1e9f, false});
  msList(item, "inMasks", kMaxSliceMasks);
  msList(item, "outMasks", kMaxSliceMasks);
  StateNode& in = item.ensureChild(keys::intern("in"));
  for (const char* k : {"cx", "cy", "w", "h"}) msPut(in, {k, PropType::Float, 0.f, 0.f, 8192.f, false});
  msPut(in, {"rot", PropType::Float, 0.f, -360.f, 360.f, false});
  msList(item, "groups", kMaxMaskGroups);
}

void initSliceInMaskItem(StateNode& item) {
  msMaskCommon(item);
  msMaskRect(item);
  msText(item, "groups", "1");
}

void initSliceOutMaskItem(StateNode& item) {
  msMaskCommon(item);
  msMaskRect(item);
}

void initPlacementMaskItem(StateNode& item) {
  msMaskCommon(item);
  msText(item, "groups", "1");
}

void initPlacementItem(StateNode& item) {
  for (const char* k : {"id", "fixture", "parent"}) msPut(item, {k, PropType::Int, 0.f, 0.f, 1e9f, false});
  msPut(item, {"x", PropType::Float, 0.f, -100000.f, 100000.f, false});
  msPut(item, {"y", PropType::Float, 0.f, -100000.f, 100000.f, false});
  msPut(item, {"rot", PropType::Float, 0.f, -3600.f, 3600.f, false});
  msPut(item, {"sx", PropType::Float, 1.f, -100000.f, 100000.f, false});
  msPut(item, {"sy", PropType::Float, 1.f, -100000.f, 100000.f, false});
  msPut(item, {"mirror", PropType::Bool, 0.f, 0.f, 0.f, false});
  msOption(item, "sample", 2, msSampleOptions());
  msPut(item, {"sampleX", PropType::Float, 1.f, 0.f, 100.f, false});
  msPut(item, {"sampleY", PropType::Float, 1.f, 0.f, 100.f, false});
  msPut(item, {"unwrap", PropType::Bool, 0.f, 0.f, 0.f, false});
  StateNode& uv = item.ensureChild(keys::intern("uv"));
  msPut(uv, {"x", PropType::Float, 0.f, -100.f, 100.f, false});
  msPut(uv, {"y", PropType::Float, 0.f, -100.f, 100.f, false});
  msPut(uv, {"w", PropType::Float, 1.f, -100.f, 100.f, false});
  msPut(uv, {"h", PropType::Float, 1.f, -100.f, 100.f, false});
  msPut(item, {"locked", PropType::Bool, 0.f, 0.f, 0.f, false});
  msPut(item, {"hidden", PropType::Bool, 0.f, 0.f, 0.f, false});
  msPut(item, {"enabled", PropType::Bool, 1.f, 0.f, 0.f, true});
  msPut(item, {"opacity", PropType::Float, 1.f, 0.f, 1.f, true});
  msPut(item, {"deck", PropType::Int, 0.f, 0.f, 7.f, false});
  msOption(item, "fit", 0, msFitOptions());
  msList(item, "inMasks", kMaxPlacementMasks);
  msOption(item, "status", 0, msStatusOptions());
  msText(item, "name");
}

void declareSchema(StateTree& tree) {
  using paths::parse;
  using schema::kNoBind;
  using schema::kTransient;
  pathAliases::add("mapping/*/numSlices", "mapping/*/slices/count");
  pathAliases::add("mapping/*/numFixtures", "mapping/*/fixtures/count");
  pathAliases::add("mapping/*/slices/*/numInMasks", "mapping/*/slices/*/inMasks/count");
  pathAliases::add("mapping/*/slices/*/numOutMasks", "mapping/*/slices/*/outMasks/count");
  pathAliases::add("mapping/*/fixtures/*/numInMasks", "mapping/*/fixtures/*/inMasks/count");

  NodeEditScope scope(tree, parse("mapping"));
  schema::declareText(tree, parse("mapping/feed"), "", kTransient | kNoBind);
  schema::declareValue(tree, parse("ui/mapping/whiteSlices"), PropType::Bool, 0.f);
  schema::declareValue(tree, parse("ui/mapping/pinToolbars"), PropType::Bool, 0.f);
  const schema::DeclFlags view = kTransient | kNoBind;
  for (int s = 0; s < 8; ++s) {
    const std::string base = "mapping/" + std::to_string(s) + "/";
    auto at = [&](const char* key) { return parse(base + key); };
    schema::declareText(tree, at("activeSet"), "", kNoBind);
    schema::declareValue(tree, at("output"), PropType::Int, -2.f, -2.f, 7.f, kNoBind);
    schema::declareValue(tree, at("canvasWidth"), PropType::Float, 1920.f, 1.f, 16384.f, view);
    schema::declareValue(tree, at("canvasHeight"), PropType::Float, 1080.f, 1.f, 16384.f, view);
    tree.ensureNode(at("slices"));
    tree.declareListCount(at("slices"), kMaxMappingSlices, true);
    schema::declareValue(tree, at("underlayDeck"), PropType::Int, -1.f, -1.f, 7.f, view);
    schema::declareValue(tree, at("cursorShow"), PropType::Bool, 0.f, view);
    schema::declareValue(tree, at("cursorX"), PropType::Float, 0.5f, -1.f, 2.f, view);
    schema::declareValue(tree, at("cursorY"), PropType::Float, 0.5f, -1.f, 2.f, view);
    schema::declareValue(tree, at("pxPerMetre"), PropType::Float, 100.f, 0.01f, 100000.f, view);
    tree.ensureNode(at("fixtures"));
    tree.declareListCount(at("fixtures"), kMaxPlacements, true);
    tree.declareListCount(at("groups"), kMaxMaskGroups, true);
  }
  tree.declareList(parse("mapping/*/slices"), kMaxMappingSlices, initSliceItem, true);
  tree.declareList(parse("mapping/*/slices/*/inMasks"), kMaxSliceMasks, initSliceInMaskItem, false);
  tree.declareList(parse("mapping/*/slices/*/outMasks"), kMaxSliceMasks, initSliceOutMaskItem, false);
  tree.declareList(parse("mapping/*/fixtures"), kMaxPlacements, initPlacementItem, true);
  tree.declareList(parse("mapping/*/fixtures/*/inMasks"), kMaxPlacementMasks, initPlacementMaskItem, false);
  tree.declareList(parse("mapping/*/groups"), kMaxMaskGroups, schema::initMappingGroupItem, true);
  tree.declareList(parse("mapping/*/slices/*/groups"), kMaxMaskGroups, schema::initSliceGroupItem, false);
  SetListReadout::declare(tree, parse("mapping/sets"));
  MappingLogic::Commands commands(parse("mapping/commands"), &MappingLogic::describeCommands);
  commands.declare(tree);
}

}  // namespace ovrak::mapping
