#pragma once
// The one DMX hub of the process and its clients. Clients never touch a
// socket: they post into their own queues and mailboxes, which the hub's I/O
// thread drains about once a millisecond, and take back what it posts.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/io/IoThread.h"
#include "ovrak/io/Mailbox.h"

namespace ovrak::dmx {

class DmxIoThread;

struct DmxIoConfig {
  std::string name;
  std::string configDir;  // holds "dmx-io.json"; may be empty
  std::uint16_t artnetPort = 6454;
  std::uint16_t sacnPort = 5568;
  std::uint16_t ddpPort = 4048;
};

struct TimingRequest {
  std::string destination;
  std::string interface;
  std::uint8_t protocol = kArtnet;
  SendTiming timing;
};

struct MergeCommand {
  bool clear = false;  // clear: only protocol and universe of settings count
  MergeSettings settings;
};

inline constexpr std::size_t kInputQueueLimit = 256;

// Shared by a client's handle, the hub's list and the I/O thread.
struct ClientState {
  ClientState(std::uint32_t id, std::string name) : id(id), name(std::move(name)) {}
  const std::uint32_t id;
  const std::string name;
  io::Mailbox<InputSubscription> inputs;
  io::Mailbox<PollSettings> polling;
  io::Queue<UniverseFrame, std::vector<UniverseFrame>> output;
  io::Queue<TimingRequest> timing;
  io::Queue<ArtAddressRequest> artAddress;
  io::Queue<MergeCommand> merge;
  io::Queue<InputFrame> input;  // filled by the I/O thread, at most kInputQueueLimit
  io::Mailbox<NodeSnapshot> status;
  io::Mailbox<std::vector<SenderStatus>> senders;
  std::atomic<std::uint64_t> droppedInput{0};
};

class DmxIo;

// A client's handle; unregisters on destruction and keeps the hub alive.
class DmxClient {
 public:
  DmxClient(std::shared_ptr<DmxIo> hub, std::shared_ptr<ClientState> state)
      : hub_(std::move(hub)), state_(std::move(state)) {}
  ~DmxClient();
  DmxClient(DmxClient&&) noexcept = default;
  DmxClient& operator=(DmxClient&&) = delete;
  DmxClient(const DmxClient&) = delete;

  std::uint32_t id() const { return state_->id; }
  const std::string& name() const { return state_->name; }
  DmxIo& hub() const { return *hub_; }

  void sendUniverse(UniverseFrame frame) { state_->output.push(std::move(frame)); }
  // Withdraws this client's contribution to the universe, whatever its destinations.
  void blankUniverse(std::uint8_t protocol, std::uint16_t universe);
  void setSendTiming(std::string destination, std::string interface, std::uint8_t protocol, SendTiming timing) {
    state_->timing.push({std::move(destination), std::move(interface), protocol, timing});
  }
  void setPolling(PollSettings settings) { state_->polling.post(settings); }
  std::optional<NodeSnapshot> takeStatus() { return state_->status.take(); }
  std::optional<std::vector<SenderStatus>> takeSenders() { return state_->senders.take(); }
  void setMerge(MergeSettings settings) { state_->merge.push({false, std::move(settings)}); }
  void clearMerge(std::uint8_t protocol, std::uint16_t universe);
  void setInputs(InputSubscription subscription);
  std::vector<InputFrame> takeInput() { return state_->input.takeAll(); }
  // The waiting frames swapped into `out` (cleared first): a kept deque hands its storage back.
  void drainInput(std::deque<InputFrame>& out) { state_->input.drainInto(out); }
  void queueArtAddress(ArtAddressRequest request) { state_->artAddress.push(std::move(request)); }
  std::uint64_t droppedInput() const { return state_->droppedInput.load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<DmxIo> hub_;
  std::shared_ptr<ClientState> state_;
};

class DmxIo : public std::enable_shared_from_this<DmxIo> {
 public:
  // The hub of the process, made when none is alive. A live hub keeps its
  // name and ports; it takes up the given configDir only when it has none.
  static std::shared_ptr<DmxIo> acquire(const DmxIoConfig& config);
  ~DmxIo();
  DmxIo(const DmxIo&) = delete;
  DmxIo& operator=(const DmxIo&) = delete;

  std::unique_ptr<DmxClient> addClient(std::string name);

  std::uint64_t sentCount(int transport) const { return sent_[transport].load(std::memory_order_relaxed); }
  bool artnetOpen() const { return artnetOpen_.load(std::memory_order_relaxed); }
  bool sacnOpen() const { return sacnOpen_.load(std::memory_order_relaxed); }
  bool ddpOpen() const { return ddpOpen_.load(std::memory_order_relaxed); }
  std::uint64_t conflictCount() const { return conflicts_.load(std::memory_order_relaxed); }

  const std::string& name() const { return config_.name; }
  std::uint16_t artnetPort() const { return config_.artnetPort; }
  std::uint16_t sacnPort() const { return config_.sacnPort; }
  std::uint16_t ddpPort() const { return config_.ddpPort; }
  std::string configDir() const;

 private:
  friend class DmxIoThread;
  friend class DmxClient;
  explicit DmxIo(const DmxIoConfig& config);
  void removeClient(const ClientState* state);

  DmxIoConfig config_;
  mutable std::mutex settingsMutex_;  // guards config_.configDir
  std::mutex clientsMutex_;
  std::vector<std::shared_ptr<ClientState>> clients_;
  std::uint32_t nextId_ = 1;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> artnetOpen_{false}, sacnOpen_{false}, ddpOpen_{false};
  std::atomic<std::uint64_t> conflicts_{0};
  std::array<std::atomic<std::uint64_t>, 3> sent_{};
  std::unique_ptr<DmxIoThread> body_;
  io::IoThread thread_;
};

using ComponentId = std::array<std::uint8_t, 16>;

// The sACN component identifier kept in "dmx-io.json" of the hub's config
// folder; a missing or invalid file is replaced by a new identifier.
ComponentId loadComponentId(const DmxIo& hub);
// The same for a folder (empty: a new identifier, no file).
ComponentId componentIdIn(const std::string& configDir);

}  // namespace ovrak::dmx
