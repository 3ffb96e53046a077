// The LED commands that work with files and controllers: the Resolume import,
// the patch sheet and SVG layout exports, a fixture's desk source, and the
// controller read and push, whose I/O runs on the push job thread.
#include <cctype>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/DeskMerge.h"
#include "ovrak/led/LedPlacements.h"
#include "ovrak/led/PatchSheet.h"
#include "ovrak/led/Resolume.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/led/SvgLayout.h"
#include "ovrak/mapping/MappingPaths.h"
#include "LedExtras.h"

namespace ovrak {

LedLogic::Extras::Extras(dmx::DmxIoConfig config)
    : Extras(config, led_ent::defaultPushAdapters(config)) {}

LedLogic::Extras::Extras(dmx::DmxIoConfig config, led_ent::PushAdapterFactory factory)
    : dmx(std::move(config)), queue(std::make_unique<led_ent::PushQueue>(std::move(factory))) {}

void LedLogic::Extras::stopPushWorker() {
  if (queue) queue->stop();
}

}  // namespace ovrak

namespace led_ent {

RigSnapshot takeRigSnapshot(ovrak::LedLogic& logic, ovrak::StateTree& tree, std::int32_t controllerIndex) {
  RigSnapshot s;
  if (auto rig = rigFromTree(tree)) s.rig = std::move(*rig);
  s.patch = validateRig(s.rig, logic.library());
  s.plan = planPush(s.rig, s.patch, logic.library(), controllerIndex, s.error);
  return s;
}

void submitPushJob(ovrak::LedLogic& logic, int kind, const PushPlan& plan, PushState& state) {
  PushJob job;
  job.kind = kind;
  job.token = ++logic.extras->jobCounter;
  job.plan = plan;
  job.nodes = logic.discovered;
  job.changes = state.changes;
  state.token = job.token;
  state.busy = true;
  logic.extras->queue->submit(std::move(job));
}

bool writeTextFile(const std::string& path, const std::string& text, std::string& error) {
  if (path.empty()) {
    error = "name the file in ledPath";
    return false;
  }
  const std::filesystem::path p = std::filesystem::u8path(path);
  if (p.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(p.parent_path(), ignored);
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out.good()) return true;
  error = "cannot write '" + path + "'";
  return false;
}

namespace {

std::string exLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The fixtures placed on one mapping slot, with the slot's canvas.
zorp::led::SvgLayout exSlotLayout(const ovrak::StateTree& tree, const zorp::led::Rig& rig, int slot) {
  zorp::led::SvgLayout layout;
  if (slot > 7) return layout;
  const ovrak::mapping::SlotCanvas canvas = ovrak::mapping::canvasSize(tree, slot);
  layout.width = canvas.width;
  layout.height = canvas.height;
  layout.pxPerMetre = pxPerMetre(tree, slot);
  static const ovrak::KeyId fixtureKey = ovrak::keys::intern("fixture");
  const int n = placementCount(tree, slot);
  for (int row = 0; row < n; ++row) {
    const ovrak::StateNode* node =
        tree.findNode(ovrak::paths::parse("mapping/" + std::to_string(slot) + "/fixtures/" + std::to_string(row)));
    const ovrak::Property* id = node ? node->prop(fixtureKey) : nullptr;
    if (!id) continue;
    const auto fixture = static_cast<std::int32_t>(std::lround(id->fval));
    if (rig.findFixture(fixture)) layout.placed.push_back({fixture, placementTransform(tree, slot, row)});
  }
  return layout;
}

void exPublishText(ovrak::StateTree& tree, const std::string& path, const std::string& text) {
  if (ovrak::Property* p = tree.findProp(ovrak::paths::parse(path))) p->sval = text;
}

}  // namespace

}  // namespace led_ent

namespace ovrak {

void LedLogic::applyPushResults(StateTree& tree) {
  if (!extras) return;
  for (led_ent::PushResult& r : extras->queue->takeResults()) {
    auto it = extras->states.find(r.controllerId);
    if (it == extras->states.end() || it->second.token != r.token) continue;
    led_ent::PushState& s = it->second;
    s.busy = false;
    for (const std::string& note : r.notes) led_ent::appendPushLog(s, "note: " + note);
    if (r.kind == 1) {
      s.hasChanges = false;
      if (r.stale) {
        s.state = "stale";
        s.diffText = led_ent::pushChangesJson(r.changes);
        led_ent::appendPushLog(s, "push refused: " + r.message);
      } else if (r.ok) {
        s.state = "pushed";
        led_ent::appendPushLog(s, r.message);
        if (auto rig = led_ent::rigFromTree(tree)) {
          const std::vector<std::string> lines = led_ent::adoptPushedSettings(*rig, s.plan);
          if (!lines.empty()) {
            led_ent::rigToTree(tree, *rig);
            for (const std::string& line : lines) led_ent::appendPushLog(s, line);
          }
        }
      } else {
        s.state = "failed";
        led_ent::appendPushLog(s, "push failed: " + r.message);
      }
    } else if (r.ok) {
      s.changes = std::move(r.changes);
      s.hasChanges = !s.changes.empty();
      s.state = s.hasChanges ? "diffed" : "in sync";
      s.diffText = led_ent::pushChangesJson(s.changes);
      led_ent::appendPushLog(s, "diff: " + r.message);
    } else {
      s.state = "failed";
      s.hasChanges = false;
      led_ent::appendPushLog(s, "diff failed: " + r.message);
    }
  }
  if (extras->states.empty()) return;
  static const Path countPath = paths::parse("led/controllers/count");
  const Property* count = tree.findProp(countPath);
  const int n = count ? std::clamp(static_cast<int>(std::lround(count->fval)), 0, 32) : 0;
  for (const auto& [id, s] : extras->states) {
    for (int i = 0; i < n; ++i) {
      const std::string base = "led/controllers/" + std::to_string(i) + "/";
      const Property* rowId = tree.findProp(paths::parse(base + "id"));
      if (!rowId || std::lround(rowId->fval) != id) continue;
      std::string log;
      for (std::size_t k = 0; k < s.log.size(); ++k) log += (k ? "\n" : "") + s.log[k];
      led_ent::exPublishText(tree, base + "pushState", s.state);
      led_ent::exPublishText(tree, base + "pushLog", log);
      led_ent::exPublishText(tree, base + "pushDiff", s.diffText);
      break;
    }
  }
}

void LedLogic::describeExtras(LedCommandSet& set, const RigEditWrap& wrap) {
  // Arguments the table above declared already are found by their paths.
  const IntArg controller{set.argPath(keys::intern("ledController")), -1, 32, 0};
  const IntArg fixture{set.argPath(keys::intern("ledFixture")), -1, 256, 0};
  const TextArg source = set.addTextArg("ledSource");
  const TextArg path{set.argPath(keys::intern("ledPath"))};
  const TextArg format = set.addTextArg("ledFormat");
  const IntArg slot{set.argPath(keys::intern("mappingSlot")), -1, 7, -1};

  set.addWithArgs("ledImportResolume", {path.path},
                  wrap([path](LedLogic& l, zorp::led::Rig& rig, const FireArgs& f, std::string& message) {
                    const std::string file = path.fromFire(f);
                    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
                    if (file.empty() || !in) {
                      message = "cannot read '" + file + "'";
                      return false;
                    }
                    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    led_ent::ResolumeImportReport report;
                    if (!led_ent::rigFromResolume(text, rig, l.library(), report, message)) return false;
                    message = "imported " + std::to_string(report.fixtures) + " fixtures on " +
                              std::to_string(report.universes) + " universes (" + std::to_string(report.controllers) +
                              " controllers, " + std::to_string(report.chains) + " chains";
                    if (report.pixelTypes != 0) message += ", " + std::to_string(report.pixelTypes) + " pixel types";
                    message += ")";
                    for (const std::string& note : report.notes) message += "; " + note;
                    if (report.fixtures > 0)
                      message += "; " + std::to_string(report.fixtures) + (report.fixtures == 1 ? " fixture" : " fixtures") +
                                 " to place on a Mapping window";
                    return true;
                  }));

  set.addWithArgs("ledPatchSheetExport", {path.path, format.path},
                  [path, format](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
                    StateTree& tree = *ctx.tree;
                    if (!l.rigAttached()) return led_ent::setResult(tree, false, "no LED rig attached");
                    const std::string file = path.fromFire(f);
                    std::string kind = led_ent::exLower(format.fromFire(f));
                    if (kind.empty()) {
                      const std::string ext = std::filesystem::u8path(file).extension().string();
                      kind = ext == ".html" || ext == ".htm" ? "html" : "csv";
                    }
                    if (kind != "csv" && kind != "html") return led_ent::setResult(tree, false, "ledFormat is csv or html");
                    const led_ent::RigSnapshot s = led_ent::takeRigSnapshot(l, tree, -1);
                    const std::string text = kind == "html" ? led_ent::writePatchSheetHtml(s.rig, l.library(), s.patch)
                                                            : led_ent::writePatchSheetCsv(s.rig, l.library(), s.patch);
                    std::string error;
                    if (!led_ent::writeTextFile(file, text, error)) return led_ent::setResult(tree, false, error);
                    led_ent::setResult(tree, true, "wrote the patch sheet (" + kind + ", " +
                                                       std::to_string(s.patch.runs.size()) + " runs) to " + file);
                  });

  set.addWithArgs("ledSvgExport", {path.path, slot.path}, [path, slot](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    StateTree& tree = *ctx.tree;
    if (!l.rigAttached()) return led_ent::setResult(tree, false, "no LED rig attached");
    int n = slot.fromFireRaw(f);
    if (const Property* p = tree.findProp(slot.path); p && std::lround(p->fval) != -1) tree.setFloat(slot.path, -1.f);
    const led_ent::RigSnapshot s = led_ent::takeRigSnapshot(l, tree, -1);
    if (n < 0) n = 0;
    const zorp::led::SvgLayout layout = led_ent::exSlotLayout(tree, s.rig, n);
    const std::string svg = zorp::led::writeSvgLayout(s.rig, l.library(), layout);
    std::string error;
    const std::string file = path.fromFire(f);
    if (!led_ent::writeTextFile(file, svg, error)) return led_ent::setResult(tree, false, error);
    led_ent::setResult(tree, true, "wrote Mapping " + std::to_string(n + 1) + "'s layout (" +
                                       std::to_string(layout.placed.size()) + " fixtures) as SVG to " + file);
  });

  set.addWithArgs("ledFixtureSource", {fixture.path, source.path},
                  wrap([fixture, source](LedLogic&, zorp::led::Rig& rig, const FireArgs& f, std::string& message) {
                    const std::int32_t i = fixture.fromFireRaw(f);
                    if (i < 0 || i >= static_cast<std::int32_t>(rig.fixtures.size())) {
                      message = "no fixture " + std::to_string(i) + " (the rig has " + std::to_string(rig.fixtures.size()) + ")";
                      return false;
                    }
                    const nlohmann::json json = zorp::led::parseJsonOr(source.fromFire(f), nlohmann::json::object());
                    std::string error;
                    const auto desk = led_ent::readDmxSource(json, error);
                    if (!error.empty()) {
                      message = error;
                      return false;
                    }
                    zorp::led::Fixture& x = rig.fixtures[static_cast<std::size_t>(i)];
                    nlohmann::json extra = zorp::led::parseJsonOr(x.extra, nlohmann::json::object());
                    if (!extra.is_object()) extra = nlohmann::json::object();
                    if (desk) {
                      const bool sacn = desk->protocol == 1;
                      extra["source"] = {{"protocol", sacn ? "sacn" : "artnet"},
                                         {"universe", desk->universe},
                                         {"channel", desk->start + 1}};
                      message = "fixture '" + x.name + "' is fed from " + (sacn ? "sACN" : "Art-Net") + " universe " +
                                std::to_string(desk->universe) + " from channel " + std::to_string(desk->start + 1);
                    } else {
                      extra.erase("source");
                      message = "fixture '" + x.name + "' samples the canvas";
                    }
                    x.extra = extra.dump();
                    return true;
                  }));

  set.addWithArgs("ledPushDiff", {controller.path}, [controller](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    StateTree& tree = *ctx.tree;
    if (!l.rigAttached() || !l.extras) return led_ent::setResult(tree, false, "no LED rig attached");
    const led_ent::RigSnapshot s = led_ent::takeRigSnapshot(l, tree, controller.fromFireRaw(f));
    if (s.plan.kind.empty()) return led_ent::setResult(tree, false, s.error);
    led_ent::PushState& st = l.extras->states[s.plan.controllerId];
    if (st.busy) return led_ent::setResult(tree, false, "a push of '" + s.plan.name + "' is running");
    st.plan = s.plan;
    st.changes.clear();
    st.hasChanges = false;
    st.state = "reading";
    st.diffText = "[]";
    led_ent::appendPushLog(st, "reading " + s.plan.ip + " (" + s.plan.kind + ")");
    for (const std::string& note : s.plan.notes) led_ent::appendPushLog(st, "note: " + note);
    led_ent::submitPushJob(l, 0, s.plan, st);
    led_ent::setResult(tree, true, "reading the configuration of '" + s.plan.name + "'");
  });

  set.addWithArgs("ledPushConfig", {controller.path}, [controller](LedLogic& l, LogicCtx& ctx, const FireArgs& f) {
    StateTree& tree = *ctx.tree;
    if (!l.rigAttached() || !l.extras) return led_ent::setResult(tree, false, "no LED rig attached");
    if (led_ent::liveLockOn(tree))
      return led_ent::setResult(
          tree, false, "the live lock is on \xE2\x80\x94 a push restarts the controller; switch the LED output to Setup");
    const led_ent::RigSnapshot s = led_ent::takeRigSnapshot(l, tree, controller.fromFireRaw(f));
    if (s.plan.kind.empty()) return led_ent::setResult(tree, false, s.error);
    auto it = l.extras->states.find(s.plan.controllerId);
    led_ent::PushState* st = it == l.extras->states.end() ? nullptr : &it->second;
    if (st && !st->busy && st->hasChanges) {
      if (s.plan == st->plan) {
        const std::string n = std::to_string(st->changes.size());
        st->state = "pushing";
        led_ent::appendPushLog(*st, "pushing " + n + " changes");
        led_ent::submitPushJob(l, 1, s.plan, *st);
        return led_ent::setResult(tree, true, "pushing " + n + " changes to '" + s.plan.name + "'");
      }
      st->hasChanges = false;
      st->state = "stale";
      led_ent::appendPushLog(*st, "push refused: the rig changed since the diff");
      return led_ent::setResult(tree, false, "the LED rig changed since the controller was read \xE2\x80\x94 read it again");
    }
    if (st && st->busy) return led_ent::setResult(tree, false, "a push of '" + s.plan.name + "' is running");
    if (st && st->state == "in sync")
      return led_ent::setResult(tree, false, "'" + s.plan.name + "' is in sync \xE2\x80\x94 nothing to push");
    led_ent::setResult(tree, false, "nothing read from '" + s.plan.name +
                                        "' yet \xE2\x80\x94 read the controller first; a push writes only what a read showed");
  });
}

}  // namespace ovrak
