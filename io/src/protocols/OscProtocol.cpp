// The OSC protocol on the application thread: peers become endpoints, maps
// listen to address patterns, a changed control can be learned, and with
// direct addressing every tree path is an OSC address.
#include <algorithm>
#include <cmath>

#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "../TreeFields.h"

namespace ovrak::protocols {
namespace {

bool oscSlotHasValue(const OscMessage& m, int index) {
  return index >= 0 && index < int(m.values.size()) && index < int(m.hasValue.size()) && m.hasValue[std::size_t(index)];
}

}  // namespace

void oscPeerSlugInto(std::string_view host, std::string& slug) {
  slug.assign(host.empty() ? std::string_view("peer") : host);
  for (char& c : slug) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) c = '_';
  }
}

std::string oscPeerSlug(std::string_view host) {
  std::string slug;
  oscPeerSlugInto(host, slug);
  return slug;
}

std::string oscAddressToPath(std::string_view address) {
  if (address.size() < 2 || address[0] != '/') return {};
  std::string path;
  path.reserve(address.size() - 1);
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == '/' && (address[i - 1] == '/' || i + 1 == address.size())) return {};
    if (std::string_view(" #*,?[]{}").find(c) != std::string_view::npos) return {};
    path += c == '_' ? ' ' : c;
  }
  return path;
}

void pathToOscAddressInto(std::string_view path, std::string& address) {
  address.assign(1, '/');
  for (char c : path) address += c == ' ' ? '_' : c;
}

std::string pathToOscAddress(std::string_view path) {
  std::string address;
  pathToOscAddressInto(path, address);
  return address;
}

float oscMapValue(const StateNode& map, const OscMessage& m, float current) {
  const MapRange r = readMapRange(map);
  const int mode = intField(map, "mode");
  const int index = intField(map, "argIndex");
  const float v = oscSlotHasValue(m, index) ? m.values[std::size_t(index)] : 1.f;
  const bool pressed = v >= (r.inMin + r.inMax) / 2.f;
  switch (mode) {
    case 0: {
      float a = r.inMax == r.inMin ? 0.f : (v - r.inMin) / (r.inMax - r.inMin);
      a = std::clamp(a, 0.f, 1.f);
      if (r.invert) a = 1.f - a;
      return std::clamp(r.outMin + (r.outMax - r.outMin) * a, 0.f, 1.f);
    }
    case 1: {
      if (!pressed) return current;
      if (current >= (r.outMin + r.outMax) / 2.f) return r.invert ? r.outMax : r.outMin;
      return r.invert ? r.outMin : r.outMax;
    }
    case 2:
      if (pressed) return r.invert ? r.outMin : r.outMax;
      return r.invert ? r.outMax : r.outMin;
    default: return current;
  }
}

OscProtocol::OscProtocol(ProtocolHost& host)
    : ProtocolBase(host, oscDescriptor()),
      oscCommands_(sectionPath("commands"), &OscProtocol::describeCommands),
      io_(std::make_unique<OscIo>()) {}

OscProtocol::~OscProtocol() = default;

void OscProtocol::describeTree(StateTree& tree) {
  describeCommonTree(tree, oscDescriptor());
  const Path base{Seg(keys::intern("protocols")), Seg(keys::intern("osc"))};
  Property& port = tree.ensureProp(under(base, "port"), PropType::Int);
  port.bindable = false;
  port.minValue = 1.f;
  port.maxValue = 65535.f;
  port.fval = 8000.f;
  tree.ensureProp(under(base, "direct"), PropType::Bool).bindable = false;
  CommandSet<OscProtocol>(under(base, "commands"), &OscProtocol::describeCommands).declare(tree);
}

void OscProtocol::describeCommands(CommandSet<OscProtocol>& s) {
  const TextArg endpointHost = s.addTextArg("endpointHost");
  const TextArg endpointSlug = s.addTextArg("endpointSlug");
  const TextArg sendId = s.addTextArg("sendId");
  s.add("endpointAdd", [endpointHost, endpointSlug](OscProtocol& p) {
    const std::string hostText = endpointHost.get(*p.tree);
    if (hostText.empty()) return;
    endpointSlug.set(*p.tree, p.ensurePeer(hostText));
    p.tree->touch(p.endpointsSection);
  });
  s.add("sendAdd", [sendId](OscProtocol& p) { sendId.set(*p.tree, p.newSend()); });
  s.add("sendRemove", [sendId](OscProtocol& p) { p.removeSend(sendId.get(*p.tree)); });
}

void OscProtocol::attachCommands(StateTree& t, CommandRegistry& registry) {
  ProtocolBase::attachCommands(t, registry);
  if (!oscCommands_.published()) oscCommands_.publish(t, &registry);
}

void OscProtocol::runCommands(ProtocolCtx& ctx, CommandRegistry& registry) {
  ProtocolBase::runCommands(ctx, registry);
  oscCommands_.run(*tree, &registry, *this);
}

std::unique_ptr<Protocol> OscProtocol::create(ProtocolHost& host) { return std::make_unique<OscProtocol>(host); }

void OscProtocol::describeMapFields(StateNode& map) {
  field(map, "address", PropType::Text);
  ranged(map, "argIndex", PropType::Int, 0.f, 15.f);
}

void OscProtocol::describeEndpointFields(StateNode& endpoint, bool created) {
  field(endpoint, "host", PropType::Text);
  Property& outPort = ranged(endpoint, "outPort", PropType::Int, 0.f, 65535.f);
  if (created) {
    outPort.fval = 9000.f;
    field(endpoint, "enabled", PropType::Bool).fval = 1.f;
  }
}

const std::vector<std::string>& OscProtocol::modeNames() const { return artnetModeNames(); }

const std::vector<Seg>& OscProtocol::mapInputKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("address")), Seg(keys::intern("argIndex"))};
  return k;
}

const std::vector<Seg>& OscProtocol::endpointKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("host")), Seg(keys::intern("outPort"))};
  return k;
}

const std::vector<Seg>& OscProtocol::sendKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("host")), Seg(keys::intern("port")), Seg(keys::intern("address")),
                                  Seg(keys::intern("rateHz"))};
  return k;
}

void OscProtocol::describeSendFields(StateNode& send) {
  field(send, "host", PropType::Text);
  ranged(send, "port", PropType::Int, 0.f, 65535.f).fval = 9000.f;
  field(send, "address", PropType::Text);
  ranged(send, "rateHz", PropType::Float, 0.1f, 120.f).fval = 30.f;
}

int OscProtocol::defaultMode(int targetClass) const { return targetClass; }

bool OscProtocol::sameInput(const StateNode& a, const StateNode& b) const {
  return intField(a, "endpoint") == intField(b, "endpoint") && textField(a, "address") == textField(b, "address") &&
         intField(a, "argIndex") == intField(b, "argIndex");
}

bool OscProtocol::hasInput(const StateNode& map) const { return !textField(map, "address").empty(); }

bool OscProtocol::mapMatches(const StateNode& map, const OscMessage& m, int ordinal) {
  const int endpoint = intField(map, "endpoint");
  if (endpoint != 0 && endpoint != ordinal) return false;
  const std::string_view address = textField(map, "address");
  if (address.empty() || !oscPatternMatch(address, m.address)) return false;
  if (oscSlotHasValue(m, intField(map, "argIndex"))) return true;
  const int mode = intField(map, "mode");
  return m.values.empty() && (mode == 1 || mode == 2);
}

std::string OscProtocol::ensurePeer(const std::string& host) {
  const std::string slug = oscPeerSlug(host);
  const bool created = ensureEndpoint(slug);
  NodeEditScope scope(*tree, under(endpointsSection, slug));
  StateNode& endpoint = scope.node();
  Property& hostProp = field(endpoint, "host", PropType::Text);
  if (hostProp.sval != host) {
    hostProp.sval = host;
    scope.changed = true;
  }
  Property& name = field(endpoint, "name", PropType::Text);
  if (created || name.sval.empty()) {
    name.sval = host;
    scope.changed = true;
  }
  return slug;
}

void OscProtocol::tick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  handleInput();
}

void OscProtocol::feedbackTick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  echoMaps();
  runSends();
}

void OscProtocol::echoMaps() {
  const bool selectionChanged = takeSelectionChange();
  StateNode* maps = tree->findNode(mapsPath);
  if (!maps) return;
  const StateNode* endpoints = tree->findNode(endpointsSection);
  for (const TextTargetMap& e : textTargetMaps(*maps)) {
    const StateNode* listed = listedMap(*maps, e);
    if (!listed) continue;
    const StateNode& map = *listed;
    const std::string& mapId = e.id;
    if ((e.light && echoLight(e, map, selectionChanged)) || intField(map, "mode") != 0) continue;
    const std::optional<Path>& target = e.target;
    const Property* prop = target ? tree->findProp(*target) : nullptr;
    if (!prop || prop->type == PropType::Trigger) continue;
    const std::string_view address = textField(map, "address");
    if (address.empty() || hasOscPatternChars(address)) continue;
    const std::string slug = endpointForOrdinal(intField(map, "endpoint"));
    const auto slugKey = slug.empty() ? std::nullopt : keys::find(slug);
    const StateNode* endpoint = endpoints && slugKey ? endpoints->child(*slugKey) : nullptr;
    if (!endpoint) continue;
    if (const Property* on = findField(*endpoint, "enabled"); on && on->fval < 0.5f) continue;
    const std::string_view peer = textField(*endpoint, "host");
    const Property* outPortProp = findField(*endpoint, "outPort");
    const int outPort = outPortProp ? rounded(outPortProp->fval) : 9000;
    if (peer.empty() || outPort < 1 || outPort > 65535) continue;

    const float w = std::clamp(prop->fval, 0.f, 1.f);
    FeedbackMemo* memo = feedbackDue(mapId, map, *target, w, selectionChanged);
    if (!memo) continue;
    const MapRange r = readMapRange(map);
    if (r.outMax == r.outMin) continue;
    float a = std::clamp((w - r.outMin) / (r.outMax - r.outMin), 0.f, 1.f);
    if (r.invert) a = 1.f - a;
    io_->send(OscSend{std::string(peer), outPort, std::string(address), r.inMin + (r.inMax - r.inMin) * a});
    feedbackSent(*memo, w);
  }
}

bool OscProtocol::echoLight(const TextTargetMap& entry, const StateNode& map, bool selectionChanged) {
  const std::string& mapId = entry.id;
  const Property* state = mapPadState(entry);
  if (!state) return false;
  const std::string_view targetText = textField(map, "target");
  const std::string slug = endpointForOrdinal(intField(map, "endpoint"));
  const StateNode* endpoints = tree->findNode(endpointsSection);
  const auto slugKey = slug.empty() ? std::nullopt : keys::find(slug);
  const StateNode* endpoint = endpoints && slugKey ? endpoints->child(*slugKey) : nullptr;
  const std::string_view address = textField(map, "address");
  const Property* on = endpoint ? findField(*endpoint, "enabled") : nullptr;
  const std::string_view peer = endpoint ? textField(*endpoint, "host") : std::string_view();
  const Property* outPortProp = endpoint ? findField(*endpoint, "outPort") : nullptr;
  const int outPort = outPortProp ? rounded(outPortProp->fval) : 9000;
  if (address.empty() || hasOscPatternChars(address) || !endpoint || (on && on->fval < 0.5f) || peer.empty() ||
      outPort < 1 || outPort > 65535) {
    forgetLight(lights, mapId);
    return true;
  }
  const Property* present = findField(*endpoint, "present");
  route_.clear();
  route_.append(store.activeSlug).append("\n").append(peer).append(":").append(std::to_string(outPort));
  route_.append("\n").append(present && present->fval >= 0.5f ? "+" : "-").append("\n").append(address);
  route_.append("\n").append(targetText);
  const LightDecision d =
      decideLight(lights, mapId, route_, textField(map, "lights"), rounded(state->fval), selectionChanged, now);
  if (d.send) io_->send(OscSend{std::string(peer), outPort, std::string(address), d.entry.value});
  return true;
}

void OscProtocol::runSends() {
  const StateNode* sends = tree->findNode(sectionPath("sends"));
  if (!sends) return;
  for (const auto& [key, send] : sends->children) {
    const Property* on = findField(send, "enabled");
    if (!on || on->fval < 0.5f) continue;
    const std::string_view pathText = textField(send, "path");
    const std::optional<Path> path = paths::find(pathText);
    const Property* prop = path ? tree->findProp(*path) : nullptr;
    if (!prop || prop->type == PropType::Text) continue;
    const std::string_view peer = textField(send, "host");
    const int port = intField(send, "port");
    if (peer.empty() || port < 1 || port > 65535) continue;
    const float t = prop->fval;
    const std::string_view id = keys::nameOf(key);
    auto it = sendStates_.find(id);
    if (it == sendStates_.end()) it = sendStates_.emplace(std::string(id), SendState{}).first;
    SendState& state = it->second;
    if (state.sent && t == state.last) continue;
    const Property* rateProp = findField(send, "rateHz");
    const double rate = std::clamp(rateProp ? double(rateProp->fval) : 30.0, 0.1, 120.0);
    if (state.sent && now - state.time < 1.0 / rate) continue;
    const std::string_view address = textField(send, "address");
    io_->send(OscSend{std::string(peer), port, address.empty() ? pathToOscAddress(pathText) : std::string(address), t});
    state.sent = true;
    state.last = t;
    state.time = now;
  }
}

void OscProtocol::handleInput() {
  if (auto peers = io_->peerList.take()) {
    std::vector<std::string> slugs;
    for (const std::string& sender : *peers) slugs.push_back(ensurePeer(sender));
    NodeEditScope scope(*tree, endpointsSection);
    scope.changed = true;
    for (auto& [key, endpoint] : scope.node().children) {
      const bool present = std::find(slugs.begin(), slugs.end(), keys::nameOf(key)) != slugs.end();
      field(endpoint, "present", PropType::Bool).fval = present ? 1.f : 0.f;
    }
  }
  const Property* portProp = tree->findProp(sectionPath("port"));
  const OscListenConfig wanted{isEnabled(), portProp ? rounded(portProp->fval) : 8000};
  if (!posted_ || !(*posted_ == wanted)) {
    io_->config.post(wanted);
    posted_ = wanted;
  }
  const Property* directProp = tree->findProp(sectionPath("direct"));
  const bool direct = directProp && directProp->fval >= 0.5f;
  io_->input.drainInto(drained_);
  for (const OscMessage& m : drained_) handleMessage(m, direct);
}

void OscProtocol::handleMessage(const OscMessage& m, bool direct) {
  describeOscMessageInto(m, traffic_);
  recordTraffic(m.sender, m.time, traffic_);
  oscPeerSlugInto(m.sender, slug_);
  const std::string& slug = slug_;
  {
    const StateNode* endpoints = tree->findNode(endpointsSection);
    const auto key = keys::find(slug);
    const StateNode* endpoint = endpoints && key ? endpoints->child(*key) : nullptr;
    if (!endpoint || !findField(*endpoint, "ordinal")) {
      ensurePeer(m.sender);
      Path present = under(under(endpointsSection, slug), "present");
      tree->setFloat(present, 1.f);
      tree->touch(endpointsSection);
    }
    endpoints = tree->findNode(endpointsSection);
    endpoint = endpoints ? endpoints->child(keys::intern(slug)) : nullptr;
    if (const Property* on = endpoint ? findField(*endpoint, "enabled") : nullptr; on && on->fval < 0.5f) return;
  }
  const int ordinal = endpointOrdinal(slug, false);

  bool changed = false;
  if (oscSlotHasValue(m, 0)) {
    changeKey_.assign(m.sender).append("|").append(m.address);
    const float value = m.values[0];
    if (auto it = changes_.find(changeKey_); it != changes_.end()) {
      changed = it->second != value;
      it->second = value;
    } else {
      if (changes_.size() >= kChangeKeys) changes_.clear();
      changes_.emplace(changeKey_, value);
    }
  }

  bool consumed = false;
  if (changed && inputWanted()) {
    consumed = offerInput(
        [&]() -> std::string {
          if (const StateNode* maps = tree->findNode(mapsPath))
            for (const auto& [key, map] : maps->children)
              if (mapMatches(map, m, ordinal)) return std::string(keys::nameOf(key));
          return {};
        },
        [&](const std::vector<Seg>& target) {
          const StateNode* endpoints = tree->findNode(endpointsSection);
          const auto key = keys::find(slug);
          const StateNode* endpoint = endpoints && key ? endpoints->child(*key) : nullptr;
          const std::string_view name = endpoint ? textField(*endpoint, "name") : std::string_view();
          const std::string peer = name.empty() ? m.sender : std::string(name);
          const std::string label = peer.empty() ? m.address : m.address + " \u00B7 " + peer;
          const std::string id =
              learnInto(target, label, [&](const std::string& mapId) { writeInputIntoMap(mapId, m); });
          StateNode* maps = tree->findNode(mapsPath);
          const auto mapKey = keys::find(id);
          if (StateNode* map = maps && mapKey ? maps->child(*mapKey) : nullptr;
              map && mapMatches(*map, m, endpointOrdinal(slug, false)))
            noteInput(id, applyMapValue(*map, id, [&](float current) { return oscMapValue(*map, m, current); }));
          return id;
        },
        [&](const std::string& mapId) {
          relearnMap(mapId, [&](const std::string& id) { writeInputIntoMap(id, m); });
        });
  }
  if (!consumed) {
    if (StateNode* maps = tree->findNode(mapsPath)) {
      for (std::size_t i = 0; i < maps->children.size(); ++i) {
        // Named, not a structured binding: the lambda below captures it.
        auto& entry = maps->children[i];
        const auto key = entry.first;
        StateNode& map = entry.second;
        if (!mapMatches(map, m, ordinal)) continue;
        const std::string& id = keys::nameOf(key);
        noteInput(id, applyMapValue(map, id, [&](float current) { return oscMapValue(map, m, current); }));
      }
    }
    if (direct) applyDirect(m);
  }
}

void OscProtocol::writeInputIntoMap(const std::string& mapId, const OscMessage& m) {
  const int ordinal = endpointOrdinal(oscPeerSlug(m.sender), true);
  const Path map = under(mapsPath, mapId);
  tree->setFloat(under(map, "endpoint"), float(ordinal));
  tree->setText(under(map, "address"), m.address);
  tree->setFloat(under(map, "argIndex"), 0.f);
}

void OscProtocol::applyDirect(const OscMessage& m) {
  const std::string text = oscAddressToPath(m.address);
  if (text.empty()) return;
  const std::optional<Path> path = paths::find(text);
  const Property* prop = path ? tree->findProp(*path) : nullptr;
  if (!prop) return;
  UiEdit edit;
  edit.path = *path;
  const bool hasFirst = oscSlotHasValue(m, 0);
  switch (prop->type) {
    case PropType::Trigger:
      if (hasFirst && m.values[0] < 0.5f) return;
      edit.kind = UiEditKind::fire;
      break;
    case PropType::Text:
      if (m.text.empty()) return;
      edit.kind = UiEditKind::setText;
      edit.text = m.text;
      break;
    case PropType::Bool:
      if (!hasFirst) return;
      edit.value = m.values[0] >= 0.5f ? 1.f : 0.f;
      break;
    case PropType::Int:
    case PropType::Option:
      if (!hasFirst) return;
      edit.value = float(rounded(m.values[0]));
      break;
    default:
      if (!hasFirst) return;
      edit.value = m.values[0];
      break;
  }
  host->applyEdit(edit);
}

}  // namespace ovrak::protocols
