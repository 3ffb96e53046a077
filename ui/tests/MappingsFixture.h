#pragma once
// Headless frames of the mappings and set windows over a tree with every
// protocol's section declared: a stand-in numbered protocol on "midi" beside
// the real Art-Net pieces, a shell that records what it was asked to show,
// and clicks and typing by probe name. What the windows change is read from
// the outbox.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "OutboxReaders.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/ArtnetUi.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/MappingsWindow.h"
#include "ovrak/ui/PanelRegistry.h"
#include "ovrak/ui/PanelShell.h"

namespace ovrak::protocols::ui::test {

// A numbered protocol with feedback, as MIDI is, drawing nothing of its own.
class MappingsStubUi final : public ProtocolUi {
 public:
  ovrak::ui::ProtocolBadge entry() const override { return {"midi", "MIDI", "M", 2, 0xFFFF82B4u}; }
  const char* title() const override { return "MIDI"; }
  const char* endpointNoun() const override { return "Device"; }
  bool numberedEndpoints() const override { return true; }
  bool hasSends() const override { return false; }
  bool hasFeedback() const override { return true; }
  void drawEnable(ProtocolUiCtx&) override {}
  const char* emptyEndpointsText() const override { return "No devices."; }
  void drawEndpointCells(ProtocolUiCtx&, const std::string&, const StateNode&) override {}
  const std::string& trafficKey(const std::string& slug, const StateNode&) const override { return slug; }
  bool showsTraffic(const StateNode&) const override { return true; }
  void drawAddEndpoint(ProtocolUiCtx&) override {}
  void drawSendHead(ProtocolUiCtx&, const std::string&, const StateNode&) override {}
  void drawSendFields(ProtocolUiCtx&, const std::string&, const StateNode&) override {}
  void drawSendValue(ProtocolUiCtx&, const std::string& sendId, const StateNode&, const Property& target) override {
    valuesShown.emplace_back(sendId, &target);
    ImGui::TextUnformatted("0.5");
  }
  void describeInputInto(const UiTree&, const StateNode&, std::string& out) const override { out = "CC 7"; }
  bool drawMapFields(ProtocolUiCtx&, const std::string&, const StateNode&) override { return false; }
  const char* learnLabel() const override { return "Learn message"; }
  const std::vector<std::string>& modeNames() const override {
    static const std::vector<std::string> names{"Absolute", "Relative", "Toggle"};
    return names;
  }
  bool modeIsContinuous(int mode) const override { return mode == 0; }
  void drawInputRange(ProtocolUiCtx&, const std::string&, const StateNode&, int) override {}
  void drawModeFields(ProtocolUiCtx&, const std::string&, const StateNode&, int) override {}

  std::vector<std::pair<std::string, const Property*>> valuesShown;
};

struct MappingsStubShell : ovrak::ui::PanelShell {
  void summon(std::string_view id) override { summoned.emplace_back(id); }
  void raise(std::string_view) override {}
  void open(std::string_view) override {}
  bool isOpen(std::string_view) const override { return true; }
  void setOpen(std::string_view, bool) override {}
  void putResult(std::string_view, std::string) override {}
  void requestWindow(std::string_view, std::string_view, std::string, int) override {}
  std::optional<std::string> takeResult(std::string_view) override { return std::nullopt; }
  void notice(std::string) override {}
  std::string helpTitle(std::string_view) const override { return {}; }
  std::vector<std::string> summoned;
};

class MappingsFixture : public ::testing::Test {
 protected:
  MappingsFixture() {
    ProtocolSet::describeTree(h.tree, registry());
    ovrak::ui::registerProtocol(midi.entry());
    ovrak::ui::registerProtocol({"osc", "OSC", "O", 3, 0xFFC878FFu});
    ovrak::ui::registerProtocol(art.entry());
    windows.uis = {&midi, &art};
    def.def.id = "protocolMaps";
    h.ctx.frame.aim = &aim;
    h.ctx.frame.lastLearnClick = &pick;
    h.ctx.frame.mapMode = &mapMode;
    h.ctx.frame.mapProtocol = &learnProtocol;
    h.ctx.frame.learnTarget = &learnTarget;
  }

  void draw(float x, float y, bool down) {
    h.probes.clear();
    h.mouse(x, y, down);
    h.frame([&](UiTree& tree) {
      UiCtx ui;
      ui.ui = &tree;
      ovrak::ui::PanelCtx panel{ui, def, shell};
      panel.controls = &h.ctx;
      // Roomier than the harness's window, so a whole map editor fits.
      ImGui::SetNextWindowPos(ImVec2(0.f, 0.f));
      ImGui::SetNextWindowSize(ImVec2(1400.f, 1000.f));
      ImGui::Begin("mappings", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      body(panel);
      ImGui::End();
    });
  }
  void idle() { draw(-100.f, -100.f, false); }
  void click(const std::string& probe) {
    idle();
    ASSERT_TRUE(h.probes.count(probe)) << probe;
    const ovrak::ui::ProbeRect r = h.probes.at(probe);
    draw(r.cx(), r.cy(), true);
    draw(r.cx(), r.cy(), false);
  }
  // A click on an empty corner closes an open popup.
  void dismiss() {
    draw(1390.f, 990.f, true);
    draw(1390.f, 990.f, false);
  }
  void type(const std::string& text) {
    for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    idle();
  }
  void put(const std::string& path, float v, PropType type = PropType::Float) {
    h.tree.ensureProp(paths::parse(path), type).fval = v;
  }
  void putText(const std::string& path, const std::string& v) {
    h.tree.ensureProp(paths::parse(path), PropType::Text).sval = v;
  }
  // A map of the kind with its usual fields.
  void putMap(const std::string& kind, const std::string& id, const std::string& target) {
    const std::string p = "protocols/" + kind + "/maps/" + id + "/";
    putText(p + "name", "");
    putText(p + "target", target);
    putText(p + "missing", "");
    put(p + "mode", 0.f);
    put(p + "out", 0.f);
    put(p + "outMin", 0.f);
    put(p + "outMax", 1.f);
    put(p + "invert", 0.f);
    put(p + "feedbackMode", 0.f);
    putText(p + "lights", "");
    if (kind == "artnet")
      putText(p + "endpoint", "");
    else
      put(p + "endpoint", 0.f);
  }
  std::vector<ovrak::test::OutboxFire> fires() { return ovrak::test::outboxFires(h.outbox.entries()); }
  void clearOutbox() { h.outbox = UiOutbox(); }
  void mappings() {
    body = [&](ovrak::ui::PanelCtx& panel) { windows.mappingsBody(panel, &models); };
  }

  ovrak::test::ControlHarness h;
  MappingsStubUi midi;
  ArtnetUi art;
  MappingsWindows windows;
  MappingsStubShell shell;
  ovrak::ui::PanelDef def;
  std::vector<ProtocolUiModel> models;
  ovrak::ui::MapAim aim;
  ovrak::ui::LearnClick pick;
  bool mapMode = false;
  int learnProtocol = 0;
  std::optional<Path> learnTarget;
  std::function<void(ovrak::ui::PanelCtx&)> body;
};

}  // namespace ovrak::protocols::ui::test
