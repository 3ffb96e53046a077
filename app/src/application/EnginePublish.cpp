// Handing the engine its state, and taking the engine's report back into
// readouts of the tree.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <span>

#include "ovrak/SchemaPaths.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/app/Application.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/schema/Performance.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/EngineStats.h"

namespace ovrak {
namespace {

using Clock = std::chrono::steady_clock;

bool differs(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

struct ReadoutPaths {
  PathId currentBpm = PathId::fromText("tempo/currentBpm");
  PathId peers = PathId::fromText("tempo/peers");
  PathId linkActive = PathId::fromText("tempo/linkActive");
  PathId running = PathId::fromText("tempo/transport/running");
  PathId beats = PathId::fromText("tempo/transport/beats");
  PathId bar = PathId::fromText("tempo/transport/bar");
  PathId beat = PathId::fromText("tempo/transport/beat");
  PathId barBeat = PathId::fromText("tempo/transport/barBeat");
  PathId engineFrameMs = PathId::of(schema::engineFrameMsPath());
};

const ReadoutPaths& readoutPaths() {
  static const ReadoutPaths p;
  return p;
}

}  // namespace

std::uint64_t Application::engineVersionOf(const StateTree& t) const { return t.filteredVersion(engineKeys); }

StateTree Application::buildEngineTree() {
  StateTree out = engineStatePool.take();
  if (seamSync) {
    syncFiltered(tree_, engineKeys, out);
    if (engineSeam.mode != SeamOracleMode::Off) {
      StateTree::copyFiltered(tree_, engineKeys, engineSeam.scratch);
      seamCheck(engineSeam, engineSeam.scratch, out);
    }
  } else {
    StateTree::copyFiltered(tree_, engineKeys, out);
  }
  return out;
}

void Application::publishToEngine() {
  if (engine) engineStatePool.put(engine->takeAnswer());
  const std::uint64_t version = engineVersionOf(tree_);
  if (version != lastEngineVersion) {
    const Clock::time_point start = Clock::now();
    StateTree built = buildEngineTree();
    const Clock::time_point built_at = Clock::now();
    if (engine) engineStatePool.put(engine->postSnapshot(std::move(built)));
    else engineStatePool.put(std::move(built));
    if (profile) {
      profile->subTimes.set(0, std::chrono::duration<float, std::milli>(built_at - start).count());
      profile->subTimes.set(1, std::chrono::duration<float, std::milli>(Clock::now() - built_at).count());
    }
    lastEngineVersion = version;
    ++publishCount;
  }
  if (now_ - rateWindowStart >= 1.0) {
    publishRate = static_cast<float>(publishCount / (now_ - rateWindowStart));
    publishCount = 0;
    rateWindowStart = now_;
  }
}

bool Application::writeInPlace(PathId path, float value) {
  Property* p = tree_.findProp(PathId::entry(path).segs);
  if (!p || !differs(p->fval, value)) return false;
  p->fval = value;
  interfaceAnswer.queueValue(path);
  return true;
}

void Application::publishPaletteSnapshot() {
  if (!colourSamples) return;
  // The counter rises after the answer is stored: a later peek sees at least that answer.
  const std::uint64_t generation = colourSamples->answers.load();
  if (generation == paletteGeneration) return;
  paletteGeneration = generation;
  const PaletteSnapshotAnswer answer = colourSamples->peek();
  const std::uint64_t stamp = answer.stamp;
  const std::int32_t w = answer.width, h = answer.height;
  const std::shared_ptr<std::vector<std::uint8_t>>& pixels = answer.pixels;
  static const KeyId widthKey = keys::intern("width"), heightKey = keys::intern("height"),
                     centreKey = keys::intern("centre"), answeredKey = keys::intern("answered");
  tree_.setFloat(schema::paletteSnapshotKeyPath(Seg(widthKey)), pixels ? float(w) : 0.f);
  tree_.setFloat(schema::paletteSnapshotKeyPath(Seg(heightKey)), pixels ? float(h) : 0.f);
  std::string centre;
  if (pixels && w > 0 && h > 0 && pixels->size() >= std::size_t(w) * std::size_t(h) * 4) {
    const std::size_t at = (std::size_t(w) * std::size_t(h / 2) + std::size_t(w / 2)) * 4;
    char text[10];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", (*pixels)[at], (*pixels)[at + 1], (*pixels)[at + 2],
                  (*pixels)[at + 3]);
    centre = text;
  }
  tree_.setText(schema::paletteSnapshotKeyPath(Seg(centreKey)), centre);
  tree_.setFloat(schema::paletteSnapshotKeyPath(Seg(answeredKey)), float(stamp));
}

void Application::adoptEngineReport() {
  publishPaletteSnapshot();
  perfFeed.fresh = false;
  if (!engine) return;
  std::optional<engine::EngineFrameStats> report = engine->takeStats();
  if (!report) return;
  *engineReport = std::move(*report);
  engineReportFresh = true;
  perfFeed.fresh = true;
  const engine::EngineFrameStats& r = *engineReport;
  signalRings.push(std::span<const SignalJournal::Entry>(r.signals));
  for (const SignalJournal::Entry& s : r.signals) {
    if (s.key && writeInPlace(s.key, s.value)) ++signalsMoved;
  }
  const ReadoutPaths& tp = readoutPaths();
  // The performance service is bare so far: the readout is written where the report lands.
  writeInPlace(tp.engineFrameMs, r.frameMs);
  writeInPlace(tp.currentBpm, r.bpm);
  writeInPlace(tp.peers, static_cast<float>(r.linkPeers));
  writeInPlace(tp.linkActive, r.linkActive ? 1.f : 0.f);

  const double b = r.beats;
  const double bar0 = std::floor(b * 0.25);
  int beatInBar = static_cast<int>(std::floor(b - 4.0 * bar0));
  beatInBar = beatInBar < 0 ? 0 : (beatInBar > 3 ? 3 : beatInBar);
  writeInPlace(tp.running, r.transportRunning ? 1.f : 0.f);
  writeInPlace(tp.beats, static_cast<float>(b));
  writeInPlace(tp.bar, static_cast<float>(bar0 + 1));
  writeInPlace(tp.beat, static_cast<float>(beatInBar + 1));
  if (Property* p = tree_.findProp(PathId::entry(tp.barBeat).segs)) {
    const std::string text = std::to_string(static_cast<long long>(bar0) + 1) + "." + std::to_string(beatInBar + 1);
    if (p->sval != text) {
      p->sval = text;
      interfaceAnswer.queueValue(tp.barBeat);
    }
  }
  publishEngineList(r.toxPool);
}

void Application::publishEngineList(const std::vector<std::string>& list) {
  if (list == publishedEngines) return;
  static const Path root{keys::enginesRoot};
  StateNode& node = tree_.ensureNode(root);
  const bool resized = node.props.size() != list.size();
  if (resized) node.props.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    Property& p = node.ensureProp(keys::index(int(i) + 1), PropType::Text);
    p.sval = list[i];
    p.bindable = false;
    p.transient = true;
  }
  if (resized)
    tree_.touch(root);
  else
    tree_.noteQuietWrite(root.front().key);
  publishedEngines = list;
}

}  // namespace ovrak
