// The MIDI, OSC and Art-Net descriptors; the OSC and Art-Net tree sections
// and mode names. Their network I/O and their own map fields come with each
// kind's input work; until then their maps hold only the common fields.
// Application thread only.
#include "ovrak/protocols/Kinds.h"

#include "ovrak/StateTree.h"
#include "TreeFields.h"

namespace ovrak::protocols {
namespace {

ProtocolDescriptor makeDescriptor(const char* kind, const char* displayName, int bindClass, char idLetter,
                                  bool numbered, bool sends, bool feedback, bool enabled) {
  ProtocolDescriptor d;
  d.key = keys::intern(kind);
  d.displayName = displayName;
  d.bindClass = bindClass;
  d.idLetter = idLetter;
  d.numberedEndpoints = numbered;
  d.hasSends = sends;
  d.hasFeedback = feedback;
  d.enabledByDefault = enabled;
  return d;
}

const std::vector<std::string>& threeModes() {
  static const std::vector<std::string> names{"Absolute", "Toggle", "Momentary"};
  return names;
}

const std::vector<Seg>& noKeys() {
  static const std::vector<Seg> none;
  return none;
}

}  // namespace

const ProtocolDescriptor& midiDescriptor() {
  static const ProtocolDescriptor d = makeDescriptor("midi", "MIDI", 2, 'm', true, false, true, true);
  return d;
}

const ProtocolDescriptor& oscDescriptor() {
  static const ProtocolDescriptor d = makeDescriptor("osc", "OSC", 3, 'o', true, true, true, false);
  return d;
}

const ProtocolDescriptor& artnetDescriptor() {
  static const ProtocolDescriptor d = makeDescriptor("artnet", "Art-Net", 4, 'a', false, true, false, false);
  return d;
}

// ---- Art-Net ----

ArtnetProtocol::ArtnetProtocol(ProtocolHost& host) : ProtocolBase(host, artnetDescriptor()) {}
void ArtnetProtocol::describeTree(StateTree& tree) { describeCommonTree(tree, artnetDescriptor()); }
std::unique_ptr<Protocol> ArtnetProtocol::create(ProtocolHost& host) { return std::make_unique<ArtnetProtocol>(host); }
void ArtnetProtocol::describeMapFields(StateNode&) {}
const std::vector<std::string>& ArtnetProtocol::modeNames() const { return threeModes(); }
const std::vector<Seg>& ArtnetProtocol::mapInputKeys() const { return noKeys(); }
const std::vector<Seg>& ArtnetProtocol::endpointKeys() const { return noKeys(); }
int ArtnetProtocol::defaultMode(int targetClass) const { return targetClass; }
bool ArtnetProtocol::sameInput(const StateNode& a, const StateNode& b) const {
  return textField(a, "endpoint") == textField(b, "endpoint") && intField(a, "channel") == intField(b, "channel") &&
         intField(a, "width") == intField(b, "width");
}
bool ArtnetProtocol::hasInput(const StateNode& map) const { return !textField(map, "endpoint").empty(); }

}  // namespace ovrak::protocols
