#pragma once
// OSC 1.0 messages and bundles: a received datagram decoded into messages
// whose arguments each take one float slot, and single messages written into
// a caller's buffer. No state, no I/O; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::protocols {

struct OscMessage {
  std::string sender;  // dotted IPv4 address; the port is not kept
  double time = 0.0;   // I/O thread seconds when the datagram was read
  std::string address;
  std::vector<float> values;           // one slot per argument, in wire order
  std::vector<std::uint8_t> hasValue;  // 1 where the slot holds a number
  std::string text;                    // the first non-empty string argument
};

// Read cursor over one message inside a packet; never reads at or beyond
// start + length. Each read is big-endian and advances `pos`.
struct OscReader {
  const std::uint8_t* start = nullptr;
  int length = 0;
  int tags = 0;  // offset of the first type tag (just after the ",")
  int pos = 0;   // offset of the next argument

  int remaining() const { return pos < length ? length - pos : 0; }
  bool nextInt32(std::int32_t& out);
  bool nextFloat(float& out);
  bool nextDouble(double& out);
  bool nextInt64(std::int64_t& out);
  bool skipMidi();
  // The text up to its NUL; false when the NUL is not before the end.
  bool nextString(std::string_view& out);
  // Size and data; false (position unchanged) when they do not fit.
  bool nextBlob(std::span<const std::uint8_t>& out);
};

// Appends one message per accepted message of the datagram, bundle elements
// depth first. Malformed parts are skipped.
void parseOscPacket(const std::uint8_t* bytes, int length, std::string_view sender, double time,
                    std::vector<OscMessage>& out);
// The same from the start of `out`, written over the messages left there by
// earlier packets so that their buffers are reused: once warm, a datagram
// like an earlier one allocates nothing. Returns how many messages of `out`
// hold this datagram; those after them are stale.
std::size_t parseOscPacketInto(const std::uint8_t* bytes, int length, std::string_view sender, double time,
                               std::vector<OscMessage>& out);
void readOscArguments(OscReader& reader, OscMessage& message);

// One argument for writeOscMessage, read by its type tag.
struct OscArg {
  std::int64_t i = 0;  // i, h, t
  double d = 0.0;      // f, d
  std::span<const std::uint8_t> bytes;  // b, and the 4 bytes of m
  std::string_view s;                   // s, S
};

inline constexpr int kOscAddressTooLong = -1;
inline constexpr int kOscTagsTooLong = -2;
inline constexpr int kOscArgumentTooLong = -3;
inline constexpr int kOscUnknownTag = -4;

// Writes one message; the bytes to send, or one of the negative codes above.
// `typeTags` may begin with ",". The whole buffer is zeroed first.
int writeOscMessage(std::uint8_t* buffer, int capacity, std::string_view address, const char* typeTags,
                    std::span<const OscArg> args);
// The usual outgoing message: the address and one 32-bit float.
int writeOscFloat(std::uint8_t* buffer, int capacity, std::string_view address, float value);

// "address  0.5, -, 1" (first four slots), or "address  (impulse)".
std::string describeOscMessage(const OscMessage& message);
// The same into `text`, reusing its storage.
void describeOscMessageInto(const OscMessage& message, std::string& text);

// OSC 1.0 address pattern rules (? * [] {}), depth-limited and memoised so
// that any pattern answers in polynomial time.
bool oscPatternMatch(std::string_view pattern, std::string_view address);
bool hasOscPatternChars(std::string_view text);

}  // namespace ovrak::protocols
