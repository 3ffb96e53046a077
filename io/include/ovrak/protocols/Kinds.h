#pragma once
// The three protocol kinds. Each declares its tree section and builds its
// protocol; device and network I/O are not part of them yet, so their input
// and feedback ticks only keep the context. Application thread only.
#include <memory>

#include "ovrak/protocols/ProtocolBase.h"

namespace ovrak::protocols {

const ProtocolDescriptor& midiDescriptor();
const ProtocolDescriptor& oscDescriptor();
const ProtocolDescriptor& artnetDescriptor();

class MidiProtocol final : public ProtocolBase {
 public:
  explicit MidiProtocol(ProtocolHost& host);
  static void describeTree(StateTree& tree);
  static std::unique_ptr<Protocol> create(ProtocolHost& host);
  void describeMapFields(StateNode& map) override;
  const std::vector<std::string>& modeNames() const override;
  const std::vector<Seg>& mapInputKeys() const override;
  const std::vector<Seg>& endpointKeys() const override;
  int defaultMode(int targetClass) const override;
  bool sameInput(const StateNode& mapA, const StateNode& mapB) const override;
  bool hasInput(const StateNode& map) const override;
};

class OscProtocol final : public ProtocolBase {
 public:
  explicit OscProtocol(ProtocolHost& host);
  static void describeTree(StateTree& tree);
  static std::unique_ptr<Protocol> create(ProtocolHost& host);
  void describeMapFields(StateNode& map) override;
  const std::vector<std::string>& modeNames() const override;
  const std::vector<Seg>& mapInputKeys() const override;
  const std::vector<Seg>& endpointKeys() const override;
  int defaultMode(int targetClass) const override;
  bool sameInput(const StateNode& mapA, const StateNode& mapB) const override;
  bool hasInput(const StateNode& map) const override;
};

class ArtnetProtocol final : public ProtocolBase {
 public:
  explicit ArtnetProtocol(ProtocolHost& host);
  static void describeTree(StateTree& tree);
  static std::unique_ptr<Protocol> create(ProtocolHost& host);
  void describeMapFields(StateNode& map) override;
  const std::vector<std::string>& modeNames() const override;
  const std::vector<Seg>& mapInputKeys() const override;
  const std::vector<Seg>& endpointKeys() const override;
  int defaultMode(int targetClass) const override;
  bool sameInput(const StateNode& mapA, const StateNode& mapB) const override;
  bool hasInput(const StateNode& map) const override;
};

}  // namespace ovrak::protocols
