#pragma once
// What the protocol windows ask of each protocol kind: the cells, fields and
// texts that differ between MIDI, OSC and Art-Net. The windows own layout,
// tables and common fields. Main thread only; every change is a UiTree edit
// or a fired command.
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/MapMode.h"

namespace ovrak {
class StateTree;
struct StateNode;
struct Property;
namespace protocols {
struct ProtocolUiModel;
}
}  // namespace ovrak

namespace ovrak::protocols::ui {

// Handed to a protocol's pieces for one tab of a frame.
struct ProtocolUiCtx {
  UiTree* tree = nullptr;                  // the interface's copy
  const ProtocolUiModel* model = nullptr;  // the protocol's snapshot record
  std::string kind;                        // "midi", "osc", "artnet"
  KeyId kindKey = 0;
  ovrak::ui::CommandRef commands;          // protocols/<kind>/commands

  // Paths under protocols/<kind>, built when an edit writes them.
  Path path(std::string_view key) const;                                    // .../<key>
  Path endpointPath(std::string_view slug, std::string_view key) const;     // .../endpoints/<slug>/<key>
  Path mapPath(std::string_view mapId, std::string_view key) const;         // .../maps/<mapId>/<key>
  Path sendPath(std::string_view sendId, std::string_view key) const;       // .../sends/<sendId>/<key>
};

class ProtocolUi {
 public:
  virtual ~ProtocolUi() = default;
  virtual ovrak::ui::ProtocolBadge entry() const = 0;
  virtual const char* title() const = 0;
  virtual const char* endpointNoun() const = 0;
  // Endpoints carry an ordinal 1..8 that maps name (0 = any); else maps name a slug.
  virtual bool numberedEndpoints() const = 0;
  virtual bool hasSends() const = 0;
  virtual bool hasFeedback() const = 0;
  virtual void drawEnable(ProtocolUiCtx& ctx) = 0;
  virtual const char* emptyEndpointsText() const = 0;
  virtual void drawEndpointCells(ProtocolUiCtx& ctx, const std::string& slug, const StateNode& endpoint) = 0;
  // The key of the endpoint's lines in the model's monitor: the slug or a text of the endpoint.
  virtual const std::string& trafficKey(const std::string& slug, const StateNode& endpoint) const = 0;
  virtual bool showsTraffic(const StateNode& endpoint) const = 0;
  virtual void drawAddEndpoint(ProtocolUiCtx& ctx) = 0;
  virtual void drawSendHead(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) = 0;
  virtual void drawSendFields(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send) = 0;
  virtual void drawSendValue(ProtocolUiCtx& ctx, const std::string& sendId, const StateNode& send,
                             const Property& target) = 0;
  // One short line naming the map's input, into `out` (its buffer reused from frame to frame).
  virtual void describeInputInto(const UiTree& tree, const StateNode& map, std::string& out) const = 0;
  // True when the user changed a field.
  virtual bool drawMapFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map) = 0;
  virtual const char* learnLabel() const = 0;
  virtual const std::vector<std::string>& modeNames() const = 0;
  virtual bool modeIsContinuous(int mode) const = 0;
  virtual void drawInputRange(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) = 0;
  virtual void drawModeFields(ProtocolUiCtx& ctx, const std::string& mapId, const StateNode& map, int mode) = 0;

  std::string describeInput(const UiTree& tree, const StateNode& map) const {
    std::string out;
    describeInputInto(tree, map, out);
    return out;
  }
  // Whether the map reads the endpoint: by ordinal when endpoints are numbered, else by slug.
  bool mapUsesEndpoint(const StateNode& map, const std::string& slug, int ordinal) const;
};

enum class ProtocolSection { endpoints, maps, sends };
// protocols/<kind>/<section>, found without building a path; null when missing.
const StateNode* sectionNode(const StateTree& tree, KeyId kind, ProtocolSection section);

// The tab's context for the protocol over the interface's tree.
ProtocolUiCtx makeProtocolUiCtx(UiTree& tree, const ProtocolUi& ui, const std::vector<ProtocolUiModel>* models);
// The snapshot's record of that kind; a shared empty record when there is none.
const ProtocolUiModel& modelFor(const std::vector<ProtocolUiModel>* models, const std::string& kind);
// Maps (and, for a kind with sends named by slug, sends) that read the endpoint.
int countEndpointUsers(const UiTree& tree, const ProtocolUi& ui, const std::string& slug, int ordinal);
// The prop's text, or "" when there is none.
const std::string& textOf(const StateNode& node, std::string_view key);
// The prop's number; `fallback` when missing.
float floatOf(const StateNode& node, std::string_view key, float fallback);
// The prop's number to the nearest integer (halves away from zero); `fallback` when missing.
int intOf(const StateNode& node, std::string_view key, int fallback);
// The live readout of a send's target ("%.4g").
void drawSendValueText(const Property& target);
// The next item fills the line beside its label.
void fillLabelWidth(const char* label);
// A 0..1 slider on maps/<mapId>/<key>, `fallback` when the prop is missing.
void rangeSlider(const StateNode& map, ProtocolUiCtx& ctx, const std::string& mapId, const char* label,
                 std::string_view key, float fallback);

}  // namespace ovrak::protocols::ui
