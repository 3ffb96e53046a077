// The LED sink as a client of the DMX hub.
#include <algorithm>

#include "ovrak/led/LedHub.h"
#include "ovrak/led/LedSink.h"

namespace ovrak {

LedHub& LedHub::instance() {
  static LedHub hub;
  return hub;
}

}  // namespace ovrak

namespace led_ent {

SendParams sendParamsOf(const zorp::led::Profile& p, std::int32_t n) {
  SendParams s;
  s.minIntervalSec = std::max(p.minIntervalSec, 0.0);
  s.keepaliveSec = p.everyUniverseEveryFrame ? s.minIntervalSec : p.keepaliveSec;
  s.fullFrames = p.fullFrames;
  s.evenLength = p.evenLength;
  s.sequence = p.sequence;
  s.maxUniversesPerBurst = p.maxUniversesPerBurst;
  s.burstGapSec = p.burstGapSec;
  s.maxRateHz = p.maxRateHz;
  if (p.maxUniverseFps > 0 && n > 0) {
    const double cap = p.maxUniverseFps / n;
    s.maxRateHz = (p.maxRateHz > 0 && p.maxRateHz <= cap) ? p.maxRateHz : cap;
  }
  s.blankOnStop = p.blankOnStop;
  s.sync = p.sync != "off";
  return s;
}

void DmxIoSink::sendUniverse(const SinkFrame& frame) {
  ovrak::dmx::UniverseFrame f;
  f.protocol = frame.protocol;
  f.universe = frame.universe;
  f.destination = frame.destination;
  f.interface = frame.interface;
  f.mask.words = frame.used;
  f.values = frame.data;
  f.priority = frame.priority;
  client_->sendUniverse(std::move(f));
}

void DmxIoSink::blankUniverse(std::uint8_t protocol, std::uint16_t universe) { client_->blankUniverse(protocol, universe); }

void DmxIoSink::declareEndpoint(const Endpoint& endpoint, std::uint8_t protocol, const SendParams& p) {
  ovrak::dmx::SendTiming t;
  t.minInterval = p.minIntervalSec;
  t.keepAlive = p.keepaliveSec;
  t.fullUniverse = p.fullFrames;
  t.evenLength = p.evenLength;
  t.sequence = p.sequence;
  t.burstLimit = p.maxUniversesPerBurst;
  t.burstWindow = p.burstGapSec;
  t.maxRate = p.maxRateHz;
  t.blankOnStop = p.blankOnStop;
  t.sync = p.sync;
  client_->setSendTiming(endpoint.destination, endpoint.interface, protocol, t);
}

void DmxIoSink::setPolling(bool enabled, double intervalSec) { client_->setPolling({enabled, intervalSec}); }

void DmxIoSink::setMerge(const MergeSetting& s) {
  ovrak::dmx::MergeSettings m;
  m.protocol = s.protocol;
  m.universe = s.universe;
  m.defaultMode = s.mode;
  for (const MergeRange& r : s.ranges) m.ranges.push_back({r.first, r.last, r.mode});
  m.timeout = s.timeoutSec;
  client_->setMerge(std::move(m));
}

void DmxIoSink::setInputs(const ListenSet& in) {
  ovrak::dmx::InputSubscription sub;
  if (in.active) {
    sub.artnet = !in.artnetUniverses.empty();
    sub.artnetUniverses = in.artnetUniverses;
    sub.sacnUniverses = in.sacnUniverses;
  }
  client_->setInputs(std::move(sub));
}

std::unique_ptr<LedSink> makeDmxIoSink(const std::string& name, const ovrak::dmx::DmxIoConfig& config) {
  auto hub = ovrak::dmx::DmxIo::acquire(config);
  auto client = hub->addClient(name);
  return std::make_unique<DmxIoSink>(std::move(hub), std::move(client));
}

}  // namespace led_ent
