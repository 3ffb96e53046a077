#pragma once
// What the MIDI, OSC and Art-Net protocols share: the tree section under
// protocols/<kind>, the map-set store, the set list and the common commands.
// Application thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/SetListReadout.h"
#include "ovrak/protocols/Lights.h"
#include "ovrak/protocols/Protocol.h"
#include "ovrak/protocols/ProtocolStore.h"
#include "ovrak/protocols/ProtocolUiModel.h"

namespace ovrak::protocols {

// Who drives a target, as learning and the map editor need to know.
struct TargetInfo {
  enum Driver { byMap, direct, unbound };
  Driver driver = unbound;
  std::string mapId;      // byMap
  int targetClass = 0;    // 0 value, 1 bool or option, 2 trigger
  std::string targetText; // direct
};

// A map's input and output range, read alike by every kind.
struct MapRange {
  float inMin = 0.f, inMax = 1.f, outMin = 0.f, outMax = 1.f;
  bool invert = false;
};
MapRange readMapRange(const StateNode& map);

// What the feedback senders remember of a map.
struct FeedbackMemo {
  float lastSent = 0.f;
  double lastSentTime = 0.0;
  float lastInput = 0.f;
  double lastInputTime = 0.0;
  bool sent = false;
  bool inputSeen = false;
  bool driven = false;  // a bind drove the target at the previous pass
};

// A map whose target is named by its "target" text, its path resolved.
struct TextTargetMap {
  std::size_t index = 0;  // among the maps' children
  KeyId key = 0;
  std::string id;
  std::optional<Path> target;
  bool light = false;          // a pad light (ProtocolBase::padState)
  std::optional<Path> state;  // a pad light's "state"
};

class ProtocolBase : public Protocol {
 public:
  ProtocolBase(ProtocolHost& host, const ProtocolDescriptor& descriptor);
  ~ProtocolBase() override;

  // Declares the section at schema time: enabled, activeSet, endpoints, maps,
  // sends (with sends), the set list and the common commands' props.
  static void describeCommonTree(StateTree& tree, const ProtocolDescriptor& descriptor);
  // The common commands, published at protocols/<kind>/commands.
  static void describeCommon(CommandSet<ProtocolBase>& set);

  const char* name() const override { return name_.c_str(); }
  // Copies the context, loads the active set and marks every endpoint absent.
  void start(ProtocolCtx& ctx) override;
  void tick(ProtocolCtx& ctx) override;
  void feedbackTick(ProtocolCtx& ctx) override;
  void attachCommands(StateTree& tree, CommandRegistry& registry) override;
  void runCommands(ProtocolCtx& ctx, CommandRegistry& registry) override;
  void attachStores(StoreHub& hub) override;
  void targetUnbound(const std::vector<Seg>& target, int bindClass, bool classGiven) override;
  void clearCaches() override {}
  void describeMapExtras(StateNode&) override {}
  void describeEndpointFields(StateNode&, bool) override {}
  const std::vector<Seg>& sendKeys() const override;
  void describeSendFields(StateNode&) override {}
  void sendRemoved(const std::string&) override {}
  // The set list when it changed, the active set and the monitor.
  void fillUiModel(ProtocolUiModel& model, double now) override;

  bool isEnabled() const;
  // The node protocols/<kind>/<section>, built once per section.
  const Path& sectionPath(const char* section) const;
  void declareEndpointFields(StateNode& endpoint, bool created);
  // Ensures endpoints/<slug> with its fields; true when it is new (had no name).
  bool ensureEndpoint(const std::string& slug);
  // Records a map's new input value for feedback.
  void noteInput(const std::string& mapId, float value);
  void declareMapFields(StateNode& map);
  void declareSendFields(StateNode& send);
  // Ordinal of the endpoint; with `assign`, the lowest free 1..8 is given to
  // an endpoint that has none (0 when all eight are taken).
  int endpointOrdinal(const std::string& slug, bool assign);
  // The slug of the endpoint whose ordinal is n; empty for n <= 0 or none.
  std::string endpointForOrdinal(int n) const;
  void endpointForOrdinalInto(int n, std::string& slug) const;  // reuses the buffer
  // Creates sends/<id> ("s" and the next number) with its fields.
  std::string newSend();
  // Erases a known send and calls sendRemoved; an unknown id does nothing.
  void removeSend(const std::string& sendId);
  // At the start of a feedback pass: whether the selection changed since the last.
  bool takeSelectionChange();
  // The int "state" beside a trigger target, as card tiles and grid pads have
  // it; null when the target is no pad light. Leaves `target` at the state.
  static const Property* padState(const StateTree& tree, std::optional<Path>& target);
  // The listed map's pad state, or null with its light memo erased.
  const Property* mapPadState(const TextTargetMap& entry);
  // The map's memo when its target's value goes back now, else null: not
  // while a bind drives it under "Freeze" (its release sends at once), and
  // paced by the policy below unless the selection changed.
  FeedbackMemo* feedbackDue(const std::string& mapId, const StateNode& map, PathView target, float value,
                            bool resendAll);
  void feedbackSent(FeedbackMemo& memo, float value) const;
  // The maps with target text, in tree order. An ordinary target follows its
  // map through a bind and gets no feedback, so the list is taken again only
  // when anything under maps changed or the tree's shape moved (the maps left
  // out lose their light memos then): idle maps cost a feedback pass nothing.
  const std::vector<TextTargetMap>& textTargetMaps(const StateNode& maps);
  // The listed map, or null when it is no longer at its place.
  static const StateNode* listedMap(const StateNode& maps, const TextTargetMap& entry);
  std::vector<Seg> endpointFieldKeys() const;
  std::vector<Seg> mapFieldKeys() const;
  std::vector<Seg> sendFieldKeys() const;
  // idLetter + one more than the largest number among the map ids.
  static std::string newMapId(const StateTree& tree, const Path& mapsPath, char idLetter);
  // Creates protocols/<kind>/maps/<id> with its fields and name; returns the id.
  std::string newMap(const std::string& mapName);
  // ---- Map targets ----
  // macros/sel/<0..7>/value: written through the edit path, named by "target" text.
  static bool isIndirectTarget(PathView path);
  // A trigger or an indirect path: the store restores it as "target" text.
  static bool needsTargetText(const StateTree& tree, PathView path);
  TargetInfo findTargetDriver(PathView path) const;
  void assign(const std::string& mapId, const std::vector<Seg>& target) override;
  // The map that now drives `target`; `fill` writes the map's input fields
  // from the message being learned.
  std::string learnInto(PathView target, const std::string& mapName,
                        const std::function<void(const std::string& mapId)>& fill);
  void relearnMap(const std::string& mapId, const std::function<void(const std::string& mapId)>& fill);
  // Removes every other map that listens to the same input.
  void claimInput(const std::string& mapId);
  void removeMap(const std::string& mapId);
  // The first prop bound to the map's "out" in the class, props before
  // children, depth first from the root.
  static bool findBoundTarget(const StateTree& tree, PathView maps, int bindClass, const std::string& mapId,
                              Path& out);
  static void unbindAllFrom(StateTree& tree, PathView maps, int bindClass, const std::string& mapId);
  // Turns a map's new value (compute: current 0..1 -> new) into tree changes;
  // returns the new value.
  float applyMapValue(StateNode& map, const std::string& mapId, const std::function<float(float)>& compute);

  // ---- Learn and find ----
  // Offers one input message to find and learn before the kind applies it:
  // true when find or a learn took it. findKey: the first map the message
  // moves (empty: none); learnTarget: learns it onto a path and returns the
  // map; learnMap: learns it into an existing map.
  bool offerInput(const std::function<std::string()>& findKey,
                  const std::function<std::string(const std::vector<Seg>&)>& learnTarget,
                  const std::function<void(const std::string&)>& learnMap);
  // Removes an endpoint no map or send names and no device holds; the
  // removed slug, or empty with the refusal on the error stream.
  std::string removeEndpoint(const std::string& slug);
  // Whether a map's or send's "endpoint" names the endpoint.
  bool endpointInUse(const std::string& slug) const;

  // Appends under the endpoint key, keeping the newest kMonitorLines; a full
  // key reuses its oldest line, so steady traffic allocates nothing.
  void recordTraffic(const std::string& key, double time, std::string_view text);
  // Whether find or a learn waits for input: only then is a message offered.
  bool inputWanted() const;
  static constexpr std::size_t kMonitorLines = 64;

  // Refreshes the set list readout from the store.
  void publishSetList(bool force);

  ProtocolHost* host;
  StateTree* tree;
  ProtocolSet* set = nullptr;
  double now = 0.0;
  ProtocolDescriptor descriptor;
  mutable std::map<std::string, Path, std::less<>> sections_;  // before the members that ask for sections
  std::string name_;
  Path mapsPath;
  Path endpointsSection;  // protocols/<kind>/endpoints
  ProtocolStore store;
  SetListReadout setList;
  CommandSet<ProtocolBase> commands;
  std::map<std::string, std::deque<MonitorLine>> monitor;
  std::map<std::string, FeedbackMemo> feedbackMemo;
  LightsRecord lights;
  // The feedback policy: the smallest change sent, the least time between two
  // sends of a map, and the hold after the map's own input.
  static constexpr float kFeedbackThreshold = 1.f / 254.f;
  static constexpr double kFeedbackInterval = 0.015;
  static constexpr double kFeedbackInputHold = 0.1;
  std::int64_t lastSelectionStamp = 0;
  std::vector<TextTargetMap> textTargets_;
  std::uint64_t textTargetsVersion_ = kSyncAgain;
  BindMark textTargetsShape_;
  Path outPath;  // reused by applyMapValue
};

}  // namespace ovrak::protocols
