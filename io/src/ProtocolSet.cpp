// The registry of kinds and the set that owns and drives the protocols.
// Application thread only.
#include "ovrak/protocols/ProtocolSet.h"

#include "ovrak/Binds.h"
#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/protocols/Kinds.h"
#include "TreeFields.h"

namespace ovrak::protocols {
namespace {

const Path& protocolsPath() {
  static const Path p{Seg(keys::intern("protocols"))};
  return p;
}

void recordClass(const ProtocolKind& kind) {
  bindclasses::setProtocolClass(kind.kind, static_cast<BindClass>(kind.bindClass));
}

Property& readout(StateTree& tree, std::initializer_list<const char*> keys, PropType type) {
  Path p = protocolsPath();
  for (const char* k : keys) p.push_back(Seg(keys::intern(k)));
  Property& prop = tree.ensureProp(p, type);
  prop.transient = true;
  prop.readout = true;
  prop.bindable = false;
  return prop;
}

}  // namespace

std::vector<ProtocolKind> registry() {
  return {
      {"midi", midiDescriptor().bindClass, &MidiProtocol::describeTree, &MidiProtocol::create},
      {"osc", oscDescriptor().bindClass, &OscProtocol::describeTree, &OscProtocol::create},
      {"artnet", artnetDescriptor().bindClass, &ArtnetProtocol::describeTree, &ArtnetProtocol::create},
  };
}

ProtocolSet::ProtocolSet(ProtocolHost& h, std::vector<ProtocolKind> kinds)
    : host(&h), commands(under(protocolsPath(), "commands"), &ProtocolSet::describeShared) {
  for (const ProtocolKind& kind : kinds) {
    recordClass(kind);
    if (kind.create) protocols.push_back(kind.create(h));
  }
}

ProtocolSet::~ProtocolSet() = default;

void ProtocolSet::describeTree(StateTree& tree, const std::vector<ProtocolKind>& kinds) {
  readout(tree, {"learn", "target"}, PropType::Text);
  tree.declarePathRef(under(under(protocolsPath(), "learn"), "target"));
  readout(tree, {"learn", "protocols"}, PropType::Text);
  readout(tree, {"learn", "map"}, PropType::Text);
  readout(tree, {"find", "armed"}, PropType::Bool);
  readout(tree, {"find", "result"}, PropType::Text);
  Property& serial = readout(tree, {"find", "serial"}, PropType::Int);
  serial.minValue = 0.f;
  serial.maxValue = 1e9f;
  CommandSet<ProtocolSet> shared(under(protocolsPath(), "commands"), &ProtocolSet::describeShared);
  shared.declare(tree);
  for (const ProtocolKind& kind : kinds) {
    recordClass(kind);
    if (kind.describeTree) kind.describeTree(tree);
  }
}

void ProtocolSet::attachStores(StoreHub& hub) {
  for (auto& p : protocols) p->attachStores(hub);
}

void ProtocolSet::startAll() {
  ProtocolCtx c = ctx();
  for (auto& p : protocols) p->start(c);
}

void ProtocolSet::publishCommands(CommandRegistry& registry) {
  StateTree& tree = host->tree();
  if (!commands.published()) commands.publish(tree, &registry);
  for (auto& p : protocols) p->attachCommands(tree, registry);
}

void ProtocolSet::tickInputs() {
  ProtocolCtx c = ctx();
  for (auto& p : protocols) p->tick(c);
}

void ProtocolSet::runCommands(CommandRegistry* registry) {
  if (!registry) return;
  commands.run(host->tree(), registry, *this);
  ProtocolCtx c = ctx();
  for (auto& p : protocols) p->runCommands(c, *registry);
}

void ProtocolSet::targetUnbound(const std::vector<Seg>& target, int bindClass, bool classGiven) {
  for (auto& p : protocols) p->targetUnbound(target, bindClass, classGiven);
}

void ProtocolSet::fillUiModels(std::vector<ProtocolUiModel>& models, double now) {
  models.resize(protocols.size());
  for (std::size_t i = 0; i < protocols.size(); ++i) {
    models[i].name = protocols[i]->name();
    protocols[i]->fillUiModel(models[i], now);
  }
}

void ProtocolSet::tickOutputs() {
  ProtocolCtx c = ctx();
  for (auto& p : protocols) p->feedbackTick(c);
}

}  // namespace ovrak::protocols
