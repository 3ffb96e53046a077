// The LED section of the tree as far as the logic part reads and writes it.
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/persistence/SetListReadout.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

namespace {

using ovrak::paths::parse;

constexpr DeclFlags kLsSetting = kNoBind;
constexpr DeclFlags kLsDebug = kReadoutFlags;

}  // namespace

void declareLed(StateTree& tree) {
  {
    NodeEditScope debug(tree, parse("debug"));
    for (const char* key : {"fps", "workMs", "workMsMax", "hitches", "pixels", "universes", "bytesPerSec",
                            "composeConflicts", "groups", "droppedFrames"})
      declareValue(tree, parse(std::string("debug/led/") + key), PropType::Float, 0.f, kLsDebug);
  }
  NodeEditScope scope(tree, parse("led"));
  static const OptionNames modes = sharedOptionList({"Off", "Setup", "Live"});
  static const OptionNames bootModes = sharedOptionList({"Off", "Live"});
  static const OptionNames colourModes = sharedOptionList({"Picture", "Direct"});
  static const OptionNames spaces = sharedOptionList({"sRGB", "Linear"});
  declareText(tree, parse("led/rig"), "", kLsSetting);
  declareText(tree, parse("led/defs/pixelTypes"), "[]", kLsSetting);
  declareText(tree, parse("led/defs/models"), "[]", kLsSetting);
  declareText(tree, parse("led/defs/extra"), "{}", kLsSetting);
  declareOption(tree, parse("led/mode"), 0, modes);
  declareOption(tree, parse("led/bootMode"), 0, bootModes, kLsSetting);
  declareValue(tree, parse("led/liveLock"), PropType::Bool, 1.f, kLsSetting);
  declareValue(tree, parse("led/fps"), PropType::Int, 44.f, 1.f, 240.f, kLsSetting);
  declareValue(tree, parse("led/fadeSec"), PropType::Float, 0.5f, 0.f, 60.f, kLsSetting);
  declareValue(tree, parse("led/delayMs"), PropType::Float, 0.f, 0.f, 1000.f, kLsSetting);
  declareValue(tree, parse("led/overlapForbid"), PropType::Bool, 0.f, kLsSetting);
  declareValue(tree, parse("led/master"), PropType::Float, 1.f, 0.f, 1.f);
  declareValue(tree, parse("led/blackout"), PropType::Bool, 0.f);
  declareValue(tree, parse("led/freeze"), PropType::Bool, 0.f);
  declareValue(tree, parse("led/cct"), PropType::Float, 0.f, 0.f, 10000.f);
  declareValue(tree, parse("led/cardDeck"), PropType::Int, 0.f, -1.f, 7.f, kLsSetting);
  for (int i = 0; i < 32; ++i) {
    const std::string base = "led/look/" + std::to_string(i) + "/";
    declareText(tree, parse(base + "group"), "", kLsSetting);
    declareValue(tree, parse(base + "level"), PropType::Float, 1.f, 0.f, 1.f);
    for (const char* c : {"r", "g", "b"}) declareValue(tree, parse(base + c), PropType::Float, 1.f, 0.f, 1.f);
    declareValue(tree, parse(base + "w"), PropType::Float, 0.f, 0.f, 1.f);
    declareOption(tree, parse(base + "colorMode"), 0, colourModes);
  }
  tree.declareListCount(parse("led/fixtures"), 256, false);
  tree.declareListCount(parse("led/chains"), 64, false);
  tree.declareListCount(parse("led/controllers"), 32, false);
  tree.declareListCount(parse("led/groups"), 32, false);
  declareValue(tree, parse("led/correction/level"), PropType::Float, -1.f, -1.f, 1.f, kLsSetting);
  declareValue(tree, parse("led/correction/gamma"), PropType::Float, -1.f, -1.f, 10.f, kLsSetting);
  declareOption(tree, parse("led/correction/space"), 0, spaces, kLsSetting);
  declareValue(tree, parse("led/correction/smoothSec"), PropType::Float, 0.f, 0.f, 10.f, kLsSetting);
  declareValue(tree, parse("led/correction/dither"), PropType::Bool, 0.f, kLsSetting);
  declareText(tree, parse("led/correction/more"), "{}", kLsSetting);
  declareValue(tree, parse("led/power/limitW"), PropType::Float, 0.f, 0.f, 100000.f, kLsSetting);
  for (const char* key : {"drawW", "limiting"})
    declareValue(tree, parse(std::string("led/power/") + key), PropType::Float, 0.f, kReadoutFlags);
  for (const char* key : {"pixels", "universes", "conflicts", "warnings"})
    declareValue(tree, parse(std::string("led/patch/") + key), PropType::Float, 0.f, kReadoutFlags);
  declareText(tree, parse("led/patch/issues"), "", kReadoutFlags);
  for (const char* key : {"install", "bandwidth"}) declareText(tree, parse(std::string("led/report/") + key), "", kReadoutFlags);
  for (const char* key : {"runs", "map", "issueList"}) declareText(tree, parse(std::string("led/patch/") + key), "[]", kReadoutFlags);
  declareValue(tree, parse("led/report/installOk"), PropType::Bool, 1.f, kReadoutFlags);
  declareValue(tree, parse("led/discovered/count"), PropType::Float, 0.f, kReadoutFlags);
  declareText(tree, parse("led/discovered/nodes"), "[]", kReadoutFlags);
  for (const char* key : {"missing", "duplicated", "unplaced"})
    declareValue(tree, parse(std::string("led/conflicts/") + key), PropType::Float, 0.f, kReadoutFlags);
  for (const char* key : {"groups", "controllers", "library"})
    declareText(tree, parse(std::string("led/missing/") + key), "", kReadoutFlags);
  for (const char* key : {"types", "models", "kits", "profiles"})
    declareText(tree, parse(std::string("led/library/") + key), "", kReadoutFlags);
  declareText(tree, parse("led/library/items"), "[]", kReadoutFlags);
  declareText(tree, parse("led/library/preview"), "{}", kReadoutFlags);
  // The packet monitor, the pixel probe and the health list the status step fills.
  declareValue(tree, parse("led/monitor/controller"), PropType::Int, -1.f, -1.f, 31.f, kTransient | kNoBind);
  declareValue(tree, parse("led/monitor/universe"), PropType::Int, 0.f, 0.f, 65535.f, kTransient | kNoBind);
  declareValue(tree, parse("led/probe/pixel"), PropType::Int, -1.f, -1.f, 10000000.f, kTransient | kNoBind);
  for (const char* key : {"monitor/data", "monitor/mask", "probe/report"})
    declareText(tree, parse(std::string("led/") + key), "", kReadoutFlags);
  declareText(tree, parse("led/health/report"), "[]", kReadoutFlags);
  declareValue(tree, parse("led/health/ok"), PropType::Bool, 1.f, kReadoutFlags);
  for (const char* key : {"monitor/length", "monitor/live", "health/offline"})
    declareValue(tree, parse(std::string("led/") + key), PropType::Float, 0.f, kReadoutFlags);
  declareText(tree, parse("led/result"), "", kReadoutFlags);
  declareValue(tree, parse("led/resultOk"), PropType::Bool, 0.f, kReadoutFlags);
  LedCommandSet commands(parse("led/commands"), &LedLogic::describeCommands);
  commands.declare(tree);
  SetListReadout::declare(tree, parse("led/sets"));
}

}  // namespace ovrak::schema
