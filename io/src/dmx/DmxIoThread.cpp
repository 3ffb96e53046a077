#include "ovrak/dmx/DmxIoThread.h"

#include <pthread.h>

#include <algorithm>

namespace ovrak::dmx {

namespace {

std::string dmxSourceName(const std::string& name) { return name.empty() ? "Ovrak" : "Ovrak " + name; }

bool dmxHas(const std::vector<std::uint16_t>& list, std::uint16_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

DmxIoThread::DmxIoThread(DmxIo& hub, SenderPool::Lister lister)
    : hub_(hub),
      artnet_(hub.artnetPort(), hub.name()),
      sacn_(hub.sacnPort(), dmxSourceName(hub.name())),
      ddp_(hub.ddpPort()),
      pool_(lister ? SenderPool(std::move(lister)) : SenderPool()) {}

bool DmxIoThread::open() {
  pthread_setname_np(pthread_self(), "ovrak-dmx");
  return true;
}

void DmxIoThread::tick(double now) {
  lastTick_ = now_;
  replayed_ = now_;
  now_ = now;
  if (hub_.generation_.load(std::memory_order_acquire) != seenGeneration_) takeUpClients();
  for (Record& r : records_) drain(r);
  if (subscriptionsDirty_) applySubscriptions();
  publish(now);

  desks_.clear();
  artnet_.receive(now, inputs_, artnetDesk_ ? &desks_ : nullptr);
  sacn_.receive(now, inputs_, sacnDesk_ ? &desks_ : nullptr);
  for (const DeskFrame& d : desks_) table_.deskInput(d.protocol, d.universe, d.values.data(), d.length, now);
  deliverInput();

  if (expiry_.due(now)) {
    expiry_.started = true;
    expiry_.last = now;
    NodeSnapshot snapshot;
    if (artnet_.expire(now, snapshot)) {
      lastNodes_ = snapshot;
      for (Record& r : records_) r.state->status.post(snapshot);
    }
  }
  if (pollTimer_ && pollTimer_->due(now)) {
    pollTimer_->started = true;
    pollTimer_->last = now;
    artnet_.sendArtPoll();
  }
  for (const ArtAddressRequest& request : artAddress_) artnet_.sendArtAddress(request);
  artAddress_.clear();

  pool_.tick(now);
  scheduler_.plan(now, sends_);
  sendRecords();
}

void DmxIoThread::publish(double now) {
  const std::vector<ChannelConflict>& conflicts = table_.update(now);
  if (conflicts != lastConflicts_) {
    lastConflicts_ = conflicts;
    hub_.conflicts_.store(lastConflicts_.size(), std::memory_order_relaxed);
  }
  scheduler_.refresh(table_);

  const bool anyArtnet = table_.mergedCount(kArtnet) > 0;
  const bool anySacn = table_.mergedCount(kSacn) > 0;
  const bool anyDdp = table_.mergedCount(kDdp) > 0;
  const bool holds = scheduler_.holdsOutputs();
  bool clientArtnet = false, clientSacn = false;
  for (const Record& r : records_) {
    clientArtnet = clientArtnet || r.artnet;
    clientSacn = clientSacn || !r.sacnUniverses.empty();
  }
  const bool wantArtnet = artnetDesk_ || clientArtnet || polling_ || anyArtnet || !artAddress_.empty() ||
                          (holds && artnet_.isOpen());
  const bool sacnNeeded = anySacn || sacnDesk_ || clientSacn;
  if (sacnNeeded && !cidLoaded_) {
    sacn_.setCid(loadComponentId(hub_));
    cidLoaded_ = true;
  }
  const bool wantSacn = sacnNeeded || (holds && sacn_.isOpen());
  const bool wantDdp = anyDdp || (holds && ddp_.isOpen());
  artnet_.setOpen(wantArtnet);
  sacn_.setOpen(wantSacn);
  ddp_.setOpen(wantDdp);
  hub_.artnetOpen_.store(artnet_.isOpen(), std::memory_order_relaxed);
  hub_.sacnOpen_.store(sacn_.isOpen(), std::memory_order_relaxed);
  hub_.ddpOpen_.store(ddp_.isOpen(), std::memory_order_relaxed);
}

void DmxIoThread::sendRecords() {
  bool staged = false;
  for (const SendRecord& r : sends_) {
    if (r.protocol == kArtnet) {
      artnet_.send(r, pool_, batch_);
    } else if (r.protocol == kSacn) {
      sacn_.send(r, pool_, batch_);
    } else {
      ddp_.stage(r);
      staged = true;
    }
  }
  if (staged) ddp_.flush(pool_, batch_);
  batch_.flush();
  if (pool_.takeChanged()) {
    lastSenders_ = pool_.statusList();
    for (Record& r : records_) r.state->senders.post(*lastSenders_);
  }
  hub_.sent_[0].store(artnet_.sentCount(), std::memory_order_relaxed);
  hub_.sent_[1].store(sacn_.sentCount(), std::memory_order_relaxed);
  hub_.sent_[2].store(ddp_.sentCount(), std::memory_order_relaxed);
}

void DmxIoThread::takeUpClients() {
  seenGeneration_ = hub_.generation_.load(std::memory_order_acquire);
  {
    std::lock_guard lock(hub_.clientsMutex_);
    listCopy_ = hub_.clients_;
  }
  for (const Record& r : records_)
    if (std::find(listCopy_.begin(), listCopy_.end(), r.state) == listCopy_.end()) table_.removeClient(r.state->id);
  std::vector<Record> next;
  next.reserve(listCopy_.size());
  for (auto& state : listCopy_) {
    auto old = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.state == state; });
    if (old != records_.end()) {
      next.push_back(std::move(*old));
      continue;
    }
    Record& fresh = next.emplace_back();
    fresh.state = state;
    if (lastNodes_) state->status.post(*lastNodes_);
    if (lastSenders_) state->senders.post(*lastSenders_);
  }
  records_ = std::move(next);
  listCopy_.clear();
  subscriptionsDirty_ = true;
}

void DmxIoThread::drain(Record& r) {
  ClientState& s = *r.state;
  if (auto sub = s.inputs.take()) {
    r.artnet = sub->artnet;
    r.artnetUniverses = std::move(sub->artnetUniverses);
    r.sacnUniverses = std::move(sub->sacnUniverses);
    r.everyFrame = sub->everyFrame;
    subscriptionsDirty_ = true;
  }
  if (auto poll = s.polling.take()) {
    r.poll = *poll;
    subscriptionsDirty_ = true;
  }
  s.output.drainInto(frames_);
  applyFrames(s.id);
  s.timing.drainInto(timings_);
  for (const TimingRequest& t : timings_) scheduler_.setTiming(t.destination, t.interface, t.protocol, t.timing);
  s.artAddress.drainInto(addressTaken_);
  for (ArtAddressRequest& a : addressTaken_) artAddress_.push_back(std::move(a));
  s.merge.drainInto(merges_);
  for (const MergeCommand& m : merges_) {
    if (m.clear)
      table_.clearMerge(s.id, m.settings.protocol, m.settings.universe);
    else
      table_.setMerge(s.id, m.settings);
    subscriptionsDirty_ = true;
  }
}

bool DmxIoThread::markIntake(const UniverseFrame& f) {
  const std::size_t key = std::size_t{std::min<std::uint8_t>(f.protocol, kDdp)} << 16 | f.universe;
  std::uint64_t& word = intake_[key >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (key & 63);
  if (word & bit) return false;
  word |= bit;
  intakeKeys_.push_back(key);
  return true;
}

void DmxIoThread::clearIntake() {
  for (std::size_t key : intakeKeys_) intake_[key >> 6] = 0;
  intakeKeys_.clear();
}

void DmxIoThread::applyFrames(std::uint32_t client) {
  std::size_t segments = 1;
  for (const UniverseFrame& f : frames_)
    if (!markIntake(f)) {
      ++segments;
      clearIntake();
      markIntake(f);
    }
  clearIntake();
  if (segments == 1) {
    for (const UniverseFrame& f : frames_) table_.applyFrame(client, f);
    return;
  }
  // The thread came late and the client handed over several frames of one
  // universe meanwhile. Applied at once, each would replace the one before
  // unsent; instead the gap is replayed as if the thread had ticked through it:
  // the frames in turn at evenly spaced times, with the usual millisecond ticks
  // between them, so the pacing lets go every frame the rate allows.
  const double gap = now_ - lastTick_;
  const double step = std::max(0.001, gap / 1000);  // a long stall replays in at most ~1000 ticks
  const auto arrival = [&](std::size_t segment) {
    return lastTick_ + gap * static_cast<double>(segment + 1) / static_cast<double>(segments);
  };
  std::size_t segment = 0;
  for (const UniverseFrame& f : frames_) {
    if (!markIntake(f)) {
      // The segment so far arrives; the thread ticks until the next one does.
      const double at = std::max(replayed_, arrival(segment));
      const double until = arrival(segment + 1);
      publish(at);
      for (double t = at;; t += step) {
        scheduler_.plan(t, sends_);
        sendRecords();
        replayed_ = t;
        if (t + step >= until) break;
      }
      ++segment;
      clearIntake();
      markIntake(f);
    }
    table_.applyFrame(client, f);
  }
  clearIntake();
}

void DmxIoThread::applySubscriptions() {
  subscriptionsDirty_ = false;
  bool artnetWanted = false;
  std::vector<std::uint16_t> artnetList, artnetEvery, sacnList, sacnEvery;
  bool pollOn = false;
  double pollInterval = 3.0;
  for (const Record& r : records_) {
    if (r.artnet) {
      artnetWanted = true;
      artnetList.insert(artnetList.end(), r.artnetUniverses.begin(), r.artnetUniverses.end());
      if (r.everyFrame) artnetEvery.insert(artnetEvery.end(), r.artnetUniverses.begin(), r.artnetUniverses.end());
    }
    sacnList.insert(sacnList.end(), r.sacnUniverses.begin(), r.sacnUniverses.end());
    if (r.everyFrame) sacnEvery.insert(sacnEvery.end(), r.sacnUniverses.begin(), r.sacnUniverses.end());
    if (r.poll.enabled && (!pollOn || r.poll.interval < pollInterval)) {
      pollOn = true;
      pollInterval = r.poll.interval;
    }
  }
  std::vector<std::uint16_t> artnetDesk, sacnDesk;
  for (const UniverseKey& k : table_.deskKeys()) {
    if (k.protocol == kArtnet) artnetDesk.push_back(k.universe);
    if (k.protocol == kSacn) sacnDesk.push_back(k.universe);
  }
  artnetDesk_ = !artnetDesk.empty();
  sacnDesk_ = !sacnDesk.empty();
  artnet_.setInputs(artnetWanted || artnetDesk_, artnetList, pollOn);
  sortUniverses(artnetEvery);
  artnet_.setEveryFrameUniverses(std::move(artnetEvery));
  artnet_.setDeskUniverses(std::move(artnetDesk));
  sortUniverses(sacnEvery);
  sacn_.setEveryFrameUniverses(std::move(sacnEvery));
  sacn_.setListenUniverses(std::move(sacnList));
  sacn_.setDeskUniverses(std::move(sacnDesk));
  polling_ = pollOn;
  if (pollOn) {
    if (!pollTimer_ || pollIntervalMadeFrom_ != pollInterval) {
      pollTimer_ = Timer{std::max(pollInterval, 0.05), 0, false};
      pollIntervalMadeFrom_ = pollInterval;
    }
  } else {
    pollTimer_.reset();
  }
}

void DmxIoThread::deliverInput() {
  for (InputFrame& f : inputs_) {
    for (Record& r : records_) {
      const bool protocolOk = f.protocol == kSacn || r.artnet;
      const bool repeatOk = !f.repeat || r.everyFrame;
      const bool listed = f.protocol == kSacn ? dmxHas(r.sacnUniverses, f.universe) : dmxHas(r.artnetUniverses, f.universe);
      if (!protocolOk || !repeatOk || !listed) continue;
      if (!r.state->input.pushBounded(f, kInputQueueLimit))
        r.state->droppedInput.fetch_add(1, std::memory_order_relaxed);
    }
  }
  inputs_.clear();
}

void DmxIoThread::close() {
  for (const Record& r : records_) table_.removeClient(r.state->id);
  records_.clear();
  table_.update(now_);
  scheduler_.refresh(table_);
  scheduler_.plan(now_, sends_);
  sendRecords();
  pool_.clear();
  artnet_.setOpen(false);
  sacn_.setOpen(false);
  ddp_.setOpen(false);
  hub_.artnetOpen_.store(false, std::memory_order_relaxed);
  hub_.sacnOpen_.store(false, std::memory_order_relaxed);
  hub_.ddpOpen_.store(false, std::memory_order_relaxed);
}

}  // namespace ovrak::dmx
