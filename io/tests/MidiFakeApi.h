#pragma once
// A MIDI library stand-in for the protocol tests: ports are names on a bus
// that the test edits; messages wait per input port name and sends are
// recorded per output port name. Thread-safe, as the bodies poll it from
// their own threads.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "ovrak/protocols/MidiDevices.h"

namespace ovrak::protocols {

struct MidiFakeBus {
  std::mutex mutex;
  std::vector<std::string> inputs, outputs;  // port names in index order
  std::map<std::string, std::deque<std::vector<std::uint8_t>>> waiting;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sent;
  std::map<std::string, int> opened;  // connections opened per "in:"/"out:" and port name, ever
  bool unavailable = false;

  void setPorts(std::vector<std::string> in, std::vector<std::string> out) {
    std::lock_guard lock(mutex);
    inputs = std::move(in);
    outputs = std::move(out);
  }
  void queue(const std::string& port, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex);
    waiting[port].push_back(std::move(bytes));
  }
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> takeSent() {
    std::lock_guard lock(mutex);
    return std::exchange(sent, {});
  }
  int openedCount(const std::string& port, bool input = true) {
    std::lock_guard lock(mutex);
    return opened[(input ? "in:" : "out:") + port];
  }
};

class MidiFakeConnection final : public MidiConnection {
 public:
  MidiFakeConnection(MidiFakeBus& bus, bool input) : bus_(&bus), input_(input) {}
  int portCount() override {
    std::lock_guard lock(bus_->mutex);
    return int((input_ ? bus_->inputs : bus_->outputs).size());
  }
  std::optional<std::string> portName(int index) override {
    std::lock_guard lock(bus_->mutex);
    const auto& names = input_ ? bus_->inputs : bus_->outputs;
    if (index < 0 || index >= int(names.size())) return std::nullopt;
    return names[std::size_t(index)];
  }
  std::string openPort(int index, const std::string&) override {
    std::lock_guard lock(bus_->mutex);
    const auto& names = input_ ? bus_->inputs : bus_->outputs;
    if (index < 0 || index >= int(names.size())) return "no such port";
    port_ = names[std::size_t(index)];
    ++bus_->opened[(input_ ? "in:" : "out:") + port_];
    return {};
  }
  void ignoreTypes(bool, bool, bool) override {}
  double getMessage(std::vector<std::uint8_t>& bytes) override {
    bytes.clear();
    std::lock_guard lock(bus_->mutex);
    auto& q = bus_->waiting[port_];
    if (port_.empty() || q.empty()) return 0.0;
    bytes = std::move(q.front());
    q.pop_front();
    return 0.0;
  }
  void sendMessage(const std::uint8_t* bytes, std::size_t length) override {
    std::lock_guard lock(bus_->mutex);
    bus_->sent.emplace_back(port_, std::vector<std::uint8_t>(bytes, bytes + length));
  }

 private:
  MidiFakeBus* bus_;
  bool input_;
  std::string port_;
};

class MidiFakeApi final : public MidiApi {
 public:
  explicit MidiFakeApi(MidiFakeBus& bus) : bus_(&bus) {}
  std::unique_ptr<MidiConnection> makeInput(const std::string&, unsigned, std::string& error) override {
    return make(true, error);
  }
  std::unique_ptr<MidiConnection> makeOutput(const std::string&, std::string& error) override {
    return make(false, error);
  }

 private:
  std::unique_ptr<MidiConnection> make(bool input, std::string& error) {
    std::lock_guard lock(bus_->mutex);
    if (bus_->unavailable) {
      error = "no MIDI here";
      return nullptr;
    }
    return std::make_unique<MidiFakeConnection>(*bus_, input);
  }
  MidiFakeBus* bus_;
};

// Polls until `done` holds; false after 20 s (a loaded machine is slow, never that slow).
inline bool midiEventually(const std::function<bool()>& done) {
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace ovrak::protocols
