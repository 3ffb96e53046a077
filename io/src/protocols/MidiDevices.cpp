// The MIDI input and output bodies on their I/O threads. Ports open while
// they are wanted and listed, and close at the rescan that no longer lists
// them; a rescan asks the system for every name, so it runs once a second.
#include "ovrak/protocols/MidiDevices.h"

#include <algorithm>
#include <iostream>

#include "ovrak/Clock.h"

namespace ovrak::protocols {
namespace {

bool midiWanted(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const MidiPortInfo* midiListed(const std::vector<MidiPortInfo>& ports, const std::string& key) {
  for (const MidiPortInfo& p : ports)
    if (p.key == key) return &p;
  return nullptr;
}

// Rescans when due; posts the (key, name) list only when it changed.
void midiRescan(MidiConnection* enumerator, double now, bool& scanned, double& lastScan,
                std::vector<MidiPortInfo>& ports, MidiPortList& published, io::Mailbox<MidiPortList>& out) {
  if (scanned && now - lastScan < MidiInput::kRescanSeconds) return;
  scanned = true;
  lastScan = now;
  ports = enumerator ? enumerateMidiPorts(*enumerator) : std::vector<MidiPortInfo>{};
  MidiPortList list;
  list.reserve(ports.size());
  for (const MidiPortInfo& p : ports) list.emplace_back(p.key, p.name);
  if (list == published) return;
  published = list;
  out.post(std::move(list));
}

template <class Map>
void midiCloseUnwanted(Map& open, const std::vector<std::string>& wanted, const std::vector<MidiPortInfo>& ports) {
  for (auto it = open.begin(); it != open.end();) {
    if (!midiWanted(wanted, it->first) || !midiListed(ports, it->first)) it = open.erase(it);
    else ++it;
  }
}

}  // namespace

std::string midiPortKey(std::string_view name) {
  if (name.empty()) return "port";
  std::string key(name);
  for (char& c : key) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) c = '_';
  }
  return key;
}

std::vector<MidiPortInfo> enumerateMidiPorts(MidiConnection& connection) {
  std::vector<MidiPortInfo> ports;
  const int count = connection.portCount();
  std::unordered_map<std::string, int> seen;
  for (int i = 0; i < count; ++i) {
    std::string name = connection.portName(i).value_or("port " + std::to_string(i));
    std::string key = midiPortKey(name);
    const int n = ++seen[key];
    if (n > 1) key += "#" + std::to_string(n);
    ports.push_back({std::move(key), std::move(name), i});
  }
  return ports;
}

// ---- Input ----

MidiInput::MidiInput(MidiApi& api, MidiSyncExchange* sync) : api_(&api), sync_(sync) { thread_.start(*this); }

MidiInput::~MidiInput() { thread_.stop(); }

bool MidiInput::open() {
  std::string error;
  enumerator_ = api_->makeInput("RtMidi Input Client", 100, error);
  if (!enumerator_) {
    std::cerr << ("MidiInput: RtMidi unavailable, MIDI disabled: " + error + "\n") << std::flush;
    return false;
  }
  return true;
}

void MidiInput::close() {
  syncPorts_.clear();
  controlPorts_.clear();
  enumerator_.reset();
}

void MidiInput::tick(double now) {
  if (auto next = config.take()) current_ = std::move(*next);
  midiRescan(enumerator_.get(), now, scanned_, lastScan_, ports_, published_, portList);

  midiCloseUnwanted(controlPorts_, current_.inputs, ports_);
  for (const std::string& key : current_.inputs) {
    if (controlPorts_.count(key)) continue;
    const MidiPortInfo* port = midiListed(ports_, key);
    if (!port) continue;
    std::string error;
    auto connection = api_->makeInput("RtMidi Input Client", 100, error);
    if (connection) error = connection->openPort(port->index, "Ovrak");
    if (!connection || !error.empty()) {
      std::cerr << "MidiInput: failed to open '" << key << "': " << error << std::endl;
      continue;
    }
    connection->ignoreTypes(true, true, true);
    controlPorts_.emplace(key, std::move(connection));
  }

  midiCloseUnwanted(syncPorts_, current_.syncInputs, ports_);
  for (const std::string& key : current_.syncInputs) {
    if (syncPorts_.count(key)) continue;
    const MidiPortInfo* port = midiListed(ports_, key);
    if (!port) continue;
    std::string error;
    auto connection = api_->makeInput("RtMidi Input Client", 1024, error);
    if (connection) error = connection->openPort(port->index, "Ovrak Clock");
    if (!connection || !error.empty()) {
      std::cerr << "MidiInput: failed to open clock port '" << key << "': " << error << std::endl;
      continue;
    }
    connection->ignoreTypes(false, false, true);
    syncPorts_[key].connection = std::move(connection);
  }

  for (auto& [key, connection] : controlPorts_) {
    while (true) {
      connection->getMessage(message_);
      if (message_.empty()) break;
      MidiInputEvent e;
      e.port = key;
      e.time = now;
      e.status = message_[0];
      e.data1 = message_.size() > 1 ? message_[1] : 0;
      e.data2 = message_.size() > 2 ? message_[2] : 0;
      events.push(std::move(e));
    }
  }
  for (auto& [key, port] : syncPorts_) pumpSync(key, port);
}

namespace {
// How far behind the read a chained stamp may fall before the chain is moved
// up: a library whose stamps run slow must not leave the clock in the past.
constexpr double kMidiChainLag = 0.1;
}  // namespace

void MidiInput::pumpSync(const std::string& key, SyncPort& port) {
  syncBytes_.clear();
  spans_.clear();
  while (true) {
    const double delta = port.connection->getMessage(message_);
    if (message_.empty()) break;
    spans_.push_back({syncBytes_.size(), message_.size(), std::clamp(delta, 0.0, 1.0)});
    syncBytes_.insert(syncBytes_.end(), message_.begin(), message_.end());
  }
  if (spans_.empty()) return;
  // Each message carries the library's time since the one before, taken
  // where the system delivered it. Summed, they keep the sender's spacing
  // however late this thread reads them. The sum is placed on our clock by
  // the smallest lateness seen so far (nothing is read before it arrived),
  // and never trails the read by more than kMidiChainLag.
  const double now = secondsSinceStart();
  times_.resize(spans_.size());
  std::size_t fresh = 0;  // where the current chain began in this batch
  bool restarted = false;
  for (std::size_t k = 0; k < spans_.size(); ++k) {
    const double delta = spans_[k].delta;
    if (!port.chained || delta >= 1.0) {  // the first message, or after a long pause
      port.chain = 0.0;
      port.chained = true;
      restarted = true;
      fresh = k;
    } else {
      port.chain += delta;
    }
    times_[k] = port.chain;
  }
  const double latest = now - port.chain;
  port.offset = std::clamp(restarted ? latest : port.offset, latest - kMidiChainLag, latest);
  for (std::size_t k = fresh; k < spans_.size(); ++k) times_[k] += port.offset;
  for (std::size_t k = fresh; k > 0; --k) times_[k - 1] = times_[k] - spans_[k].delta;
  for (std::size_t k = 0; k < spans_.size(); ++k) {
    const double time = std::max(times_[k], port.lastTime);
    port.lastTime = time;
    for (std::size_t b = 0; b < spans_[k].length; ++b) {
      const std::uint8_t byte = syncBytes_[spans_[k].offset + b];
      port.reader.clock.feed(byte, time);
      port.reader.timecode.feed(byte, time);
    }
    if (auto reading = port.reader.clock.take(); reading && sync_ && key == current_.clockPort) {
      sync_->clock.post(*reading);
      std::lock_guard lock(sync_->latest.mutex);
      sync_->latest.clock = *reading;
      sync_->latest.clockSeen = true;
    }
    if (auto reading = port.reader.timecode.take(); reading && sync_ && key == current_.timecodePort) {
      sync_->timecode.post(*reading);
      std::lock_guard lock(sync_->latest.mutex);
      sync_->latest.timecode = *reading;
      sync_->latest.timecodeSeen = true;
    }
  }
}

// ---- Output ----

MidiOutput::MidiOutput(MidiApi& api) : api_(&api) { thread_.start(*this); }

MidiOutput::~MidiOutput() { thread_.stop(); }

bool MidiOutput::open() {
  std::string error;
  enumerator_ = api_->makeOutput("RtMidi Output Client", error);
  if (!enumerator_) {
    std::cerr << ("MidiOutput: RtMidi unavailable, MIDI feedback disabled: " + error + "\n") << std::flush;
    return false;
  }
  return true;
}

void MidiOutput::close() {
  outputPorts_.clear();
  enumerator_.reset();
}

void MidiOutput::tick(double now) {
  if (auto next = config.take()) wanted_ = std::move(*next);
  midiRescan(enumerator_.get(), now, scanned_, lastScan_, ports_, published_, portList);
  midiCloseUnwanted(outputPorts_, wanted_, ports_);
  for (const std::string& key : wanted_) {
    if (outputPorts_.count(key)) continue;
    const MidiPortInfo* port = midiListed(ports_, key);
    if (!port) continue;
    std::string error;
    auto connection = api_->makeOutput("RtMidi Output Client", error);
    if (connection) error = connection->openPort(port->index, "Ovrak");
    if (!connection || !error.empty()) {
      std::cerr << "MidiOutput: failed to open '" << key << "': " << error << std::endl;
      continue;
    }
    outputPorts_.emplace(key, std::move(connection));
  }
  sends.drainInto(drained_);
  for (const MidiSend& s : drained_) {
    const auto it = outputPorts_.find(s.port);
    if (it == outputPorts_.end()) continue;
    const std::uint8_t kind = s.status & 0xF0;
    bytes_[0] = s.status;
    bytes_[1] = s.data1;
    bytes_[2] = s.data2;
    it->second->sendMessage(bytes_, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
  }
}

}  // namespace ovrak::protocols

namespace ovrak::protocols {

bool MidiSyncExchange::takeBeatClock(BeatClockSample& out) {
  const std::optional<MidiClockReading> reading = clock.take();
  if (!reading) return false;
  out = BeatClockSample{reading->beats, reading->running, reading->bpm, reading->time};
  return true;
}

}  // namespace ovrak::protocols
