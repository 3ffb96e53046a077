// The MIDI protocol on the application thread: keeps the devices in the tree
// in step with the ports the MIDI threads list, tells them which ports to
// open and turns each channel message into map values, learns and finds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/ProtocolHost.h"
#include "ovrak/StateTree.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "../TreeFields.h"

namespace ovrak::protocols {

const std::vector<std::string>& midiMessageTypeNames() {
  static const std::vector<std::string> names{"Note",          "CC", "Pitch Bend", "Program Change", "Channel Pressure",
                                              "Poly Aftertouch", "None"};
  return names;
}

const std::vector<std::string>& midiModeNames() {
  static const std::vector<std::string> names{"Absolute",  "Relative (2's comp)", "Relative (bin offset)",
                                              "Relative (signed bit)", "Toggle", "Momentary", "Velocity"};
  return names;
}

namespace {

bool midiHasNumber(int type) { return type == 0 || type == 1 || type == 5; }

bool midiIsNoteOff(const MidiMessage& m) {
  return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

int midiChannel(const MidiMessage& m) { return (m.status & 15) + 1; }

MidiMessage midiOf(const MidiInputEvent& e) { return {e.status, e.data1, e.data2}; }

bool midiDigitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field's number clamped before rounding, so a wild stored value stays in range.
int midiClampedField(const StateNode& map, std::string_view key, float lo, float hi) {
  const Property* p = findField(map, key);
  return p ? rounded(std::clamp(p->fval, lo, hi)) : rounded(lo);
}

int midiOutChannel(const StateNode& map) { return std::max(1, midiClampedField(map, "channel", 0.f, 16.f)); }

// Absolute and Velocity maps turn a value back into a message; the others
// keep state the controller cannot show.
bool midiModeSendsValue(const StateNode& map) {
  const Property* mode = findField(map, "mode");
  if (!mode) return true;
  const int m = rounded(mode->fval);
  return m == 0 || m == 6;
}

}  // namespace

bool midiMessageType(std::uint8_t status, int& type) {
  switch (status & 0xF0) {
    case 0x80:
    case 0x90: type = 0; return true;
    case 0xB0: type = 1; return true;
    case 0xE0: type = 2; return true;
    case 0xC0: type = 3; return true;
    case 0xD0: type = 4; return true;
    case 0xA0: type = 5; return true;
    default: return false;
  }
}

std::string midiTrafficText(const MidiMessage& m) {
  char buffer[80];
  const int c = midiChannel(m);
  switch (m.status & 0xF0) {
    case 0x80: std::snprintf(buffer, sizeof buffer, "CH %-2d  Note %d off", c, m.data1); break;
    case 0x90: std::snprintf(buffer, sizeof buffer, "CH %-2d  Note %d  v%d", c, m.data1, m.data2); break;
    case 0xA0: std::snprintf(buffer, sizeof buffer, "CH %-2d  Poly AT %d = %d", c, m.data1, m.data2); break;
    case 0xB0: std::snprintf(buffer, sizeof buffer, "CH %-2d  CC %d = %d", c, m.data1, m.data2); break;
    case 0xC0: std::snprintf(buffer, sizeof buffer, "CH %-2d  Program %d", c, m.data1); break;
    case 0xD0: std::snprintf(buffer, sizeof buffer, "CH %-2d  Ch Press %d", c, m.data1); break;
    case 0xE0: std::snprintf(buffer, sizeof buffer, "CH %-2d  Pitch %d", c, (m.data2 << 7) | m.data1); break;
    default:
      std::snprintf(buffer, sizeof buffer, "CH %-2d  %02X %d %d", c, m.status & 0xF0, m.data1, m.data2);
      break;
  }
  return buffer;
}

std::string midiInputLabel(int type, const MidiMessage& m, const std::string& deviceLabel) {
  std::string label;
  switch (type) {
    case 0: label = "Note " + std::to_string(m.data1); break;
    case 1: label = "CC " + std::to_string(m.data1); break;
    case 2: label = "Pitch Bend"; break;
    case 3: label = "Program " + std::to_string(m.data1); break;
    case 4: label = "Ch Pressure"; break;
    case 5: label = "Poly AT " + std::to_string(m.data1); break;
    default: label = "MIDI"; break;
  }
  label += " \u00B7 Ch " + std::to_string(midiChannel(m));
  if (!deviceLabel.empty()) label += " \u00B7 " + deviceLabel;
  return label;
}

std::string midiPortBaseName(const std::string& key) {
  std::string base = key;
  if (const std::size_t hash = base.find('#'); hash != std::string::npos && midiDigitsOnly(std::string_view(base).substr(hash + 1)))
    base.resize(hash);
  std::size_t digits = base.size();
  while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9') --digits;
  if (digits < base.size() && digits >= 2 && base[digits - 1] == '_') base.resize(digits - 1);
  return base;
}

std::string autoOutputPort(const std::string& endpointKey, const std::vector<std::string>& inputKeys,
                           const std::vector<std::string>& outputKeys) {
  const std::string base = midiPortBaseName(endpointKey);
  std::vector<std::string> a, b;
  for (const std::string& k : inputKeys)
    if (midiPortBaseName(k) == base) a.push_back(k);
  for (const std::string& k : outputKeys)
    if (midiPortBaseName(k) == base) b.push_back(k);
  if (!a.empty() && a.size() == b.size()) {
    const auto it = std::find(a.begin(), a.end(), endpointKey);
    if (it != a.end()) return b[std::size_t(it - a.begin())];
  }
  if (std::find(outputKeys.begin(), outputKeys.end(), endpointKey) != outputKeys.end()) return endpointKey;
  if (b.size() == 1) return b[0];
  return endpointKey;
}

float midiValueByMode(const StateNode& map, const MidiMessage& m, float current) {
  const int mode = intField(map, "mode");
  const int type = intField(map, "msgType");
  const MapRange r = readMapRange(map);
  const int kind = m.status & 0xF0;
  const bool pressed = type == 0 ? kind == 0x90 && m.data2 > 0 : m.data2 >= 64 || type == 3;
  switch (mode) {
    case 0:
    case 6: {
      float raw;
      if (type == 0) raw = kind == 0x80 ? 0.f : m.data2 / 127.f;
      else if (type == 2) raw = float((m.data2 << 7) | m.data1) / 16383.f;
      else if (type == 3 || type == 4) raw = m.data1 / 127.f;
      else raw = m.data2 / 127.f;
      float t = r.inMax == r.inMin ? 0.f : (raw - r.inMin) / (r.inMax - r.inMin);
      t = std::clamp(t, 0.f, 1.f);
      if (r.invert) t = 1.f - t;
      return std::clamp(r.outMin + (r.outMax - r.outMin) * t, 0.f, 1.f);
    }
    case 1:
    case 2:
    case 3: {
      const int d7 = m.data2;
      int d = mode == 1 ? (d7 >= 64 ? d7 - 128 : d7) : mode == 2 ? d7 - 64 : ((d7 & 64) ? -(d7 & 63) : (d7 & 63));
      if (r.invert) d = -d;
      const Property* sensitivity = findField(map, "sensitivity");
      const float s = sensitivity ? sensitivity->fval : 0.01f;
      const float v = std::clamp(current + float(d) * s, 0.f, 1.f);
      return std::clamp(v, std::min(r.outMin, r.outMax), std::max(r.outMin, r.outMax));
    }
    case 4: {
      if (!pressed) return current;
      const float mid = (r.outMin + r.outMax) / 2.f;
      if (!r.invert) return current >= mid ? r.outMin : r.outMax;
      return current >= mid ? r.outMax : r.outMin;
    }
    case 5: {
      const bool off = type == 0 ? kind == 0x80 || m.data2 == 0 : !pressed;
      if (pressed) return r.invert ? r.outMin : r.outMax;
      if (off) return r.invert ? r.outMax : r.outMin;
      return current;
    }
    default: return current;
  }
}

bool midiFeedbackBytes(const StateNode& map, float value, MidiMessage& out) {
  if (!midiModeSendsValue(map)) return false;
  const int type = intField(map, "msgType");
  const MapRange r = readMapRange(map);
  if (r.outMax == r.outMin) return false;
  float t = std::clamp((std::clamp(value, 0.f, 1.f) - r.outMin) / (r.outMax - r.outMin), 0.f, 1.f);
  if (r.invert) t = 1.f - t;
  const float u = std::clamp(r.inMin + (r.inMax - r.inMin) * t, 0.f, 1.f);
  const auto channel = std::uint8_t(midiOutChannel(map) - 1);
  const auto number = std::uint8_t(midiClampedField(map, "number", 0.f, 127.f));
  const auto w = std::uint8_t(std::lround(u * 127.f));
  switch (type) {
    case 0: out = {std::uint8_t(0x90 | channel), number, w}; return true;
    case 1: out = {std::uint8_t(0xB0 | channel), number, w}; return true;
    case 2: {
      const long p = std::clamp(std::lround(u * 16383.f), 0L, 16383L);
      out = {std::uint8_t(0xE0 | channel), std::uint8_t(p & 127), std::uint8_t((p >> 7) & 127)};
      return true;
    }
    case 3: out = {std::uint8_t(0xC0 | channel), w, 0}; return true;
    case 4: out = {std::uint8_t(0xD0 | channel), w, 0}; return true;
    case 5: out = {std::uint8_t(0xA0 | channel), number, w}; return true;
    default: return false;
  }
}

bool midiLightBytes(const StateNode& map, const LightEntry& entry, MidiMessage& out) {
  const int type = intField(map, "msgType");
  if (type < 0 || type > 1) return false;
  const int channel = entry.channel >= 1 && entry.channel <= 16 ? entry.channel : midiOutChannel(map);
  const auto number = std::uint8_t(midiClampedField(map, "number", 0.f, 127.f));
  const auto value = std::uint8_t(std::lround(std::clamp(entry.value, 0.f, 127.f)));
  out = {std::uint8_t((type == 0 ? 0x90 : 0xB0) | (channel - 1)), number, value};
  return true;
}

// ---- The protocol ----

MidiProtocol::MidiProtocol(ProtocolHost& host) : MidiProtocol(host, rtMidiApi(), host.midiSync()) {}

MidiProtocol::MidiProtocol(ProtocolHost& host, MidiApi& api, MidiSyncExchange* sync)
    : ProtocolBase(host, midiDescriptor()),
      sync_(sync),
      input_(std::make_unique<MidiInput>(api, sync)),
      output_(std::make_unique<MidiOutput>(api)) {}

MidiProtocol::~MidiProtocol() = default;

void MidiProtocol::describeTree(StateTree& tree) {
  describeCommonTree(tree, midiDescriptor());
  Property& outPorts = tree.ensureProp(Path{Seg(keys::intern("protocols")), Seg(keys::intern("midi")),
                                            Seg(keys::intern("outPorts"))},
                                       PropType::Text);
  outPorts.transient = true;
  outPorts.readout = true;
  outPorts.bindable = false;
}

std::unique_ptr<Protocol> MidiProtocol::create(ProtocolHost& host) { return std::make_unique<MidiProtocol>(host); }

void MidiProtocol::describeMapFields(StateNode& map) {
  Property& type = field(map, "msgType", PropType::Option);
  if (!type.optionNames || type.optionNames->empty()) type.fval = 6.f;
  type.optionNames = std::make_shared<std::vector<std::string>>(midiMessageTypeNames());
  ranged(map, "channel", PropType::Int, 0.f, 16.f);
  ranged(map, "number", PropType::Int, 0.f, 127.f);
}

void MidiProtocol::describeMapExtras(StateNode& map) {
  Property& sensitivity = field(map, "sensitivity", PropType::Float);
  if (sensitivity.fval == 0.f) {
    sensitivity.fval = 0.01f;
    sensitivity.minValue = 0.001f;
    sensitivity.maxValue = 0.1f;
  }
}

void MidiProtocol::describeEndpointFields(StateNode& endpoint, bool) {
  field(endpoint, "outPort", PropType::Text);
  field(endpoint, "feedbackTo", PropType::Text).transient = true;
}

const std::vector<std::string>& MidiProtocol::modeNames() const { return midiModeNames(); }

const std::vector<Seg>& MidiProtocol::mapInputKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("msgType")), Seg(keys::intern("channel")),
                                  Seg(keys::intern("number")), Seg(keys::intern("sensitivity"))};
  return k;
}

const std::vector<Seg>& MidiProtocol::endpointKeys() const {
  static const std::vector<Seg> k{Seg(keys::intern("outPort"))};
  return k;
}

int MidiProtocol::defaultMode(int targetClass) const { return targetClass == 1 ? 4 : targetClass == 2 ? 5 : 0; }

bool MidiProtocol::sameInput(const StateNode& a, const StateNode& b) const {
  // Pitch bend, program change and channel pressure carry no number.
  auto number = [](const StateNode& m) { return midiHasNumber(intField(m, "msgType")) ? intField(m, "number") : -1; };
  return intField(a, "endpoint") == intField(b, "endpoint") && intField(a, "msgType") == intField(b, "msgType") &&
         intField(a, "channel") == intField(b, "channel") && number(a) == number(b);
}

bool MidiProtocol::hasInput(const StateNode& map) const {
  return !(findField(map, "msgType") && intField(map, "msgType") == 6);
}

bool MidiProtocol::midiMapMatches(const StateNode& map, const MidiMessage& m, int deviceOrdinal) {
  int type = 0;
  if (!midiMessageType(m.status, type) || intField(map, "msgType") != type) return false;
  const int endpoint = intField(map, "endpoint");
  if (endpoint != 0 && endpoint != deviceOrdinal) return false;
  const int channel = intField(map, "channel");
  if (channel != 0 && channel != midiChannel(m)) return false;
  return !midiHasNumber(type) || intField(map, "number") == m.data1;
}

void MidiProtocol::tick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  handleInput();
}

void MidiProtocol::feedbackTick(ProtocolCtx& ctx) {
  set = ctx.set;
  now = host->now();
  sendFeedback();
}

void MidiProtocol::sendFeedback() {
  const StateNode* maps = tree->findNode(mapsPath);
  if (!maps) return;
  const bool resendAll = takeSelectionChange();
  for (const TextTargetMap& e : textTargetMaps(*maps)) {
    const StateNode* listed = listedMap(*maps, e);
    if (!listed) continue;
    const StateNode& map = *listed;
    if ((e.light && sendLights(e, map, resendAll)) || !midiModeSendsValue(map)) continue;
    const Property* prop = e.target ? tree->findProp(*e.target) : nullptr;
    if (!prop || prop->type == PropType::Trigger) continue;
    endpointForOrdinalInto(intField(map, "endpoint"), device_);
    if (device_.empty()) continue;
    const auto route = routes.find(device_);
    const std::string& port = route == routes.end() ? device_ : route->second;

    const float v = std::clamp(prop->fval, 0.f, 1.f);
    FeedbackMemo* memo = feedbackDue(e.id, map, *e.target, v, resendAll);
    MidiMessage m;
    if (!memo || !midiFeedbackBytes(map, v, m)) continue;
    output_->send(MidiSend{port, m.status, m.data1, m.data2});
    feedbackSent(*memo, v);
  }
}

bool MidiProtocol::sendLights(const TextTargetMap& entry, const StateNode& map, bool resendAll) {
  const std::string& mapId = entry.id;
  const Property* state = mapPadState(entry);
  if (!state) return false;
  endpointForOrdinalInto(intField(map, "endpoint"), device_);
  const auto route = device_.empty() ? routes.end() : routes.find(device_);
  const int type = intField(map, "msgType");
  // Lights go only to an output port that is listed, so never to a guess.
  if (route == routes.end() || knownOutputs_.empty() ||
      std::find(knownOutputs_.begin(), knownOutputs_.end(), route->second) == knownOutputs_.end() ||
      (type != 0 && type != 1)) {
    forgetLight(lights, mapId);
    return true;
  }
  const std::string& port = route->second;
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "%d/%d/%d", type, intField(map, "channel"), intField(map, "number"));
  route_.clear();
  route_.append(store.activeSlug).append("\n").append(port).append("\n").append(numbers);
  route_.append("\n").append(textField(map, "target"));
  const LightDecision d =
      decideLight(lights, mapId, route_, textField(map, "lights"), rounded(state->fval), resendAll, now);
  MidiMessage m;
  if (d.send && midiLightBytes(map, d.entry, m)) output_->send(MidiSend{port, m.status, m.data1, m.data2});
  return true;
}

void MidiProtocol::handleInput() {
  takePortLists();
  postWantedPorts();
  input_->events.drainInto(drained_);
  for (const MidiInputEvent& e : drained_) handleMessage(e);
  publishSyncReadouts();
}

void MidiProtocol::publishSyncReadouts() {
  if (!sync_) return;
  const double t = host->now();
  bool locked = false;
  double bpm = 0.0, jitterMs = 0.0;
  int rate = 0;
  {
    std::lock_guard lock(sync_->latest.mutex);
    if (sync_->latest.clockSeen) {
      const MidiClockReading& c = sync_->latest.clock;
      locked = c.bpm > 0.0 && t - c.time < kSyncLockSeconds;
      bpm = c.bpm;
      jitterMs = c.jitterMs;
    }
    if (sync_->latest.timecodeSeen && t - sync_->latest.timecode.time < kTimecodeSeenSeconds)
      rate = sync_->latest.timecode.rate + 1;
  }
  // Found without interning; once a readout's keys exist they stay.
  static constexpr const char* kTexts[4] = {"tempo/midiLocked", "tempo/midiBpm", "tempo/midiJitterMs",
                                            "clocks/timecode/rateSeen"};
  const float values[4] = {locked ? 1.f : 0.f, locked ? float(bpm) : 0.f, locked ? float(jitterMs) : 0.f,
                           float(rate)};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!readoutPaths_[i]) readoutPaths_[i] = paths::find(kTexts[i]);
    if (readoutPaths_[i] && tree->findProp(*readoutPaths_[i])) tree->setFloat(*readoutPaths_[i], values[i]);
  }
}

void MidiProtocol::takePortLists() {
  if (auto list = output_->portList.take()) {
    knownOutputs_.clear();
    std::string text;
    for (const auto& [key, name] : *list) {
      knownOutputs_.push_back(key);
      text += key + "\t" + name + "\n";
    }
    const Path outPorts = sectionPath("outPorts");
    if (const Property* p = tree->findProp(outPorts); p && p->sval != text) tree->setText(outPorts, text);
  }
  if (auto list = input_->portList.take()) {
    knownInputs_.clear();
    for (const auto& [key, name] : *list) knownInputs_.push_back(key);
    const Path endpointsPath = endpointsSection;
    NodeEditScope scope(*tree, endpointsPath);
    scope.changed = true;
    StateNode& endpoints = scope.node();
    for (const auto& [key, name] : *list) {
      StateNode& endpoint = endpoints.ensureChild(keys::intern(key));
      declareEndpointFields(endpoint, !findField(endpoint, "name"));
      field(endpoint, "name", PropType::Text).sval = name;
    }
    for (auto& [key, endpoint] : endpoints.children) {
      const bool present =
          std::find(knownInputs_.begin(), knownInputs_.end(), keys::nameOf(key)) != knownInputs_.end();
      field(endpoint, "present", PropType::Bool).fval = present ? 1.f : 0.f;
    }
  }
}

void MidiProtocol::postWantedPorts() {
  wantInputs_.clear();
  wantOutputs_.clear();
  routes.clear();
  const bool enabled = isEnabled();
  if (enabled) {
    if (StateNode* endpoints = tree->findNode(endpointsSection)) {
      for (auto& [key, endpoint] : endpoints->children) {
        const Property* on = findField(endpoint, "enabled");
        if (!on || on->fval < 0.5f) continue;
        const std::string slug(keys::nameOf(key));
        wantInputs_.push_back(slug);
        const std::string_view outPort = textField(endpoint, "outPort");
        const std::string port =
            outPort.empty() ? autoOutputPort(slug, knownInputs_, knownOutputs_) : std::string(outPort);
        wantOutputs_.push_back(port);
        if (const Property* to = findField(endpoint, "feedbackTo"); to && to->sval != port) {
          Path p = endpointsSection;
          p.push_back(Seg(key));
          p.push_back(Seg(keys::intern("feedbackTo")));
          tree->setText(p, port);
        }
        routes[slug] = port;
      }
    }
  }
  // Read in place every step; copied only when they moved.
  std::string_view ports[2];
  if (enabled && sync_) {
    static constexpr const char* kPortTexts[2] = {"tempo/midiPort", "clocks/timecode/mtcPort"};
    for (std::size_t i = 0; i < 2; ++i) {
      if (!syncPortPaths_[i]) syncPortPaths_[i] = paths::find(kPortTexts[i]);
      if (const Property* prop = syncPortPaths_[i] ? tree->findProp(*syncPortPaths_[i]) : nullptr) ports[i] = prop->sval;
    }
  }
  const std::string_view clockPort = ports[0], timecodePort = ports[1];
  std::string_view syncInputs[2];
  std::size_t syncCount = 0;
  if (!clockPort.empty()) syncInputs[syncCount++] = clockPort;
  if (!timecodePort.empty() && timecodePort != clockPort) syncInputs[syncCount++] = timecodePort;
  const bool syncMoved = !std::equal(syncInputs, syncInputs + syncCount, postedSyncInputs_.begin(),
                                     postedSyncInputs_.end());
  if (!postedOnce_ || wantInputs_ != postedInputs_ || syncMoved || clockPort != postedClockPort_ ||
      timecodePort != postedTimecodePort_) {
    postedSyncInputs_.assign(syncInputs, syncInputs + syncCount);
    postedClockPort_ = clockPort;
    postedTimecodePort_ = timecodePort;
    input_->config.post(MidiInputConfig{wantInputs_, postedSyncInputs_, postedClockPort_, postedTimecodePort_});
    postedInputs_ = wantInputs_;
  }
  if (!postedOnce_ || wantOutputs_ != postedOutputs_) {
    output_->config.post(wantOutputs_);
    postedOutputs_ = wantOutputs_;
  }
  postedOnce_ = true;
}

void MidiProtocol::handleMessage(const MidiInputEvent& e) {
  const MidiMessage m = midiOf(e);
  recordTraffic(e.port, e.time, midiTrafficText(m));
  const int ordinal = endpointOrdinal(e.port, false);
  StateNode* maps = tree->findNode(mapsPath);
  int type = 0;
  const bool channelMessage = midiMessageType(m.status, type);

  if (!relearnMap_.empty()) {
    const bool blocked = set && (set->findArmed || set->learnTargetFor(*this) || set->learnMapFor(*this));
    const auto key = keys::find(relearnMap_);
    const StateNode* map = maps && key ? maps->child(*key) : nullptr;
    if (blocked || !map || e.time > relearnDeadline_) {
      relearnMap_.clear();
    } else if (e.port == relearnPort_ && channelMessage && !midiIsNoteOff(m) && !midiMapMatches(*map, m, ordinal)) {
      const std::string id = relearnMap_;
      relearnMap(id, [&](const std::string& mapId) { writeInputIntoMap(mapId, e); });
      relearnDeadline_ = e.time + kRelearnSeconds;
      maps = tree->findNode(mapsPath);
    }
  }

  if (channelMessage && !midiIsNoteOff(m) && inputWanted()) {
    const bool consumed = offerInput(
        [&]() -> std::string {
          if (StateNode* all = tree->findNode(mapsPath)) {
            for (const auto& [key, map] : all->children)
              if (midiMapMatches(map, m, ordinal)) return std::string(keys::nameOf(key));
          }
          return {};
        },
        [&](const std::vector<Seg>& target) {
          const StateNode* endpoint = nullptr;
          if (const StateNode* endpoints = tree->findNode(endpointsSection))
            if (const auto key = keys::find(e.port)) endpoint = endpoints->child(*key);
          const std::string_view name = endpoint ? textField(*endpoint, "name") : std::string_view();
          const std::string device = name.empty() ? e.port : std::string(name);
          const std::string id = learnInto(target, midiInputLabel(type, m, device),
                                           [&](const std::string& mapId) { writeInputIntoMap(mapId, e); });
          const auto key = keys::find(id);
          StateNode* all = tree->findNode(mapsPath);
          if (StateNode* map = all && key ? all->child(*key) : nullptr;
              map && midiMapMatches(*map, m, endpointOrdinal(e.port, false))) {
            noteInput(id, applyMapValue(*map, id, [&](float current) { return midiValueByMode(*map, m, current); }));
          }
          openRelearnWindow(id, e.port, e.time);
          return id;
        },
        [&](const std::string& mapId) {
          relearnMap(mapId, [&](const std::string& id) { writeInputIntoMap(id, e); });
          openRelearnWindow(mapId, e.port, e.time);
        });
    if (consumed) return;
  }
  maps = tree->findNode(mapsPath);
  if (maps && channelMessage) applyMatching(*maps, m, ordinal);
}

void MidiProtocol::applyMatching(StateNode& maps, const MidiMessage& m, int ordinal) {
  for (std::size_t i = 0; i < maps.children.size(); ++i) {
    // Named, not a structured binding: the lambdas below capture them.
    auto& entry = maps.children[i];
    const auto key = entry.first;
    StateNode& map = entry.second;
    if (!midiMapMatches(map, m, ordinal)) continue;
    const std::string id(keys::nameOf(key));
    const float value = applyMapValue(map, id, [&](float current) { return midiValueByMode(map, m, current); });
    noteInput(id, value);
  }
}

void MidiProtocol::writeInputIntoMap(const std::string& mapId, const MidiInputEvent& e) {
  int type = 0;
  if (!midiMessageType(e.status, type)) return;
  const int ordinal = endpointOrdinal(e.port, true);
  const Path map = under(mapsPath, mapId);
  tree->setFloat(under(map, "endpoint"), float(ordinal));
  tree->setFloat(under(map, "msgType"), float(type));
  tree->setFloat(under(map, "channel"), float((e.status & 15) + 1));
  if (midiHasNumber(type)) tree->setFloat(under(map, "number"), float(e.data1));
}

void MidiProtocol::openRelearnWindow(const std::string& mapId, const std::string& port, double time) {
  relearnMap_ = mapId;
  relearnPort_ = port;
  relearnDeadline_ = time + kRelearnSeconds;
}

}  // namespace ovrak::protocols
