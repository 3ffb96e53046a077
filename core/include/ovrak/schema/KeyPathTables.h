#pragma once
// Key-path tables: for every object of a numbered family (deck, layer slot,
// generator slot, rhythm channel) the paths of its most used keys, built once
// per process on first use and then shared read-only by every thread.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
namespace paths {

struct KeyPathEntry {
  KeyId key = 0;
  Path path;  // base path + key
};
using KeyPathTable = std::vector<KeyPathEntry>;

// Entry n holds the n-th name's key id and base + that key; each name is interned once.
KeyPathTable keyPathTable(PathView base, std::span<const std::string_view> names);
// The path of the first entry with that key, or null.
const Path* findKeyPath(const KeyPathTable& table, KeyId key);
inline const Path* findKeyPath(const KeyPathTable& table, Seg key) { return findKeyPath(table, key.key); }

inline constexpr std::array<std::string_view, 13> kMasterColourKeys = {
    "hue",           "saturation",    "effects",       "palette",        "paletteMode",
    "paletteAmount", "paletteKeep",   "paletteSorted", "paletteStepped", "paletteOffset",
    "paletteSpread", "paletteReverse", "paletteBlendWrap"};
inline constexpr std::array<std::string_view, 7> kPreviewKeys = {
    "layers", "master", "pick", "pickPos", "transition", "fadeSec", "toxWaiting"};
inline constexpr std::array<std::string_view, 19> kLayerKeys = {
    "opacity",       "blendMode",      "ontoBelow",        "hue",         "saturation",
    "effects",       "palette",        "paletteMode",      "paletteAmount", "paletteKeep",
    "paletteSorted", "paletteStepped", "paletteOffset",    "paletteSpread", "paletteReverse",
    "paletteBlendWrap", "transition",  "fadeSec",          "column"};
inline constexpr std::array<std::string_view, 17> kGeneratorKeys = {
    "plugin",  "deck",     "pluginId", "generation", "paramsFor", "opacity",
    "autoMask", "autoMaskThreshold", "autoMaskSoftness", "params", "macros",
    "liveShelf", "openPreset", "shared", "effects", "transition", "fadeSec"};
inline constexpr std::array<std::string_view, 27> kRhythmChannelKeys = {
    "source",  "shape",   "frequency", "adjust",      "phase",      "amplitude",    "offset",
    "mult",    "audioBand", "audioMode", "autoRange", "falldamp",   "drift",        "speed",
    "attack",  "decay",   "sustain",   "release",     "attackCurve", "decayCurve",  "releaseCurve",
    "hold",    "retrigger", "audioThreshold", "gate", "trigger",    "out"};
inline constexpr std::array<std::string_view, 17> kOutputKeys = {
    "live", "name", "routing", "deck", "resMode", "width", "height", "kind", "tap",
    "display", "mode", "vsync", "scaling", "filter", "pacing", "serverName", "deckOverride"};
inline constexpr std::array<std::string_view, 6> kPaletteSnapshotKeys = {
    "target", "stamp", "answered", "width", "height", "centre"};

// compositor/decks/<i>/master + the master-colour keys, 8 decks.
const std::array<KeyPathTable, 8>& masterColourKeyTable();
// compositor/decks/<i>/preview/master + the master-colour keys, 8 decks.
const std::array<KeyPathTable, 8>& previewMasterColourKeyTable();
// compositor/decks/<i>/preview + the preview keys, 8 decks.
const std::array<KeyPathTable, 8>& previewKeyTable();
// The layer path of every layer slot id + the layer keys.
const std::array<KeyPathTable, 256>& layerKeyTable();
// The generator slot path of every generator slot id + the generator keys.
const std::array<KeyPathTable, 512>& generatorKeyTable();

}  // namespace paths

namespace keys {
// rhythmbox/ch/<i> + the rhythm channel keys, 16 channels.
const std::array<paths::KeyPathTable, 16>& rhythmChannelKeyTable();
}  // namespace keys
}  // namespace ovrak
