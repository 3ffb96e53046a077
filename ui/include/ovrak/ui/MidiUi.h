#pragma once
// The MIDI pieces of the protocol windows: the master switch, a device's
// feedback port, the message fields of a map and its MIDI-unit input range.
// No state: everything is read from the tree each frame.
#include "ovrak/ui/ProtocolUi.h"

namespace ovrak::protocols::ui {

class MidiUi final : public ProtocolUi {
 public:
  ovrak::ui::ProtocolBadge entry() const override;
  const char* title() const override { return "MIDI"; }
  const char* endpointNoun() const override { return "Device"; }
  bool numberedEndpoints() const override { return true; }
  bool hasSends() const override { return false; }
  bool hasFeedback() const override { return true; }
  void drawEnable(ProtocolUiCtx& ctx) override;
  const char* emptyEndpointsText() const override;
  void drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) override;
  const std::string& trafficKey(const std::string& slug, const StateNode&) const override { return slug; }
  bool showsTraffic(const StateNode& endpoint) const override;
  void drawAddEndpoint(ProtocolUiCtx&) override {}
  void drawSendHead(ProtocolUiCtx&, const std::string&, const StateNode&) override {}
  void drawSendFields(ProtocolUiCtx&, const std::string&, const StateNode&) override {}
  void drawSendValue(ProtocolUiCtx&, const std::string&, const StateNode&, const Property& target) override;
  void describeInputInto(const UiTree& tree, const StateNode& map, std::string& out) const override;
  bool drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) override;
  const char* learnLabel() const override { return "Learn message"; }
  const std::vector<std::string>& modeNames() const override;
  bool modeIsContinuous(int mode) const override { return mode == 0 || mode == 6; }
  void drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) override;
  void drawModeFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) override;
};

}  // namespace ovrak::protocols::ui
