// RtMidi behind the MIDI seam. The library throws its errors; here they
// become texts. An unspecified API does not fall back when the ALSA
// sequencer is missing, so ALSA and JACK are tried in turn.
#include <RtMidi.h>
#include <jack/jack.h>

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "ovrak/protocols/MidiDevices.h"

namespace ovrak::protocols {
namespace {

// libjack 0.126 deadlocks when two threads open clients at once; every call
// that may open one (making, counting, opening, closing) goes through here.
std::mutex& rtMidiClientMutex() {
  static std::mutex m;
  return m;
}

void rtMidiQuiet(RtMidiError::Type, const std::string&, void*) {}

// libjack prints every failed server connect itself; our seam says
// "RtMidi unavailable" once instead.
void rtMidiJackQuiet(const char*) {}
void rtMidiSilenceJack() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(&rtMidiJackQuiet);
    jack_set_info_function(&rtMidiJackQuiet);
  });
}

// Records a library error where no exception is thrown (JACK without a server).
void rtMidiRecord(RtMidiError::Type type, const std::string& text, void* user) {
  if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) *static_cast<std::string*>(user) = text;
  else if (text.find("not running") != std::string::npos) *static_cast<std::string*>(user) = text;
}

template <class Client>
class RtMidiConnection final : public MidiConnection {
 public:
  explicit RtMidiConnection(std::unique_ptr<Client> client) : client_(std::move(client)) {
    client_->setErrorCallback(&rtMidiQuiet, nullptr);
  }
  ~RtMidiConnection() override {
    std::lock_guard lock(rtMidiClientMutex());
    client_.reset();
  }
  int portCount() override {
    std::lock_guard lock(rtMidiClientMutex());
    try {
      return static_cast<int>(client_->getPortCount());
    } catch (const std::exception&) {
      return -1;
    }
  }
  std::optional<std::string> portName(int index) override {
    std::lock_guard lock(rtMidiClientMutex());
    try {
      return client_->getPortName(static_cast<unsigned>(index));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  std::string openPort(int index, const std::string& connectionName) override {
    std::lock_guard lock(rtMidiClientMutex());
    try {
      client_->openPort(static_cast<unsigned>(index), connectionName);
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  void ignoreTypes(bool sysex, bool timing, bool sensing) override {
    if constexpr (std::is_same_v<Client, RtMidiIn>) client_->ignoreTypes(sysex, timing, sensing);
  }
  double getMessage(std::vector<std::uint8_t>& bytes) override {
    bytes.clear();
    if constexpr (std::is_same_v<Client, RtMidiIn>) {
      try {
        return client_->getMessage(&bytes);
      } catch (const std::exception&) {
        bytes.clear();
      }
    }
    return 0.0;
  }
  void sendMessage(const std::uint8_t* bytes, std::size_t length) override {
    if constexpr (std::is_same_v<Client, RtMidiOut>) {
      try {
        client_->sendMessage(bytes, length);
      } catch (const std::exception&) {
      }
    }
  }

 private:
  std::unique_ptr<Client> client_;
};

// A JACK client made while no server runs only warns; ask it once more with
// a recording callback to know.
template <class Client>
bool rtMidiJackAnswers(Client& client, std::string& error) {
  std::string seen;
  client.setErrorCallback(&rtMidiRecord, &seen);
  client.getPortCount();
  client.setErrorCallback(&rtMidiQuiet, nullptr);
  if (seen.empty()) return true;
  error = seen;
  return false;
}

class RtMidiApiImpl final : public MidiApi {
 public:
  explicit RtMidiApiImpl(bool alsaFirst) : tryAlsa_(alsaFirst) {}

  std::unique_ptr<MidiConnection> makeInput(const std::string& client, unsigned queueLimit,
                                            std::string& error) override {
    return make<RtMidiIn>(error, [&](RtMidi::Api api) { return std::make_unique<RtMidiIn>(api, client, queueLimit); });
  }
  std::unique_ptr<MidiConnection> makeOutput(const std::string& client, std::string& error) override {
    return make<RtMidiOut>(error, [&](RtMidi::Api api) { return std::make_unique<RtMidiOut>(api, client); });
  }

 private:
  template <class Client, class Make>
  std::unique_ptr<MidiConnection> make(std::string& error, const Make& makeClient) {
    std::unique_lock lock(rtMidiClientMutex());
    std::string alsaError = "not tried";
    // Without the sequencer device the library would only print and throw.
    if (tryAlsa_.load() && ::access("/dev/snd/seq", R_OK | W_OK) != 0) {
      alsaError = "no sequencer at /dev/snd/seq";
    } else if (tryAlsa_.load()) {
      try {
        return std::make_unique<RtMidiConnection<Client>>(makeClient(RtMidi::LINUX_ALSA));
      } catch (const std::exception& e) {
        alsaError = e.what();
      }
    }
    rtMidiSilenceJack();
    try {
      auto client = makeClient(RtMidi::UNIX_JACK);
      std::string jackError;
      if (rtMidiJackAnswers(*client, jackError)) {
        tryAlsa_.store(false);  // ALSA failed once: the machine has no sequencer
        return std::make_unique<RtMidiConnection<Client>>(std::move(client));
      }
      error = "ALSA: " + alsaError + "; JACK: " + jackError;
    } catch (const std::exception& e) {
      error = "ALSA: " + alsaError + "; JACK: " + e.what();
    }
    return nullptr;
  }

  std::atomic<bool> tryAlsa_;
};

}  // namespace

MidiApi& rtMidiApi() {
  static RtMidiApiImpl api(true);
  return api;
}

MidiApi& rtMidiJackApi() {
  static RtMidiApiImpl api(false);
  return api;
}

}  // namespace ovrak::protocols
