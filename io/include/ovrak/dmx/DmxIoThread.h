#pragma once
// The DMX hub's I/O body: takes up clients, drains what they posted, merges,
// schedules and sends, receives input and runs Art-Net discovery. The only
// code that touches the DMX sockets.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ovrak/dmx/ArtnetTransport.h"
#include "ovrak/dmx/DatagramBatch.h"
#include "ovrak/dmx/DdpTransport.h"
#include "ovrak/dmx/DmxIo.h"
#include "ovrak/dmx/SacnTransport.h"
#include "ovrak/dmx/SendScheduler.h"
#include "ovrak/dmx/SenderPool.h"
#include "ovrak/dmx/UniverseTable.h"
#include "ovrak/io/IoThread.h"

namespace ovrak::dmx {

class DmxIoThread : public io::IoThread::Body {
 public:
  DmxIoThread(DmxIo& hub, SenderPool::Lister lister = {});

  bool open() override;
  void tick(double now) override;
  void close() override;

 private:
  struct Record {
    std::shared_ptr<ClientState> state;
    bool artnet = false;
    std::vector<std::uint16_t> artnetUniverses, sacnUniverses;
    bool everyFrame = false;
    PollSettings poll{false, 3.0};
  };
  struct Timer {
    double interval = 1.0;
    double last = 0;
    bool started = false;
    bool due(double now) const { return !started || now - last >= interval; }
  };

  void takeUpClients();
  void drain(Record& record);
  void applySubscriptions();
  void deliverInput();
  void sendRecords();
  // Merges what the clients posted, lets the scheduler take it up and opens
  // or closes the transports it needs.
  void publish(double now);
  // Applies a drained client's frames to the table (see the replay there).
  void applyFrames(std::uint32_t client);
  // False when the frame's universe already came in this batch.
  bool markIntake(const UniverseFrame& frame);
  void clearIntake();

  DmxIo& hub_;
  std::uint64_t seenGeneration_ = ~std::uint64_t{0};
  std::vector<Record> records_;
  UniverseTable table_;
  SendScheduler scheduler_;
  ArtnetTransport artnet_;
  SacnTransport sacn_;
  DdpTransport ddp_;
  SenderPool pool_;
  DatagramBatch batch_;
  bool subscriptionsDirty_ = true;
  bool artnetDesk_ = false, sacnDesk_ = false;
  bool polling_ = false;
  std::optional<Timer> pollTimer_;
  double pollIntervalMadeFrom_ = 0;
  Timer expiry_;
  bool cidLoaded_ = false;
  std::optional<NodeSnapshot> lastNodes_;
  std::optional<std::vector<SenderStatus>> lastSenders_;
  std::vector<ChannelConflict> lastConflicts_;
  std::vector<InputFrame> inputs_;
  std::vector<DeskFrame> desks_;
  std::vector<SendRecord> sends_;
  std::vector<ArtAddressRequest> artAddress_;
  std::vector<std::shared_ptr<ClientState>> listCopy_;
  std::vector<UniverseFrame> frames_;
  std::deque<TimingRequest> timings_;
  std::deque<ArtAddressRequest> addressTaken_;
  std::deque<MergeCommand> merges_;
  double now_ = 0;
  double lastTick_ = 0;  // the tick before this one
  double replayed_ = 0;  // the latest time planned in this tick's replay
  // One bit per (protocol, universe) of the batch being applied, and which are set.
  std::vector<std::uint64_t> intake_ = std::vector<std::uint64_t>(3 << 10);
  std::vector<std::size_t> intakeKeys_;
};

}  // namespace ovrak::dmx
