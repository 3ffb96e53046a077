// The MIDI, OSC and Art-Net descriptors. Application thread only.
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

}  // namespace ovrak::protocols
