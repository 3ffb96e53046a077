#pragma once
// The three protocol kinds. Each declares its tree section and builds its
// protocol. MIDI reads its devices through the MIDI bodies and OSC its
// peers through OscIo.
// Application thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <map>
#include <optional>
#include <string_view>

#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/protocols/MidiDevices.h"
#include "ovrak/protocols/OscIo.h"
#include "ovrak/protocols/ProtocolBase.h"

namespace ovrak::dmx {
class DmxIo;
class DmxClient;
}  // namespace ovrak::dmx

namespace ovrak::protocols {

const ProtocolDescriptor& midiDescriptor();
const ProtocolDescriptor& oscDescriptor();
const ProtocolDescriptor& artnetDescriptor();

// A map's msgType names: "Note", "CC", "Pitch Bend", "Program Change",
// "Channel Pressure", "Poly Aftertouch", "None".
const std::vector<std::string>& midiMessageTypeNames();
// A MIDI map's mode names, in mode order.
const std::vector<std::string>& midiModeNames();

// A MIDI channel message as the input thread queued it.
struct MidiMessage {
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};
// The map type of a channel message (0 note, 1 CC, 2 pitch bend, 3 program
// change, 4 channel pressure, 5 poly aftertouch); false for anything else.
bool midiMessageType(std::uint8_t status, int& type);
// The monitor line of a message.
std::string midiTrafficText(const MidiMessage& m);
// "CC 7 · Ch 1 · <device>": the name of a map learned from the message.
std::string midiInputLabel(int type, const MidiMessage& m, const std::string& deviceLabel);
// The port key without a "#n" and then a "_n" ending.
std::string midiPortBaseName(const std::string& key);
// The output port a device without an outPort sends its feedback to.
std::string autoOutputPort(const std::string& endpointKey, const std::vector<std::string>& inputKeys,
                           const std::vector<std::string>& outputKeys);
// The map's new value in 0..1 for the message by the map's mode.
float midiValueByMode(const StateNode& map, const MidiMessage& m, float current);
// The message that puts `value` back on the control the map listens to, the
// inverse of the Absolute mode; false when the map has none to send.
bool midiFeedbackBytes(const StateNode& map, float value, MidiMessage& out);
// The note or CC that lights the map's pad with the entry; false for other types.
bool midiLightBytes(const StateNode& map, const LightEntry& entry, MidiMessage& out);

class MidiProtocol final : public ProtocolBase {
 public:
  explicit MidiProtocol(ProtocolHost& host);
  MidiProtocol(ProtocolHost& host, MidiApi& api, MidiSyncExchange* sync);
  ~MidiProtocol() override;
  static void describeTree(StateTree& tree);
  static std::unique_ptr<Protocol> create(ProtocolHost& host);
  void tick(ProtocolCtx& ctx) override;
  void feedbackTick(ProtocolCtx& ctx) override;
  void describeMapFields(StateNode& map) override;
  void describeMapExtras(StateNode& map) override;
  void describeEndpointFields(StateNode& endpoint, bool created) override;
  const std::vector<std::string>& modeNames() const override;
  const std::vector<Seg>& mapInputKeys() const override;
  const std::vector<Seg>& endpointKeys() const override;
  int defaultMode(int targetClass) const override;
  bool sameInput(const StateNode& mapA, const StateNode& mapB) const override;
  bool hasInput(const StateNode& map) const override;

  void handleInput();
  // tempo/midiLocked, midiBpm, midiJitterMs and clocks/timecode/rateSeen from
  // the newest sync readings; only props that exist are written.
  void publishSyncReadouts();
  // Whether the map listens to this message from a device of that ordinal.
  static bool midiMapMatches(const StateNode& map, const MidiMessage& m, int deviceOrdinal);
  // Target values and pad lights back to the devices, paced per map.
  void sendFeedback();
  // The pad light of a map whose target is a trigger with a "state" beside
  // it; false when the map is no pad, so its value may be sent instead.
  bool sendLights(const TextTargetMap& entry, const StateNode& map, bool resendAll);

  MidiInput& input() { return *input_; }
  MidiOutput& output() { return *output_; }

  static constexpr double kRelearnSeconds = 2.0;
  static constexpr double kSyncLockSeconds = 0.5;
  static constexpr double kTimecodeSeenSeconds = 2.0;
  // The output port each enabled device's feedback goes to, rebuilt each tick.
  std::unordered_map<std::string, std::string> routes;

 private:
  void takePortLists();
  void postWantedPorts();
  void handleMessage(const MidiInputEvent& e);
  void writeInputIntoMap(const std::string& mapId, const MidiInputEvent& e);
  void openRelearnWindow(const std::string& mapId, const std::string& port, double time);
  void applyMatching(StateNode& maps, const MidiMessage& m, int ordinal);

  MidiSyncExchange* sync_;
  std::vector<std::string> postedInputs_, postedOutputs_;
  std::vector<std::string> postedSyncInputs_;
  std::string postedClockPort_, postedTimecodePort_;
  bool postedOnce_ = false;
  std::vector<std::string> knownInputs_, knownOutputs_;
  std::string relearnMap_, relearnPort_;
  std::optional<Path> readoutPaths_[4];
  std::optional<Path> syncPortPaths_[2];  // the clock's and the timecode's input port
  double relearnDeadline_ = 0.0;
  std::deque<MidiInputEvent> drained_;
  std::vector<std::string> wantInputs_, wantOutputs_;
  std::string route_, device_;  // reused by the feedback pass
  std::unique_ptr<MidiInput> input_;
  std::unique_ptr<MidiOutput> output_;
};

// "192.168.1.20" -> "192_168_1_20": a peer's endpoint key; "peer" when empty.
std::string oscPeerSlug(std::string_view host);
void oscPeerSlugInto(std::string_view host, std::string& slug);
// "/sources/0/params/Color_Mix" -> "sources/0/params/Color Mix"; empty when
// the address cannot name a tree path.
std::string oscAddressToPath(std::string_view address);
std::string pathToOscAddress(std::string_view path);
void pathToOscAddressInto(std::string_view path, std::string& address);  // reuses the buffer
// The map's new value in 0..1 for the message by the map's mode.
float oscMapValue(const StateNode& map, const OscMessage& m, float current);

class OscProtocol final : public ProtocolBase {
 public:
  explicit OscProtocol(ProtocolHost& host);
  ~OscProtocol() override;
  static void describeTree(StateTree& tree);
  // endpointAdd, sendAdd and sendRemove at protocols/osc/commands.
  static void describeCommands(CommandSet<OscProtocol>& set);
  static std::unique_ptr<Protocol> create(ProtocolHost& host);
  void tick(ProtocolCtx& ctx) override;
  void feedbackTick(ProtocolCtx& ctx) override;
  void attachCommands(StateTree& tree, CommandRegistry& registry) override;
  void runCommands(ProtocolCtx& ctx, CommandRegistry& registry) override;
  void clearCaches() override { sendStates_.clear(); }
  void describeMapFields(StateNode& map) override;
  void describeEndpointFields(StateNode& endpoint, bool created) override;
  const std::vector<std::string>& modeNames() const override;
  const std::vector<Seg>& mapInputKeys() const override;
  const std::vector<Seg>& endpointKeys() const override;
  const std::vector<Seg>& sendKeys() const override;
  void describeSendFields(StateNode& send) override;
  void sendRemoved(const std::string& sendId) override { sendStates_.erase(sendId); }
  int defaultMode(int targetClass) const override;
  bool sameInput(const StateNode& mapA, const StateNode& mapB) const override;
  bool hasInput(const StateNode& map) const override;

  void handleInput();
  // The peer's endpoint, created with its host when new; its slug.
  std::string ensurePeer(const std::string& host);
  static bool mapMatches(const StateNode& map, const OscMessage& m, int ordinal);
  // Mapped values back to their peers, with the pad lights.
  void echoMaps();
  // False when the map's target is no pad light.
  bool echoLight(const TextTargetMap& entry, const StateNode& map, bool selectionChanged);
  // Tree values to their hosts when they change, at most rateHz a second.
  void runSends();
  OscIo& io() { return *io_; }

  static constexpr std::size_t kChangeKeys = 512;

 private:
  struct SendState {
    bool sent = false;
    float last = 0.f;
    double time = 0.0;
  };
  void handleMessage(const OscMessage& m, bool direct);
  void writeInputIntoMap(const std::string& mapId, const OscMessage& m);
  void applyDirect(const OscMessage& m);

  std::optional<OscListenConfig> posted_;
  std::map<std::string, float> changes_;
  std::map<std::string, SendState, std::less<>> sendStates_;
  CommandSet<OscProtocol> oscCommands_;
  std::deque<OscMessage> drained_;
  std::string route_;
  std::string traffic_, slug_, changeKey_;  // reused per message
  std::unique_ptr<OscIo> io_;
};

// "Absolute", "Toggle", "Momentary": the modes of Art-Net and OSC maps.
const std::vector<std::string>& artnetModeNames();

class ArtnetProtocol final : public ProtocolBase {
 public:
  // One universe as the protocol's sends compose it; length 0 withdraws it.
  struct SendFrame {
    std::uint16_t universe = 0;
    std::string destination;
    dmx::Slots values{};
    std::uint16_t length = 0;
  };
  // The protocol's connection to the process's DMX hub: held only while the
  // listener is on; the frames it contributes outlive the client.
  struct DmxLink {
    DmxLink();
    ~DmxLink();
    std::string versionText;
    std::map<std::uint16_t, SendFrame> cache;
    std::shared_ptr<dmx::DmxIo> hub;
    std::unique_ptr<dmx::DmxClient> client;

    void subscribe(const dmx::InputSubscription& subscription);
    void putUniverse(const SendFrame& frame);
    // Swaps the waiting frames into `out`, whose storage the queue keeps.
    void drainInput(std::deque<dmx::InputFrame>& out);
    std::optional<dmx::NodeSnapshot> takeStatus();
  };

  explicit ArtnetProtocol(ProtocolHost& host);
  ~ArtnetProtocol() override;
  static void describeTree(StateTree& tree);
  // endpointAdd, sendAdd and sendRemove at protocols/artnet/commands.
  static void describeCommands(CommandSet<ArtnetProtocol>& set);
  static std::unique_ptr<Protocol> create(ProtocolHost& host);
  void tick(ProtocolCtx& ctx) override;
  void feedbackTick(ProtocolCtx& ctx) override;
  void attachCommands(StateTree& tree, CommandRegistry& registry) override;
  void runCommands(ProtocolCtx& ctx, CommandRegistry& registry) override;
  void describeMapFields(StateNode& map) override;
  void describeEndpointFields(StateNode& endpoint, bool created) override;
  const std::vector<std::string>& modeNames() const override;
  const std::vector<Seg>& mapInputKeys() const override;
  const std::vector<Seg>& endpointKeys() const override;
  const std::vector<Seg>& sendKeys() const override;
  void describeSendFields(StateNode& send) override;
  int defaultMode(int targetClass) const override;
  bool sameInput(const StateNode& mapA, const StateNode& mapB) const override;
  bool hasInput(const StateNode& map) const override;

  // The common record, then one row per discovered node.
  void fillUiModel(ProtocolUiModel& model, double now) override;
  // A discovered node as the interface lists it.
  static DiscoveredNode nodeRow(const dmx::ArtnetNodeInfo& info);

  // Discovery, the hub subscription, then every queued frame.
  void handleInput();
  // Whole universes from the sends; only changed ones go to the hub.
  void composeSends();
  // The body of "endpointAdd"; the endpoint's slug.
  std::string addEndpoint(int net, int subnet, int universe, int dir, std::string name);

  static bool isSixteenBit(const StateNode& mapOrSend);
  static const std::vector<std::string>& widthNames();
  // ((net & 0x7F) << 8) | ((subnet & 0x0F) << 4) | (universe & 0x0F).
  static std::uint16_t portAddress(const StateNode& endpoint);
  // -1 when there is no such endpoint.
  int portAddressOf(const std::string& slug) const;
  // "Stage · ch 12"; "Universe · ch 12" without a name.
  static std::string sourceLabel(std::string_view name, int channel);
  // The map's channel (or coarse/fine pair) in the frame.
  static std::uint32_t readChannel(const StateNode& map, const dmx::InputFrame& frame);
  // The channel value a send produces for its target's value: the window
  // outMin..outMax to 0..255, or 0..65535 at 16 bits.
  static int sendChannelValue(const StateNode& send, float value);
  // The map's new value for a raw channel value by its mode.
  static float mapValue(const StateNode& map, std::uint32_t raw, float previous);

  std::optional<dmx::InputSubscription> lastSubscription;
  std::vector<dmx::ArtnetNodeInfo> discoveredNodes;
  std::map<std::string, std::uint8_t> learnCounts;
  std::map<std::uint16_t, SendFrame> lastFrames;
  CommandSet<ArtnetProtocol> ownCommands;
  DmxLink link;

  static constexpr std::size_t kLearnKeys = 2048;
  static constexpr std::size_t kMonitorChanges = 64;

 private:
  void handleFrame(const dmx::InputFrame& frame, KeyId slugKey);
  void applyFrame(StateNode& map, const std::string& mapId, const dmx::InputFrame& frame);
  void writeMapInput(const std::string& mapId, const std::string& slug, int channel);
  void renderSend(const StateNode& send, float value);

  // Reused each tick: the subscription being built, each subscribed
  // universe's first endpoint, and the frames being composed.
  dmx::InputSubscription wanted_;
  std::vector<std::pair<std::uint16_t, KeyId>> slugOf_;
  std::map<std::uint16_t, SendFrame> composed_;
  std::map<std::uint16_t, int> highest_;
  std::deque<dmx::InputFrame> drained_;
  std::string learnKey_;
  // Each send's target, resolved again only when its path text changes.
  struct SendTarget {
    std::string text;
    Path path;
    bool found = false;
  };
  std::map<KeyId, SendTarget> sendTargets_;
  const Path* sendTargetPath(KeyId sendKey, std::string_view pathText);
};

}  // namespace ovrak::protocols
