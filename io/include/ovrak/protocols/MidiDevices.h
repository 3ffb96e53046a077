#pragma once
// The MIDI input and output bodies: each runs on its own I/O thread, keeps
// the ports the MIDI protocol wants open and hands messages over through
// mailboxes and queues. The protocol never touches a port.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ovrak/BeatClockShare.h"
#include "ovrak/io/IoThread.h"
#include "ovrak/io/Mailbox.h"
#include "ovrak/protocols/MidiSyncReaders.h"

namespace ovrak::protocols {

// ---- The seam to the MIDI library (never throws) ----

// One client connection: it counts and names ports and opens at most one.
class MidiConnection {
 public:
  virtual ~MidiConnection() = default;
  // -1 when the ports cannot be counted.
  virtual int portCount() = 0;
  virtual std::optional<std::string> portName(int index) = 0;
  // Empty on success, else the library's words.
  virtual std::string openPort(int index, const std::string& connectionName) = 0;
  virtual void ignoreTypes(bool sysex, bool timing, bool sensing) = 0;
  // One waiting message into `bytes` (cleared first; empty when none) and its
  // delta time in seconds since the previous one on this connection.
  virtual double getMessage(std::vector<std::uint8_t>& bytes) = 0;
  virtual void sendMessage(const std::uint8_t* bytes, std::size_t length) = 0;
};

class MidiApi {
 public:
  virtual ~MidiApi() = default;
  // Null with `error` set when the library cannot make a client.
  virtual std::unique_ptr<MidiConnection> makeInput(const std::string& client, unsigned queueLimit,
                                                    std::string& error) = 0;
  virtual std::unique_ptr<MidiConnection> makeOutput(const std::string& client, std::string& error) = 0;
};

// RtMidi: the ALSA sequencer when it answers, else JACK.
MidiApi& rtMidiApi();
// RtMidi over JACK only (the server named by JACK_DEFAULT_SERVER).
MidiApi& rtMidiJackApi();

// ---- Records ----

struct MidiPortInfo {
  std::string key;   // the port's identity in the protocol
  std::string name;  // as the library reports it
  int index = 0;     // only to open it
};

// A name with everything outside A-Z a-z 0-9 - . _ turned into "_"; "port" when empty.
std::string midiPortKey(std::string_view name);
// Every port of the connection in index order, a second port of the same key
// keyed "<key>#2", a third "#3", ...
std::vector<MidiPortInfo> enumerateMidiPorts(MidiConnection& connection);

using MidiPortList = std::vector<std::pair<std::string, std::string>>;  // key, name

struct MidiInputConfig {
  std::vector<std::string> inputs;      // control ports to keep open
  std::vector<std::string> syncInputs;  // beat clock and time code ports
  std::string clockPort;
  std::string timecodePort;
};

struct MidiInputEvent {
  std::string port;
  double time = 0.0;  // the input thread's tick time
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};

struct MidiSend {
  std::string port;
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};

// Where the input thread publishes beat clock and time code.
// The engine's tempo clock takes the clock mailbox.
struct MidiSyncExchange final : BeatClockShare {
  bool takeBeatClock(BeatClockSample& out) override;

  io::Mailbox<MidiClockReading> clock;
  io::Mailbox<TimecodeReading> timecode;
  struct Latest {
    std::mutex mutex;
    MidiClockReading clock;
    TimecodeReading timecode;
    bool clockSeen = false;
    bool timecodeSeen = false;
  } latest;
};

// ---- Bodies ----

class MidiInput final : public io::IoThread::Body {
 public:
  // Starts its thread at once; `sync` may be null (no readings published).
  MidiInput(MidiApi& api, MidiSyncExchange* sync);
  ~MidiInput() override;

  bool open() override;
  void tick(double now) override;
  void close() override;

  io::Mailbox<MidiInputConfig> config;
  io::Queue<MidiInputEvent> events;
  io::Mailbox<MidiPortList> portList;

  static constexpr double kRescanSeconds = 1.0;

 private:
  struct SyncPort {
    std::unique_ptr<MidiConnection> connection;
    MidiSyncReader reader;
    double lastTime = 0.0;
    // The library's stamps summed since the chain began, and where on our
    // clock the chain sits (see pumpSync).
    double chain = 0.0;
    double offset = 0.0;
    bool chained = false;
  };
  void pumpSync(const std::string& key, SyncPort& port);

  MidiApi* api_;
  MidiSyncExchange* sync_;
  std::unique_ptr<MidiConnection> enumerator_;
  std::unordered_map<std::string, std::unique_ptr<MidiConnection>> controlPorts_;
  std::unordered_map<std::string, SyncPort> syncPorts_;
  MidiInputConfig current_;
  std::vector<MidiPortInfo> ports_;
  MidiPortList published_;
  double lastScan_ = 0.0;
  bool scanned_ = false;
  std::vector<std::uint8_t> message_;
  std::vector<std::uint8_t> syncBytes_;
  struct SyncSpan {
    std::size_t offset, length;
    double delta;
  };
  std::vector<SyncSpan> spans_;
  std::vector<double> times_;
  io::IoThread thread_;
};

class MidiOutput final : public io::IoThread::Body {
 public:
  explicit MidiOutput(MidiApi& api);
  ~MidiOutput() override;

  bool open() override;
  void tick(double now) override;
  void close() override;

  io::Mailbox<std::vector<std::string>> config;  // output keys to keep open
  io::Queue<MidiSend> sends;
  // Queues a message; one for a port not open is dropped by the thread.
  void send(MidiSend message) { sends.push(std::move(message)); }
  io::Mailbox<MidiPortList> portList;

 private:
  MidiApi* api_;
  std::unique_ptr<MidiConnection> enumerator_;
  std::unordered_map<std::string, std::unique_ptr<MidiConnection>> outputPorts_;
  std::vector<std::string> wanted_;
  std::vector<MidiPortInfo> ports_;
  MidiPortList published_;
  double lastScan_ = 0.0;
  bool scanned_ = false;
  std::deque<MidiSend> drained_;
  std::uint8_t bytes_[3] = {};
  io::IoThread thread_;
};

}  // namespace ovrak::protocols
