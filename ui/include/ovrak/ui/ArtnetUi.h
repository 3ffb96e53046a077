#pragma once
// The Art-Net pieces of the protocol windows: the listener switch, the
// universe cells and add row with the discovered nodes, the channel fields
// of a map and the cells of a send.
#include "ovrak/ui/ProtocolUi.h"

namespace ovrak::protocols::ui {

class ArtnetUi final : public ProtocolUi {
 public:
  ovrak::ui::ProtocolBadge entry() const override;
  const char* title() const override { return "Art-Net"; }
  const char* endpointNoun() const override { return "Universe"; }
  bool numberedEndpoints() const override { return false; }
  bool hasSends() const override { return true; }
  bool hasFeedback() const override { return false; }
  void drawEnable(ProtocolUiCtx& ctx) override;
  const char* emptyEndpointsText() const override;
  void drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) override;
  const std::string& trafficKey(const std::string& slug, const StateNode&) const override { return slug; }
  bool showsTraffic(const StateNode&) const override { return true; }
  void drawAddEndpoint(ProtocolUiCtx& ctx) override;
  void drawSendHead(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) override;
  void drawSendFields(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) override;
  void drawSendValue(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send,
                     const Property& target) override;
  void describeInputInto(const UiTree& tree, const StateNode& map, std::string& out) const override;
  bool drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) override;
  const char* learnLabel() const override { return "Learn channel"; }
  const std::vector<std::string>& modeNames() const override;
  bool modeIsContinuous(int mode) const override { return mode == 0; }
  void drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) override;
  void drawModeFields(ProtocolUiCtx&, const std::string&, const StateNode&, int) override {}

  // The endpoint's "name" when it exists and is not empty, else the slug.
  static const std::string& universeName(const UiTree& tree, const std::string& slug);

  // The add row, kept from frame to frame.
  char newName[128] = {};
  int newNet = 0;
  int newSubnet = 0;
  int newUniverse = 0;
  int newDir = 0;  // 0 In, 1 Out
};

}  // namespace ovrak::protocols::ui
