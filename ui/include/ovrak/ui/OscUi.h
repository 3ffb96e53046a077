#pragma once
// The OSC pieces of the protocol windows: the listener switches, a peer's
// host and echo port, the add-peer field, the cells of a send and the
// address fields of a map.
#include "ovrak/ui/ProtocolUi.h"

namespace ovrak::protocols::ui {

class OscUi final : public ProtocolUi {
 public:
  ovrak::ui::ProtocolBadge entry() const override;
  const char* title() const override { return "OSC"; }
  const char* endpointNoun() const override { return "Peer"; }
  bool numberedEndpoints() const override { return true; }
  bool hasSends() const override { return true; }
  bool hasFeedback() const override { return true; }
  void drawEnable(ProtocolUiCtx& ctx) override;
  const char* emptyEndpointsText() const override;
  void drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) override;
  // The peer's host (its monitor lines are kept under its sender address), else the slug.
  const std::string& trafficKey(const std::string& slug, const StateNode& endpoint) const override;
  bool showsTraffic(const StateNode&) const override { return true; }
  void drawAddEndpoint(ProtocolUiCtx& ctx) override;
  void drawSendHead(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) override;
  void drawSendFields(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) override;
  void drawSendValue(ProtocolUiCtx&, const std::string&, const StateNode&, const Property& target) override;
  void describeInputInto(const UiTree& tree, const StateNode& map, std::string& out) const override;
  bool drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) override;
  const char* learnLabel() const override { return "Learn address"; }
  const std::vector<std::string>& modeNames() const override;
  bool modeIsContinuous(int mode) const override { return mode == 0; }
  void drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) override;
  void drawModeFields(ProtocolUiCtx&, const std::string&, const StateNode&, int) override {}

  char peerHost[64] = {};  // the add-peer field, kept from frame to frame
};

}  // namespace ovrak::protocols::ui
