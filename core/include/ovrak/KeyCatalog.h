#pragma once
// Cached key ids of the fixed key texts: one memory read after the first call,
// no hashing and no lock. ovrak::keys::<text>() returns the Seg of <text>.
#include "ovrak/Keys.h"

// Every fixed key text that has an accessor (besides Source, which returns a reference).
#define OVRAK_KEY_CATALOG(X) \
  X(active) X(cards) X(commands) X(compositor) X(content) X(count) X(debug) X(decks) X(effects) \
  X(enabled) X(engine) X(focus) X(fx) X(generators) X(id) X(led) X(library) X(mapping) X(mask) \
  X(master) X(mode) X(modulators) X(name) X(next) X(opacity) X(outputs) X(params) X(plugin) X(preview) \
  X(project) X(select) X(settings) X(slots) X(source) X(state) X(tempo) X(transport) X(ui) X(workbench) \
  X(canvas) X(chains) X(controllers) X(deck) X(kind) X(lanes) X(markers) X(power) X(timer) X(unit) \
  X(activeDeck) X(card) X(cardFadeSec) X(cardSelect) X(cardTransition) X(columnLevel) X(crossfadeSec) \
  X(engineFps) X(error) X(fadeSec) X(grid) X(height) X(history) X(layers) X(live) X(note) X(override) \
  X(sel) X(stamp) X(transition) X(value) X(width) X(effect) X(flow) X(generation) X(hue) X(paramsFor) \
  X(probe) X(saturation) X(swapOps) X(watched) X(armSerial) X(browse) X(cells) X(cellStamps) X(column) \
  X(extras) X(nextGate) X(pinned) X(rows) X(shared) X(solo) X(taking) X(thumbStamp) X(amount) \
  X(autopilot) X(bypass) X(ch) X(character) X(clipboard) X(columns) X(learnArm) X(learnPath) X(learnProtocols) \
  X(maps) X(mix) X(out) X(pads) X(paletteAmount) X(paletteMode) X(pick) X(pickPos) X(pos) X(take) \
  X(inMasks) X(mappingGestureBegin) X(mappingMaskIndices) X(mappingMaskSide) X(mappingRedo) X(mappingSetDuplicate) \
  X(mappingSetName) X(mappingSetPath) X(mappingSetSlug) X(mappingSliceDuplicate) X(mappingSliceFrom) \
  X(mappingSliceIndex) X(mappingSliceIndices) X(mappingSliceMove) X(mappingSliceTo) X(mappingUndo) \
  X(outMasks) X(pixelCount) X(addr) X(b) X(bandwidth) X(conflicts) X(controller) X(correction) \
  X(defs) X(delayMs) X(dither) X(drawA) X(dropped) X(extra) X(fit) X(fixtures) X(flags) X(footer) \
  X(footprint) X(fps) X(fpsOut) X(g) X(gamma) X(geom) X(group) X(groups) X(header) X(ip) X(lastSeen) \
  X(level) X(limitA) X(limiting) X(limitW) X(map) X(members) X(missing) X(model) X(models) X(more) \
  X(nic) X(nicState) X(notes) X(online) X(overrides) X(pad) X(padding) X(pixels) X(pixelType) \
  X(placed) X(placedIn) X(profile) X(profiles) X(protocol) X(pushDiff) X(pushLog) X(pushState) \
  X(r) X(ranges) X(report) X(reverse) X(runs) X(smoothSec) X(space) X(spacing) X(startChannel) \
  X(startUniverse) X(status) X(test) X(timeoutSec) X(universe) X(universes) X(warnings) X(address) \
  X(argIndex) X(assign) X(assignId) X(assignPath) X(assignProtocol) X(channel) X(dest) X(dir) \
  X(direct) X(endpoint) X(endpoints) X(host) X(inMax) X(inMin) X(msgType) X(net) X(number) X(ordinal) \
  X(outMax) X(outMin) X(outPort) X(outPorts) X(path) X(port) X(present) X(protocols) X(rateHz) \
  X(sends) X(sensitivity) X(setName) X(setPath) X(setSlug) X(subnet) X(target) X(audio) X(clock) \
  X(clocks) X(color) X(ended) X(goReq) X(length) X(pass) X(player) X(points) X(quantize) X(rewindReq) \
  X(rhythmbox) X(running) X(sig) X(timecode) X(timelines) X(timers) X(trigger) X(armed) X(cellTrigger) \
  X(cue) X(cues) X(diff) X(direction) X(fade) X(firedBy) X(firedCount) X(hold) X(hysteresis) X(lastFired) \
  X(list) X(log) X(rearmSec) X(record) X(rig) X(rowClear) X(signal) X(steps) X(text) X(tripwires) \
  X(compile) X(current) X(done) X(experimentalAck) X(fromTemplate) X(h) X(macros) X(measure) X(ok) \
  X(palettes) X(presets) X(priming) X(result) X(serial) X(shaderEditor) X(showDuplicate) X(showName) \
  X(showNew) X(showNewDefault) X(showPath) X(showRename) X(shows) X(showSelect) X(showSlug) X(surfaces) \
  X(surfaceSetName) X(surfaceSetPath) X(surfaceSetSlug) X(surfaceSlot) X(total) X(toxScan) X(w) \
  X(workspaces) X(x) X(y) X(app) X(contentFx) X(cpuMs) X(frameMs) X(frameMsMax) X(gpuMs) X(hitchCount) \
  X(layerFx) X(maskFx) X(on) X(output) X(overBudgetTicks) X(overBudgetWorst) X(router) X(sections) \
  X(sublaps) X(trace) X(workMsMax)

namespace ovrak::keys {

#define OVRAK_DECLARE_KEY_ACCESSOR(name) Seg name();
OVRAK_KEY_CATALOG(OVRAK_DECLARE_KEY_ACCESSOR)
#undef OVRAK_DECLARE_KEY_ACCESSOR

// The router effect's source parameter; a reference to one shared static.
const Seg& Source();

// Interned during static initialisation, before main runs.
extern const Seg enginesRoot;
extern const Seg presetsRoot;
extern const Seg settingsRoot;

}  // namespace ovrak::keys
