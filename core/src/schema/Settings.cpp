#include "ovrak/schema/Settings.h"

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "DeclKeys.h"
#include "ovrak/Log.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

namespace {
OVRAK_LOCAL_SEG(warmEngines)
OVRAK_LOCAL_SEG(engineMin)
OVRAK_LOCAL_SEG(engineMax)
OVRAK_LOCAL_SEG(throttle)
OVRAK_LOCAL_SEG(background)
OVRAK_LOCAL_SEG(watchGenerators)
OVRAK_LOCAL_SEG(showDebugMenu)
OVRAK_LOCAL_SEG(pluginDirs)
OVRAK_LOCAL_SEG(toxDirs)
OVRAK_LOCAL_SEG(isfDirs)
OVRAK_LOCAL_SEG(bundledPlugins)
OVRAK_LOCAL_SEG(bundledIsf)
OVRAK_LOCAL_SEG(bundledToxes)
OVRAK_LOCAL_SEG(videoDirs)
OVRAK_LOCAL_SEG(videoHwDecode)
OVRAK_LOCAL_SEG(resWireEnabled)
OVRAK_LOCAL_SEG(resWireNames)
OVRAK_LOCAL_SEG(appFps)
OVRAK_LOCAL_SEG(uiFps)
OVRAK_LOCAL_SEG(uiRateMode)
OVRAK_LOCAL_SEG(uiRateFps)
OVRAK_LOCAL_SEG(uiScale)
OVRAK_LOCAL_SEG(uiScaleApplied)
OVRAK_LOCAL_SEG(configDir)
OVRAK_LOCAL_SEG(version)
OVRAK_LOCAL_SEG(lastRunVersion)
OVRAK_LOCAL_SEG(updateChannel)
OVRAK_LOCAL_SEG(updateSkippedVersion)
OVRAK_LOCAL_SEG(remoteAccess)
OVRAK_LOCAL_SEG(listening)
OVRAK_LOCAL_SEG(commandLine)
OVRAK_LOCAL_SEG(connected)
OVRAK_LOCAL_SEG(acting)
OVRAK_LOCAL_SEG(bpm)
OVRAK_LOCAL_SEG(currentBpm)
OVRAK_LOCAL_SEG(peers)
OVRAK_LOCAL_SEG(linkActive)
OVRAK_LOCAL_SEG(midiBpm)
OVRAK_LOCAL_SEG(midiLocked)
OVRAK_LOCAL_SEG(midiJitterMs)
OVRAK_LOCAL_SEG(scale)
OVRAK_LOCAL_SEG(beats)
OVRAK_LOCAL_SEG(bar)
OVRAK_LOCAL_SEG(beat)
OVRAK_LOCAL_SEG(barBeat)
OVRAK_LOCAL_SEG(playReq)
OVRAK_LOCAL_SEG(stopReq)
OVRAK_LOCAL_SEG(contReq)
OVRAK_LOCAL_SEG(locateReq)
OVRAK_LOCAL_SEG(locateBeats)

// Range and flags only: the value is left as it is.
void declareKept(StateTree& tree, PathView path, PropType type, float min, float max, DeclFlags flags) {
  PropRef p = PropRef::at(tree, path, type);
  if (!p) return;
  p->minValue = min;
  p->maxValue = max;
  applyFlags(*p, flags);
}

constexpr std::array<std::string_view, 8> kScaleNames = {"Auto",  "100 %", "125 %", "150 %",
                                                         "175 %", "200 %", "250 %", "300 %"};
}  // namespace

void declareEngineSettings(StateTree& tree) {
  static const OptionNames backgroundList = sharedOptionList({"transparent", "black", "magenta", "crosshatch"});
  KeyPath p({keys::project()});
  declareValue(tree, p({keys::engineFps()}), PropType::Int, 60, 1, 480, kNoBind);
  declareValue(tree, p({keys::crossfadeSec()}), PropType::Float, 1, 0, 5, kNoBind);
  declareValue(tree, p({warmEngines()}), PropType::Int, 2, 0, 10, kNoBind);
  declareValue(tree, p({engineMin()}), PropType::Int, 0, 0, 10, kNoBind);
  declareValue(tree, p({engineMax()}), PropType::Int, 8, 1, 10, kNoBind);
  declareValue(tree, p({throttle()}), PropType::Float, 100, 0, 100);
  declareOption(tree, p({background()}), 0, backgroundList);
  declareProjectOverride(tree);
}

void declareAppSettings(StateTree& tree, std::string_view configDirText, std::string_view versionText) {
  static const OptionNames rateModeList = sharedOptionList({"Auto", "Fixed", "Sync to monitor"});
  static const OptionNames scaleList = optionNames(8, [](int i) { return std::string(kScaleNames[std::size_t(i)]); });
  static const OptionNames channelList = sharedOptionList({"Stable", "Beta"});
  static const OptionNames accessList = sharedOptionList({"Read only", "Full"});
  KeyPath p({keys::settings()});
  declareValue(tree, p({watchGenerators()}), PropType::Bool, 0, kNoBind);
  declareValue(tree, p({showDebugMenu()}), PropType::Bool, 0, kNoBind);
  declareText(tree, p({pluginDirs()}), "", kNoBind);
  declareText(tree, p({toxDirs()}), "", kNoBind);
  declareText(tree, p({isfDirs()}), "", kNoBind);
  declareValue(tree, p({bundledPlugins()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({bundledIsf()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({bundledToxes()}), PropType::Bool, 1, kNoBind);
  declareText(tree, p({videoDirs()}), "", kNoBind);
  declareValue(tree, p({videoHwDecode()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({resWireEnabled()}), PropType::Bool, 1, kNoBind);
  declareText(tree, p({resWireNames()}), kResWireNames, kNoBind);
  declareValue(tree, p({appFps()}), PropType::Int, 120, 1, 480, kNoBind);
  declareValue(tree, p({uiFps()}), PropType::Int, 60, 1, 240, kNoBind);
  declareOption(tree, p({uiRateMode()}), 0, rateModeList, kNoBind);
  declareValue(tree, p({uiRateFps()}), PropType::Int, 60, 15, 240, kNoBind);
  declareOption(tree, p({uiScale()}), 0, scaleList, kNoBind);
  declareValue(tree, p({uiScaleApplied()}), PropType::Float, 1, 1, 3, kReadoutFlags);
  declareText(tree, p({configDir()}), configDirText, kReadoutFlags);
  declareText(tree, p({version()}), versionText, kReadoutFlags);
  if (PropRef r = PropRef::at(tree, p({lastRunVersion()}), PropType::Text)) applyFlags(*r, kNoBind);
  declareOption(tree, p({updateChannel()}), 0, channelList, kNoBind);
  if (PropRef r = PropRef::at(tree, p({updateSkippedVersion()}), PropType::Text)) applyFlags(*r, kNoBind);
  declareOption(tree, p({remoteAccess()}), 1, accessList, kNoBind);
  for (int s = 0; s < 2; ++s) {
    const auto at = [s](Seg key) { return paths::serverKeyPath(s, key); };
    declareValue(tree, at(keys::enabled()), PropType::Bool, 0, kNoBind);
    declareValue(tree, at(keys::port()), PropType::Int, float(9770 + s), 1024, 65535, kNoBind);
    declareValue(tree, at(listening()), PropType::Int, 0, 0, 65535, kReadoutFlags);
    declareText(tree, at(keys::error()), "", kReadoutFlags);
    declareValue(tree, at(commandLine()), PropType::Bool, 0, kReadoutFlags);
    declareValue(tree, at(connected()), PropType::Bool, 0, kReadoutFlags);
    declareValue(tree, at(acting()), PropType::Bool, 0, kReadoutFlags);
  }
}

void declareTempo(StateTree& tree) {
  static const OptionNames sourceList = sharedOptionList({"Internal", "Link", "MIDI"});
  KeyPath p({keys::tempo()});
  const Seg tr = keys::transport();
  declareValue(tree, p({bpm()}), PropType::Float, 120, 20, 999, kNoBind);
  declareValue(tree, p({currentBpm()}), PropType::Float, 120, 20, 999, kReadoutFlags | kEngineOut);
  declareKept(tree, p({peers()}), PropType::Int, 0, 64, kReadoutFlags | kEngineOut);
  declareKept(tree, p({linkActive()}), PropType::Bool, 0, 1, kReadoutFlags | kEngineOut);
  declareOption(tree, p({keys::source()}), 0, sourceList, kNoBind);
  declareText(tree, p({midiPort()}), "", kNoBind);
  declareValue(tree, p({midiBpm()}), PropType::Float, 0, 0, 999, kReadoutFlags);
  declareValue(tree, p({midiLocked()}), PropType::Bool, 0, kReadoutFlags);
  declareValue(tree, p({midiJitterMs()}), PropType::Float, 0, 0, 1000, kReadoutFlags);
  declareValue(tree, p({scale()}), PropType::Float, 1, 0.25f, 4, kReadoutFlags);
  declareValue(tree, p({tr, keys::running()}), PropType::Bool, 0, kReadoutFlags | kEngineOut);
  declareValue(tree, p({tr, beats()}), PropType::Float, 0, 0, 100000, kReadoutFlags | kEngineOut);
  declareValue(tree, p({tr, bar()}), PropType::Int, 1, 1, 25000, kReadoutFlags | kEngineOut);
  declareValue(tree, p({tr, beat()}), PropType::Int, 1, 1, 4, kReadoutFlags | kEngineOut);
  declareText(tree, p({tr, barBeat()}), "1.1", kReadoutFlags | kEngineOut);
  for (Seg req : {playReq(), stopReq(), contReq(), locateReq()})
    declareValue(tree, p({tr, req}), PropType::Int, 0, 0, 10000000, kReadoutFlags);
  declareValue(tree, p({tr, locateBeats()}), PropType::Float, 0, 0, 100000, kReadoutFlags);
}

// ---- Project override ----

const Path& overrideEngineFpsPath() {
  static const Path p{keys::project(), keys::override(), keys::engineFps()};
  return p;
}
const Path& overrideCrossfadeSecPath() {
  static const Path p{keys::project(), keys::override(), keys::crossfadeSec()};
  return p;
}

OverrideSpec overrideSpec(int kind) {
  static const Path storedFps{keys::project(), keys::engineFps()};
  static const Path storedFade{keys::project(), keys::crossfadeSec()};
  if (kind == 0) return {&storedFps, &overrideEngineFpsPath(), 1.f};
  return {&storedFade, &overrideCrossfadeSecPath(), 0.f};
}

void declareProjectOverride(StateTree& tree) {
  declareValue(tree, overrideEngineFpsPath(), PropType::Int, -1, -1, 480, kReadoutFlags);
  declareValue(tree, overrideCrossfadeSecPath(), PropType::Float, -1, -1, 5, kReadoutFlags);
}

float projectOverride(const StateTree& tree, int kind, float fallback) {
  const OverrideSpec spec = overrideSpec(kind);
  if (const Property* o = tree.findProp(*spec.overridePath); o && o->fval >= spec.threshold) return o->fval;
  if (const Property* s = tree.findProp(*spec.storedPath)) return s->fval;
  return fallback;
}

bool hasProjectOverride(const StateTree& tree) {
  const Property* fps = tree.findProp(overrideEngineFpsPath());
  const Property* fade = tree.findProp(overrideCrossfadeSecPath());
  return (fps && fps->fval >= 1.f) || (fade && fade->fval >= 0.f);
}

bool setProjectOverride(StateTree& tree, int fps, float crossfadeSec) {
  const float fpsValue = static_cast<float>(fps) >= 1.f ? std::min(static_cast<float>(fps), 480.f) : -1.f;
  const float fadeValue = crossfadeSec >= 0.f ? std::min(crossfadeSec, 5.f) : -1.f;  // NaN fails the test
  bool changed = false;
  for (int kind = 0; kind < 2; ++kind) {
    const Path& path = kind == 0 ? overrideEngineFpsPath() : overrideCrossfadeSecPath();
    const float value = kind == 0 ? fpsValue : fadeValue;
    const Property* p = tree.findProp(path);
    if (!p) return false;
    if (p->fval != value) {
      tree.setFloat(path, value);
      changed = true;
    }
  }
  if (!changed) return false;
  if (fpsValue >= 1.f || fadeValue >= 0.f) {
    std::ostringstream line;
    line << "Project override: " << fpsValue << " fps, crossfade " << fadeValue << " s (\xE2\x88\x92" "1 = stored)";
    log::write(LogLevel::Info, line.str());
  } else {
    log::write(LogLevel::Info, "Project override cleared");
  }
  return true;
}

}  // namespace ovrak::schema
