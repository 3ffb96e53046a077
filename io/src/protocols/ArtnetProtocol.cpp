// Art-Net as a control surface: declared universes are subscribed at the
// DMX hub, received channels drive maps and can be learned, and sends push
// tree values out as channels of Out universes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/dmx/DmxIo.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/schema/NameText.h"
#include "../TreeFields.h"

namespace ovrak::protocols {

const std::vector<std::string>& artnetModeNames() {
  static const std::vector<std::string> names{"Absolute", "Toggle", "Momentary"};
  return names;
}

namespace {

bool artnetOn(const StateNode& node) {
  const Property* on = findField(node, "enabled");
  return on && on->fval >= 0.5f;
}

bool artnetSameSubscription(const dmx::InputSubscription& a, const dmx::InputSubscription& b) {
  return a.artnet == b.artnet && a.artnetUniverses == b.artnetUniverses && a.sacnUniverses == b.sacnUniverses &&
         a.everyFrame == b.everyFrame;
}

bool artnetSameFrame(const ArtnetProtocol::SendFrame& a, const ArtnetProtocol::SendFrame& b) {
  return a.universe == b.universe && a.length == b.length && a.destination == b.destination && a.values == b.values;
}

}  // namespace

ArtnetProtocol::DmxLink::DmxLink() = default;
ArtnetProtocol::DmxLink::~DmxLink() {
  client.reset();  // before the hub reference: the last holder stops the hub
  hub.reset();
}

void ArtnetProtocol::DmxLink::subscribe(const dmx::InputSubscription& subscription) {
  if (!subscription.artnet) {
    client.reset();
    hub.reset();
    return;
  }
  if (!client) {
    dmx::DmxIoConfig config;
    config.name = versionText;
    hub = dmx::DmxIo::acquire(config);
    client = hub->addClient("artnet protocol");
    for (const auto& [universe, frame] : cache) {
      const SendFrame again = frame;
      putUniverse(again);
    }
  }
  client->setInputs(subscription);
}

void ArtnetProtocol::DmxLink::putUniverse(const SendFrame& frame) {
  if (frame.length == 0) {
    cache.erase(frame.universe);
    if (client) client->blankUniverse(dmx::kArtnet, frame.universe);
    return;
  }
  if (client) {
    dmx::UniverseFrame out;
    out.protocol = dmx::kArtnet;
    out.universe = frame.universe;
    out.destination = frame.destination;
    out.mask.setRange(1, std::min<int>(frame.length, dmx::kSlots));
    out.values = frame.values;
    out.priority = 100;
    client->sendUniverse(std::move(out));
  }
  cache[frame.universe] = frame;
}

void ArtnetProtocol::DmxLink::drainInput(std::deque<dmx::InputFrame>& out) {
  if (client)
    client->drainInput(out);
  else
    out.clear();
}

std::optional<dmx::NodeSnapshot> ArtnetProtocol::DmxLink::takeStatus() {
  return client ? client->takeStatus() : std::nullopt;
}

ArtnetProtocol::ArtnetProtocol(ProtocolHost& host)
    : ProtocolBase(host, artnetDescriptor()), ownCommands(sectionPath("commands"), &ArtnetProtocol::describeCommands) {
  link.versionText = host.appVersion();
}

ArtnetProtocol::~ArtnetProtocol() = default;

std::unique_ptr<Protocol> ArtnetProtocol::create(ProtocolHost& host) { return std::make_unique<ArtnetProtocol>(host); }

void ArtnetProtocol::describeTree(StateTree& tree) {
  describeCommonTree(tree, artnetDescriptor());
  const Path base{Seg(keys::intern("protocols")), Seg(keys::intern("artnet"))};
  CommandSet<ArtnetProtocol>(under(base, "commands"), &ArtnetProtocol::describeCommands).declare(tree);
}

void ArtnetProtocol::describeCommands(CommandSet<ArtnetProtocol>& s) {
  const TextArg endpointName = s.addTextArg("endpointName");
  const TextArg endpointSlug = s.addTextArg("endpointSlug");
  const IntArg net = s.addIntArg("net", 0, 127, 0);
  const IntArg subnet = s.addIntArg("subnet", 0, 15, 0);
  const IntArg universe = s.addIntArg("universe", 0, 15, 0);
  const IntArg dir = s.addIntArg("dir", 0, 1, 0);
  const TextArg sendId = s.addTextArg("sendId");
  s.add("endpointAdd", [=](ArtnetProtocol& p) {
    const std::string slug = p.addEndpoint(net.getRaw(*p.tree), subnet.getRaw(*p.tree), universe.getRaw(*p.tree),
                                           dir.getRaw(*p.tree), endpointName.get(*p.tree));
    endpointSlug.set(*p.tree, slug);
  });
  s.add("sendAdd", [sendId](ArtnetProtocol& p) { sendId.set(*p.tree, p.newSend()); });
  s.add("sendRemove", [sendId](ArtnetProtocol& p) { p.removeSend(sendId.get(*p.tree)); });
}

void ArtnetProtocol::attachCommands(StateTree& t, CommandRegistry& registry) {
  ProtocolBase::attachCommands(t, registry);
  if (!ownCommands.published()) ownCommands.publish(t, &registry);
}

void ArtnetProtocol::runCommands(ProtocolCtx& ctx, CommandRegistry& registry) {
  ProtocolBase::runCommands(ctx, registry);
  if (!ownCommands.published()) ownCommands.publish(*tree, &registry);
  ownCommands.run(*tree, &registry, *this);
}

void ArtnetProtocol::describeMapFields(StateNode& map) {
  Property& channel = ranged(map, "channel", PropType::Int, 1.f, 512.f);
  if (channel.fval < 1.f) channel.fval = 1.f;
  Property& width = ranged(map, "width", PropType::Option, 0.f, 1.f);
  width.optionNames = std::make_shared<std::vector<std::string>>(widthNames());
}

void ArtnetProtocol::describeEndpointFields(StateNode& endpoint, bool created) {
  ranged(endpoint, "net", PropType::Int, 0.f, 127.f);
  ranged(endpoint, "subnet", PropType::Int, 0.f, 15.f);
  ranged(endpoint, "universe", PropType::Int, 0.f, 15.f);
  Property& dir = ranged(endpoint, "dir", PropType::Option, 0.f, 1.f);
  dir.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"In", "Out"});
  field(endpoint, "dest", PropType::Text);
  if (created) field(endpoint, "enabled", PropType::Bool).fval = 1.f;
}

const std::vector<std::string>& ArtnetProtocol::modeNames() const { return artnetModeNames(); }

const std::vector<Seg>& ArtnetProtocol::mapInputKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("channel")), Seg(keys::intern("width"))};
  return k;
}

const std::vector<Seg>& ArtnetProtocol::endpointKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("net")), Seg(keys::intern("subnet")),
                                  Seg(keys::intern("universe")), Seg(keys::intern("dir")), Seg(keys::intern("dest"))};
  return k;
}

const std::vector<Seg>& ArtnetProtocol::sendKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("endpoint")), Seg(keys::intern("channel")),
                                  Seg(keys::intern("width")), Seg(keys::intern("outMin")), Seg(keys::intern("outMax"))};
  return k;
}

void ArtnetProtocol::describeSendFields(StateNode& send) {
  field(send, "endpoint", PropType::Text);
  ranged(send, "channel", PropType::Int, 1.f, 512.f).fval = 1.f;
  Property& width = ranged(send, "width", PropType::Option, 0.f, 1.f);
  width.optionNames = std::make_shared<std::vector<std::string>>(widthNames());
  ranged(send, "outMin", PropType::Float, -1000000.f, 1000000.f);
  ranged(send, "outMax", PropType::Float, -1000000.f, 1000000.f).fval = 1.f;
}

int ArtnetProtocol::defaultMode(int targetClass) const { return targetClass; }

bool ArtnetProtocol::sameInput(const StateNode& a, const StateNode& b) const {
  return textField(a, "endpoint") == textField(b, "endpoint") && intField(a, "channel") == intField(b, "channel") &&
         intField(a, "width") == intField(b, "width");
}

bool ArtnetProtocol::hasInput(const StateNode& map) const { return !textField(map, "endpoint").empty(); }

bool ArtnetProtocol::isSixteenBit(const StateNode& node) { return intField(node, "width") == 1; }

const std::vector<std::string>& ArtnetProtocol::widthNames() {
  static const std::vector<std::string> names{"8-bit", "16-bit"};
  return names;
}

std::uint16_t ArtnetProtocol::portAddress(const StateNode& endpoint) {
  const int net = intField(endpoint, "net"), subnet = intField(endpoint, "subnet");
  const int universe = intField(endpoint, "universe");
  return static_cast<std::uint16_t>(((net & 0x7F) << 8) | ((subnet & 0x0F) << 4) | (universe & 0x0F));
}

int ArtnetProtocol::portAddressOf(const std::string& slug) const {
  const StateNode* endpoints = tree->findNode(endpointsSection);
  const auto key = keys::find(slug);
  const StateNode* endpoint = endpoints && key ? endpoints->child(*key) : nullptr;
  return endpoint ? portAddress(*endpoint) : -1;
}

DiscoveredNode ArtnetProtocol::nodeRow(const dmx::ArtnetNodeInfo& info) {
  DiscoveredNode row;
  row.key = info.address;
  row.label = info.shortName.empty() ? info.address : info.shortName + "  " + info.address;
  row.tooltip = info.longName;
  row.suggestedName = info.shortName.empty() ? info.address : info.shortName;
  row.ports.reserve(info.universes.size());
  for (std::uint16_t p : info.universes) {
    const int net = (p >> 8) & 0x7F, sub = (p >> 4) & 0x0F, uni = p & 0x0F;
    char label[48];
    std::snprintf(label, sizeof label, "net %d / sub %d / uni %d", net, sub, uni);
    row.ports.push_back({label, {{"net", net}, {"subnet", sub}, {"universe", uni}}});
  }
  return row;
}

void ArtnetProtocol::fillUiModel(ProtocolUiModel& model, double now) {
  ProtocolBase::fillUiModel(model, now);
  model.nodes.clear();
  for (const dmx::ArtnetNodeInfo& info : discoveredNodes) model.nodes.push_back(nodeRow(info));
}

std::string ArtnetProtocol::sourceLabel(std::string_view name, int channel) {
  return std::string(name.empty() ? std::string_view("Universe") : name) + " \u00B7 ch " + std::to_string(channel);
}

std::uint32_t ArtnetProtocol::readChannel(const StateNode& map, const dmx::InputFrame& frame) {
  if (!findField(map, "channel")) return 0;
  const int c = intField(map, "channel");
  if (c < 1) return 0;
  auto at = [&](int channel) -> std::uint32_t {
    return channel <= frame.length && channel <= dmx::kSlots ? frame.values[std::size_t(channel - 1)] : 0u;
  };
  if (!isSixteenBit(map)) return at(c);
  const std::uint32_t msb = at(c);
  if (c + 1 > frame.length) return msb * 256u;
  return msb * 256u + at(c + 1);
}

float ArtnetProtocol::mapValue(const StateNode& map, std::uint32_t raw, float previous) {
  const MapRange r = readMapRange(map);
  const int mode = intField(map, "mode");
  const float v = std::clamp(float(raw) / (isSixteenBit(map) ? 65535.f : 255.f), 0.f, 1.f);
  const bool pressed = v >= (r.inMin + r.inMax) / 2.f;
  switch (mode) {
    case 0: {
      float t = r.inMax == r.inMin ? 0.f : std::clamp((v - r.inMin) / (r.inMax - r.inMin), 0.f, 1.f);
      if (r.invert) t = 1.f - t;
      return std::clamp(r.outMin + (r.outMax - r.outMin) * t, 0.f, 1.f);
    }
    case 1:
      if (!pressed) return previous;
      if (previous < (r.outMin + r.outMax) / 2.f) return r.invert ? r.outMin : r.outMax;
      return r.invert ? r.outMax : r.outMin;
    case 2: return pressed != r.invert ? r.outMax : r.outMin;
    default: return previous;
  }
}

std::string ArtnetProtocol::addEndpoint(int net, int subnet, int universe, int dir, std::string name) {
  if (name.empty())
    name = "Universe " + std::to_string(net) + "-" + std::to_string(subnet) + "-" + std::to_string(universe);
  const std::string slug = slugify(name);
  {
    NodeEditScope scope(*tree, under(endpointsSection, slug));
    const bool created = ensureEndpoint(slug);
    StateNode& endpoint = scope.node();
    field(endpoint, "name", PropType::Text).sval = name;
    if (created) {
      field(endpoint, "net", PropType::Int).fval = float(std::clamp(net, 0, 127));
      field(endpoint, "subnet", PropType::Int).fval = float(std::clamp(subnet, 0, 15));
      field(endpoint, "universe", PropType::Int).fval = float(std::clamp(universe, 0, 15));
      field(endpoint, "dir", PropType::Option).fval = float(std::clamp(dir, 0, 1));
    }
    scope.changed = true;
  }
  tree->touch(endpointsSection);
  return slug;
}

void ArtnetProtocol::tick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  handleInput();
}

void ArtnetProtocol::feedbackTick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  composeSends();
}

void ArtnetProtocol::handleInput() {
  if (std::optional<dmx::NodeSnapshot> snapshot = link.takeStatus()) {
    discoveredNodes = std::move(snapshot->nodes);
    NodeEditScope scope(*tree, endpointsSection);
    scope.changed = true;
    const std::vector<std::uint16_t>& seen = snapshot->universes;
    for (auto& [key, endpoint] : scope.node().children) {
      const bool present = std::find(seen.begin(), seen.end(), portAddress(endpoint)) != seen.end();
      field(endpoint, "present", PropType::Bool).fval = present ? 1.f : 0.f;
    }
  }

  wanted_.artnet = isEnabled();
  wanted_.artnetUniverses.clear();
  slugOf_.clear();
  if (const StateNode* endpoints = tree->findNode(endpointsSection)) {
    for (const auto& [key, endpoint] : endpoints->children) {
      if (intField(endpoint, "dir") != 0 || !artnetOn(endpoint)) continue;
      const std::uint16_t address = portAddress(endpoint);
      const bool known = std::any_of(slugOf_.begin(), slugOf_.end(), [&](const auto& s) { return s.first == address; });
      if (known) continue;
      slugOf_.emplace_back(address, key);
      wanted_.artnetUniverses.push_back(address);
    }
  }
  std::sort(wanted_.artnetUniverses.begin(), wanted_.artnetUniverses.end());
  if (!lastSubscription || !artnetSameSubscription(*lastSubscription, wanted_)) {
    link.subscribe(wanted_);
    lastSubscription = wanted_;
  }

  if (!link.client) return;
  link.drainInput(drained_);
  for (const dmx::InputFrame& frame : drained_) {
    const auto it =
        std::find_if(slugOf_.begin(), slugOf_.end(), [&](const auto& s) { return s.first == frame.universe; });
    if (it != slugOf_.end()) handleFrame(frame, it->second);
  }
}

void ArtnetProtocol::handleFrame(const dmx::InputFrame& frame, KeyId slugKey) {
  const std::string& slug = keys::nameOf(slugKey);
  const std::size_t first = frame.changes.size() > kMonitorChanges ? frame.changes.size() - kMonitorChanges : 0;
  char line[48];
  for (std::size_t i = first; i < frame.changes.size(); ++i) {
    std::snprintf(line, sizeof line, "ch %d  \u2192  %d", frame.changes[i].channel, frame.changes[i].value);
    recordTraffic(slug, frame.time, line);
  }

  // A candidate has moved by two or more steps in at least two frames: a
  // desk's fader being pushed, not a noisy or first-seen channel.
  int best = 0, candidate = 0;
  dmx::ChannelMask changed;
  for (const dmx::ChannelChange& c : frame.changes) {
    if (c.channel >= 1 && c.channel <= dmx::kSlots) changed.set(c.channel - 1);
    const int step = std::abs(int(c.value) - int(c.previous));
    if (step < 2) continue;
    char number[8];
    std::snprintf(number, sizeof number, "|%d", c.channel);
    learnKey_.assign(slug).append(number);
    auto it = learnCounts.find(learnKey_);
    if (it == learnCounts.end()) {
      if (learnCounts.size() >= kLearnKeys) learnCounts.clear();
      it = learnCounts.emplace(learnKey_, std::uint8_t(0)).first;
    }
    if (it->second < 255) ++it->second;
    if (it->second >= 2 && step > best) {
      best = step;
      candidate = c.channel;
    }
  }

  if (candidate != 0 && inputWanted()) {
    const bool used = offerInput(
        [&]() -> std::string {
          if (const StateNode* maps = tree->findNode(mapsPath))
            for (const auto& [key, map] : maps->children) {
              if (textField(map, "endpoint") != slug) continue;
              const int c = intField(map, "channel");
              if (c > 0 && (c == candidate || (isSixteenBit(map) && c + 1 == candidate)))
                return std::string(keys::nameOf(key));
            }
          return {};
        },
        [&](const std::vector<Seg>& target) {
          const StateNode* endpoints = tree->findNode(endpointsSection);
          const StateNode* endpoint = endpoints ? endpoints->child(slugKey) : nullptr;
          const std::string_view name = endpoint ? textField(*endpoint, "name") : std::string_view();
          const std::string label = sourceLabel(name.empty() ? std::string_view(slug) : name, candidate);
          const std::string id =
              learnInto(target, label, [&](const std::string& mapId) { writeMapInput(mapId, slug, candidate); });
          StateNode* maps = tree->findNode(mapsPath);
          const auto mapKey = keys::find(id);
          if (StateNode* map = maps && mapKey ? maps->child(*mapKey) : nullptr) applyFrame(*map, id, frame);
          return id;
        },
        [&](const std::string& mapId) {
          relearnMap(mapId, [&](const std::string& id) { writeMapInput(id, slug, candidate); });
        });
    if (used) return;
  }

  StateNode* maps = tree->findNode(mapsPath);
  if (!maps) return;
  for (std::size_t i = 0; i < maps->children.size(); ++i) {
    auto& entry = maps->children[i];
    StateNode& map = entry.second;
    if (textField(map, "endpoint") != slug || !findField(map, "channel")) continue;
    const int c = intField(map, "channel");
    if (c < 1 || c > dmx::kSlots) continue;
    const bool hit = changed.test(c - 1) || (isSixteenBit(map) && c + 1 <= dmx::kSlots && changed.test(c));
    if (hit) applyFrame(map, keys::nameOf(entry.first), frame);
  }
}

void ArtnetProtocol::applyFrame(StateNode& map, const std::string& mapId, const dmx::InputFrame& frame) {
  const std::uint32_t raw = readChannel(map, frame);
  applyMapValue(map, mapId, [&](float current) { return mapValue(map, raw, current); });
}

void ArtnetProtocol::writeMapInput(const std::string& mapId, const std::string& slug, int channel) {
  const Path map = under(mapsPath, mapId);
  tree->setText(under(map, "endpoint"), slug);
  tree->setFloat(under(map, "channel"), float(channel));
  tree->setFloat(under(map, "width"), 0.f);
}

void ArtnetProtocol::composeSends() {
  // The frames of the last pass are reused: a steady show allocates nothing.
  for (auto& [address, frame] : composed_) {
    frame.values.fill(0);
    frame.destination.clear();
    frame.length = 0;
  }
  for (auto& [address, high] : highest_) high = 0;
  if (isEnabled()) {
    if (const StateNode* sends = tree->findNode(sectionPath("sends"))) {
      for (const auto& [key, send] : sends->children) {
        if (!artnetOn(send)) continue;
        const std::string_view pathText = textField(send, "path");
        if (pathText.empty()) continue;
        const Path* path = sendTargetPath(key, pathText);
        const Property* prop = path ? tree->findProp(*path) : nullptr;
        if (!prop || prop->type == PropType::Text) continue;
        renderSend(send, prop->fval);
      }
    }
  }
  std::erase_if(highest_, [](const auto& h) { return h.second == 0; });
  std::erase_if(composed_, [&](const auto& f) { return !highest_.count(f.first); });
  for (auto& [address, frame] : composed_) {
    const int h = highest_[address];
    int length = h <= 1 ? 2 : std::min(h, dmx::kSlots);
    if (length % 2) ++length;
    frame.length = static_cast<std::uint16_t>(length);
  }
  for (const auto& [address, frame] : composed_) {
    const auto last = lastFrames.find(address);
    if (last == lastFrames.end() || !artnetSameFrame(last->second, frame)) link.putUniverse(frame);
  }
  for (const auto& [address, frame] : lastFrames) {
    if (composed_.count(address)) continue;
    SendFrame withdraw;
    withdraw.universe = address;
    link.putUniverse(withdraw);
  }
  lastFrames = composed_;
}

const Path* ArtnetProtocol::sendTargetPath(KeyId sendKey, std::string_view pathText) {
  SendTarget& t = sendTargets_[sendKey];
  if (t.text != pathText) {
    t.text.assign(pathText);
    std::optional<Path> found = paths::find(pathText);
    t.found = found.has_value();
    if (found) t.path = std::move(*found);
  }
  return t.found ? &t.path : nullptr;
}

int ArtnetProtocol::sendChannelValue(const StateNode& send, float value) {
  const Property* lo = findField(send, "outMin");
  const Property* hi = findField(send, "outMax");
  const float low = lo ? lo->fval : 0.f, high = hi ? hi->fval : 1.f;
  const float t = high == low ? 0.f : std::clamp((value - low) / (high - low), 0.f, 1.f);
  const int full = isSixteenBit(send) ? 65535 : 255;
  return std::clamp(int(std::lround(double(t) * full)), 0, full);
}

void ArtnetProtocol::renderSend(const StateNode& send, float value) {
  const std::string_view slug = textField(send, "endpoint");
  if (slug.empty()) return;
  const StateNode* endpoints = tree->findNode(endpointsSection);
  const auto slugKey = keys::find(slug);
  const StateNode* endpoint = endpoints && slugKey ? endpoints->child(*slugKey) : nullptr;
  if (!endpoint || !findField(*endpoint, "dir") || intField(*endpoint, "dir") != 1 || !artnetOn(*endpoint)) return;
  const std::uint16_t address = portAddress(*endpoint);
  const bool wide = isSixteenBit(send);
  if (!findField(send, "channel")) return;
  const int c = intField(send, "channel");
  const int last = wide ? c + 1 : c;
  if (c <= 0 || last > dmx::kSlots) return;
  const int n = sendChannelValue(send, value);
  SendFrame& frame = composed_[address];
  frame.universe = address;
  frame.destination.assign(textField(*endpoint, "dest"));
  if (wide) {
    frame.values[std::size_t(c - 1)] = std::uint8_t(n >> 8);
    frame.values[std::size_t(c)] = std::uint8_t(n & 0xFF);
  } else {
    frame.values[std::size_t(c - 1)] = std::uint8_t(n);
  }
  int& top = highest_[address];
  top = std::max(top, last);
}

}  // namespace ovrak::protocols
