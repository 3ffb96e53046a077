#pragma once
// What DMX clients and the DMX I/O thread hand each other. Channels are 1..512
// as on a desk; an Art-Net universe is the 15-bit port address
// (net << 8 | sub-net << 4 | universe).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak::dmx {

inline constexpr int kSlots = 512;
using Slots = std::array<std::uint8_t, kSlots>;

enum : std::uint8_t { kArtnet = 0, kSacn = 1, kDdp = 2 };

// Bit i of word i/64 is channel i+1.
struct ChannelMask {
  std::array<std::uint64_t, 8> words{};

  void set(int index) { words[index >> 6] |= std::uint64_t{1} << (index & 63); }
  bool test(int index) const { return (words[index >> 6] >> (index & 63)) & 1u; }
  void setRange(int first, int last) {  // 1-based channels, inclusive
    for (int c = first; c <= last; ++c) set(c - 1);
  }
  bool any() const {
    for (auto w : words)
      if (w) return true;
    return false;
  }
  bool overlaps(const ChannelMask& o) const {
    for (int i = 0; i < 8; ++i)
      if (words[i] & o.words[i]) return true;
    return false;
  }
  ChannelMask& operator|=(const ChannelMask& o) {
    for (int i = 0; i < 8; ++i) words[i] |= o.words[i];
    return *this;
  }
  // The highest set channel (1-based), 0 when clear.
  int highest() const;
  bool operator==(const ChannelMask&) const = default;
};

struct UniverseFrame {
  std::uint8_t protocol = kArtnet;
  std::uint16_t universe = 0;
  std::string destination;  // empty: the protocol's default
  std::string interface;    // adapter name; empty: the transport's own socket
  ChannelMask mask;         // all clear withdraws this client's contribution
  Slots values{};
  std::uint8_t priority = 100;
};

struct ChannelChange {
  std::uint16_t channel = 0;  // 1-based
  std::uint8_t value = 0;
  std::uint8_t previous = 0;
  bool operator==(const ChannelChange&) const = default;
};

struct InputFrame {
  std::uint16_t universe = 0;
  double time = 0;
  std::string sender;
  std::vector<ChannelChange> changes;
  Slots values{};
  std::uint16_t length = 0;
  std::uint8_t protocol = kArtnet;
  bool repeat = false;
};

struct InputSubscription {
  bool artnet = false;
  std::vector<std::uint16_t> artnetUniverses;
  std::vector<std::uint16_t> sacnUniverses;
  bool everyFrame = false;
};

struct MergeRange {
  std::uint16_t first = 1;
  std::uint16_t last = 512;
  std::uint8_t mode = 0;  // 0 HTP, anything else LTP
  bool operator==(const MergeRange&) const = default;
};

struct MergeSettings {
  std::uint8_t protocol = kArtnet;
  std::uint16_t universe = 0;
  std::uint8_t defaultMode = 0;
  std::vector<MergeRange> ranges;
  double timeout = 10.0;
  bool operator==(const MergeSettings&) const = default;
};

struct PollSettings {
  bool enabled = false;
  double interval = 3.0;
};

struct ArtnetNodeInfo {
  std::string address;
  std::string shortName;
  std::string longName;
  std::vector<std::uint16_t> universes;
  bool operator==(const ArtnetNodeInfo&) const = default;
};

struct NodeSnapshot {
  std::vector<std::uint16_t> universes;
  std::vector<ArtnetNodeInfo> nodes;
};

struct SenderStatus {
  std::string interface;
  bool open = false;
  std::string address;
  std::string message;
  bool operator==(const SenderStatus&) const = default;
};

// Send settings of one (protocol, destination, interface).
struct SendTiming {
  double minInterval = 1.0 / 44.0;
  double keepAlive = 1.0;
  bool fullUniverse = false;
  bool evenLength = true;
  bool sequence = true;
  std::int32_t burstLimit = 0;
  double burstWindow = 0;
  double maxRate = 0;
  bool blankOnStop = false;
  bool sync = false;
  std::uint16_t syncAddress = 0;
};

// The settings used where no client gave any.
SendTiming defaultSendTiming(std::uint8_t protocol);

// Sorts a universe list ascending and drops repeats.
void sortUniverses(std::vector<std::uint16_t>& list);

struct ArtAddressRequest {
  std::string destination;  // empty: broadcast
  std::uint8_t netSwitch = 0;
  std::uint8_t bindIndex = 0;
  std::string shortName;
  std::string longName;
  std::array<std::uint8_t, 4> swIn{};
  std::array<std::uint8_t, 4> swOut{};
  std::uint8_t subSwitch = 0;
  std::uint8_t acnPriority = 0;
  std::uint8_t command = 0;
};

// One received universe for the desk merge.
struct DeskFrame {
  std::uint8_t protocol = kArtnet;
  std::uint16_t universe = 0;
  Slots values{};
  std::uint16_t length = 0;
};

// One order to a transport.
struct SendRecord {
  enum : std::uint8_t { kData = 0, kBlank = 1, kStop = 2, kSync = 3 };
  std::uint8_t kind = kData;
  std::uint8_t protocol = kArtnet;
  std::uint16_t universe = 0;
  std::string destination;
  std::string interface;
  Slots values{};
  std::uint16_t length = 0;
  std::uint8_t sequence = 0;
  std::uint8_t priority = 100;
  std::uint16_t syncAddress = 0;
};

}  // namespace ovrak::dmx
