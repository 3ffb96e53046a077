#include "ovrak/dmx/DmxIo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "ovrak/dmx/DmxIoThread.h"

namespace ovrak::dmx {

namespace {

std::mutex& dmxHubMutex() {
  static std::mutex m;
  return m;
}

std::weak_ptr<DmxIo>& dmxHubSlot() {
  static std::weak_ptr<DmxIo> hub;
  return hub;
}

int dmxHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool dmxReadCid(const std::filesystem::path& path, ComponentId& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;  // a folder's read throws from the stream
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) return false;
  auto it = doc.find("cid");
  if (it == doc.end() || !it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.size() != 32) return false;
  for (int i = 0; i < 16; ++i) {
    const int hi = dmxHexDigit(text[2 * i]), lo = dmxHexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

ComponentId dmxNewCid() {
  std::random_device source;
  ComponentId id;
  for (auto& b : id) b = static_cast<std::uint8_t>(source() & 0xFF);
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
  return id;
}

}  // namespace

ComponentId componentIdIn(const std::string& configDir) {
  if (configDir.empty()) return dmxNewCid();
  const std::filesystem::path path = std::filesystem::path(configDir) / "dmx-io.json";
  ComponentId id{};
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && dmxReadCid(path, id)) return id;
  id = dmxNewCid();
  std::filesystem::create_directories(configDir, ec);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : id) {
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << nlohmann::json{{"cid", text}}.dump(2) << '\n';
  if (!out) std::fprintf(stderr, "ovrak: could not write %s\n", path.string().c_str());
  return id;
}

ComponentId loadComponentId(const DmxIo& hub) { return componentIdIn(hub.configDir()); }

std::shared_ptr<DmxIo> DmxIo::acquire(const DmxIoConfig& config) {
  std::lock_guard lock(dmxHubMutex());
  if (auto hub = dmxHubSlot().lock()) {
    if (!config.configDir.empty()) {
      std::lock_guard settings(hub->settingsMutex_);
      if (hub->config_.configDir.empty()) hub->config_.configDir = config.configDir;
    }
    return hub;
  }
  std::shared_ptr<DmxIo> hub(new DmxIo(config));
  hub->body_ = std::make_unique<DmxIoThread>(*hub);
  hub->thread_.start(*hub->body_);
  dmxHubSlot() = hub;
  return hub;
}

DmxIo::DmxIo(const DmxIoConfig& config) : config_(config) {}

DmxIo::~DmxIo() { thread_.stop(); }

std::string DmxIo::configDir() const {
  std::lock_guard lock(settingsMutex_);
  return config_.configDir;
}

std::unique_ptr<DmxClient> DmxIo::addClient(std::string name) {
  std::shared_ptr<ClientState> state;
  {
    std::lock_guard lock(clientsMutex_);
    state = std::make_shared<ClientState>(nextId_++, std::move(name));
    clients_.push_back(state);
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
  return std::make_unique<DmxClient>(shared_from_this(), std::move(state));
}

void DmxIo::removeClient(const ClientState* state) {
  {
    std::lock_guard lock(clientsMutex_);
    std::erase_if(clients_, [&](const auto& c) { return c.get() == state; });
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

DmxClient::~DmxClient() {
  if (!hub_) return;  // moved from
  hub_->removeClient(state_.get());
  state_.reset();
  hub_.reset();
}

void DmxClient::blankUniverse(std::uint8_t protocol, std::uint16_t universe) {
  UniverseFrame frame;
  frame.protocol = protocol;
  frame.universe = universe;
  state_->output.push(std::move(frame));
}

void DmxClient::clearMerge(std::uint8_t protocol, std::uint16_t universe) {
  MergeCommand command;
  command.clear = true;
  command.settings.protocol = protocol;
  command.settings.universe = universe;
  state_->merge.push(std::move(command));
}

void DmxClient::setInputs(InputSubscription s) {
  sortUniverses(s.artnetUniverses);
  sortUniverses(s.sacnUniverses);
  state_->inputs.post(std::move(s));
}

}  // namespace ovrak::dmx
