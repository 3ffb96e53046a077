// OSC 1.0 byte layout: big-endian numbers, NUL-terminated strings padded to
// 4 bytes, a "," type tag string, "#bundle" packets of sized elements.
#include "ovrak/protocols/OscCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ovrak::protocols {
namespace {

constexpr int kOscMaxDepth = 8;

std::uint32_t oscLoad32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint64_t oscLoad64(const std::uint8_t* p) { return std::uint64_t{oscLoad32(p)} << 32 | oscLoad32(p + 4); }

void oscStore32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void oscStore64(std::uint8_t* p, std::uint64_t v) {
  oscStore32(p, static_cast<std::uint32_t>(v >> 32));
  oscStore32(p + 4, static_cast<std::uint32_t>(v));
}

// The offset just past a NUL at `nul`, rounded up to a multiple of 4.
int oscPadAfter(int nul) { return (nul + 4) & ~3; }

int oscFind(const std::uint8_t* bytes, int from, int length, std::uint8_t value) {
  if (from >= length) return -1;
  const void* hit = std::memchr(bytes + from, value, static_cast<std::size_t>(length - from));
  return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - bytes) : -1;
}

// Where decoded messages go: appended, or written over the ones a caller
// keeps from earlier packets, whose buffers are reused.
struct OscSink {
  std::vector<OscMessage>& out;
  std::size_t used;

  OscMessage& next() {
    if (used == out.size()) {
      ++used;
      return out.emplace_back();
    }
    OscMessage& m = out[used++];
    m.values.clear();
    m.hasValue.clear();
    m.text.clear();
    return m;
  }
};

void oscParseMessage(const std::uint8_t* bytes, int length, std::string_view sender, double time, OscSink& out) {
  const int addressEnd = oscFind(bytes, 0, length, 0);
  if (addressEnd < 0) return;
  const int comma = oscFind(bytes, addressEnd, length, ',');
  if (comma < 0) return;
  const int tagsEnd = oscFind(bytes, comma, length, 0);
  if (tagsEnd < 0 || bytes[0] != '/') return;
  OscReader reader{bytes, length, comma + 1, oscPadAfter(tagsEnd)};
  OscMessage& message = out.next();
  message.sender.assign(sender);
  message.time = time;
  message.address.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(addressEnd));
  readOscArguments(reader, message);
}

void oscParseAt(const std::uint8_t* bytes, int length, std::string_view sender, double time, int depth,
                OscSink& out) {
  if (length <= 0 || depth > kOscMaxDepth) return;
  if (length >= 16 && std::memcmp(bytes, "#bundle", 8) == 0) {
    int offset = 16;  // the time tag is not read: every element is due now
    while (length - offset >= 4) {
      const std::uint32_t size = oscLoad32(bytes + offset);
      offset += 4;
      if (size == 0 || size > static_cast<std::uint32_t>(length - offset)) return;
      oscParseAt(bytes + offset, static_cast<int>(size), sender, time, depth + 1, out);
      offset += static_cast<int>(size);
    }
    return;
  }
  if (length < 4) return;
  oscParseMessage(bytes, length, sender, time, out);
}

}  // namespace

bool OscReader::nextInt32(std::int32_t& out) {
  if (remaining() < 4) return false;
  out = static_cast<std::int32_t>(oscLoad32(start + pos));
  pos += 4;
  return true;
}

bool OscReader::nextFloat(float& out) {
  if (remaining() < 4) return false;
  const std::uint32_t bits = oscLoad32(start + pos);
  std::memcpy(&out, &bits, 4);
  pos += 4;
  return true;
}

bool OscReader::nextDouble(double& out) {
  if (remaining() < 8) return false;
  const std::uint64_t bits = oscLoad64(start + pos);
  std::memcpy(&out, &bits, 8);
  pos += 8;
  return true;
}

bool OscReader::nextInt64(std::int64_t& out) {
  if (remaining() < 8) return false;
  out = static_cast<std::int64_t>(oscLoad64(start + pos));
  pos += 8;
  return true;
}

bool OscReader::skipMidi() {
  if (remaining() < 4) return false;
  pos += 4;
  return true;
}

bool OscReader::nextString(std::string_view& out) {
  const int nul = pos < length ? oscFind(start, pos, length, 0) : -1;
  if (nul < 0) return false;
  out = std::string_view(reinterpret_cast<const char*>(start + pos), static_cast<std::size_t>(nul - pos));
  pos = oscPadAfter(nul);
  return true;
}

bool OscReader::nextBlob(std::span<const std::uint8_t>& out) {
  if (remaining() < 4) return false;
  const std::uint64_t size = oscLoad32(start + pos);
  if (4 + size > static_cast<std::uint64_t>(remaining())) return false;
  out = std::span<const std::uint8_t>(start + pos + 4, static_cast<std::size_t>(size));
  pos = (pos + 4 + static_cast<int>(size) + 3) & ~3;
  return true;
}

void readOscArguments(OscReader& reader, OscMessage& message) {
  for (int t = reader.tags; t < reader.length && reader.start[t] != 0; ++t) {
    float value = 0.f;
    bool has = true;
    switch (reader.start[t]) {
      case 'i':
      case 'c': {
        std::int32_t v = 0;
        if (!reader.nextInt32(v)) return;
        value = static_cast<float>(v);
        break;
      }
      case 'f':
        if (!reader.nextFloat(value)) return;
        break;
      case 'd': {
        double v = 0.0;
        if (!reader.nextDouble(v)) return;
        value = static_cast<float>(v);
        break;
      }
      case 'h': {
        std::int64_t v = 0;
        if (!reader.nextInt64(v)) return;
        value = static_cast<float>(v);
        break;
      }
      case 'T':
      case 'I': value = 1.f; break;
      case 'F': break;
      case 'N': has = false; break;
      case 's':
      case 'S': {
        std::string_view s;
        if (!reader.nextString(s)) return;
        if (message.text.empty()) message.text.assign(s);
        has = false;
        break;
      }
      case 'b': {
        if (reader.remaining() < 4) return;
        std::span<const std::uint8_t> blob;
        reader.nextBlob(blob);  // a blob too long for the message keeps its slot, without a value
        has = false;
        break;
      }
      case 'm':
        if (!reader.skipMidi()) return;
        has = false;
        break;
      case 't': {
        std::int64_t v = 0;
        if (!reader.nextInt64(v)) return;
        has = false;
        break;
      }
      default: return;
    }
    message.values.push_back(value);
    message.hasValue.push_back(has ? 1 : 0);
  }
}

void parseOscPacket(const std::uint8_t* bytes, int length, std::string_view sender, double time,
                    std::vector<OscMessage>& out) {
  OscSink sink{out, out.size()};
  oscParseAt(bytes, length, sender, time, 0, sink);
}

std::size_t parseOscPacketInto(const std::uint8_t* bytes, int length, std::string_view sender, double time,
                               std::vector<OscMessage>& out) {
  OscSink sink{out, 0};
  oscParseAt(bytes, length, sender, time, 0, sink);
  return sink.used;
}

int writeOscMessage(std::uint8_t* buffer, int capacity, std::string_view address, const char* typeTags,
                    std::span<const OscArg> args) {
  if (capacity <= 0) return kOscAddressTooLong;
  std::memset(buffer, 0, static_cast<std::size_t>(capacity));
  if (address.size() >= static_cast<std::size_t>(capacity)) return kOscAddressTooLong;
  std::memcpy(buffer, address.data(), address.size());
  int pos = oscPadAfter(static_cast<int>(address.size()));
  if (!typeTags) return kOscTagsTooLong;
  if (*typeTags == ',') ++typeTags;
  const std::size_t tagCount = std::strlen(typeTags);
  // The padded end must fit too, so that a capacity not a multiple of 4
  // never yields a length beyond the buffer.
  if (static_cast<std::size_t>(pos) + 1 + tagCount >= static_cast<std::size_t>(capacity) ||
      oscPadAfter(pos + 1 + static_cast<int>(tagCount)) > capacity) {
    return kOscTagsTooLong;
  }
  buffer[pos] = ',';
  std::memcpy(buffer + pos + 1, typeTags, tagCount);
  pos = oscPadAfter(pos + 1 + static_cast<int>(tagCount));
  std::size_t next = 0;
  for (std::size_t k = 0; k < tagCount; ++k) {
    const char tag = typeTags[k];
    if (tag == 'T' || tag == 'F' || tag == 'N' || tag == 'I') continue;
    const OscArg empty;
    const OscArg& arg = next < args.size() ? args[next] : empty;
    ++next;
    const auto fits = [&](std::size_t bytes) { return static_cast<std::size_t>(pos) + bytes <= static_cast<std::size_t>(capacity); };
    switch (tag) {
      case 'i':
        if (!fits(4)) return kOscArgumentTooLong;
        oscStore32(buffer + pos, static_cast<std::uint32_t>(static_cast<std::int32_t>(arg.i)));
        pos += 4;
        break;
      case 'f': {
        if (!fits(4)) return kOscArgumentTooLong;
        const float f = static_cast<float>(arg.d);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        oscStore32(buffer + pos, bits);
        pos += 4;
        break;
      }
      case 'd': {
        if (!fits(8)) return kOscArgumentTooLong;
        std::uint64_t bits;
        std::memcpy(&bits, &arg.d, 8);
        oscStore64(buffer + pos, bits);
        pos += 8;
        break;
      }
      case 'h':
      case 't':
        if (!fits(8)) return kOscArgumentTooLong;
        oscStore64(buffer + pos, static_cast<std::uint64_t>(arg.i));
        pos += 8;
        break;
      case 'm':
        if (!fits(4)) return kOscArgumentTooLong;
        std::memcpy(buffer + pos, arg.bytes.data(), std::min<std::size_t>(4, arg.bytes.size()));
        pos += 4;
        break;
      case 's':
      case 'S': {
        if (!fits(arg.s.size() + 1) || !fits(static_cast<std::size_t>(oscPadAfter(pos + static_cast<int>(arg.s.size())) - pos))) {
          return kOscArgumentTooLong;
        }
        std::memcpy(buffer + pos, arg.s.data(), arg.s.size());
        pos = oscPadAfter(pos + static_cast<int>(arg.s.size()));
        break;
      }
      case 'b': {
        const std::size_t padded = (arg.bytes.size() + 3) & ~std::size_t{3};
        if (!fits(4 + padded)) return kOscArgumentTooLong;
        oscStore32(buffer + pos, static_cast<std::uint32_t>(arg.bytes.size()));
        if (!arg.bytes.empty()) std::memcpy(buffer + pos + 4, arg.bytes.data(), arg.bytes.size());
        pos += 4 + static_cast<int>(padded);
        break;
      }
      default: return kOscUnknownTag;
    }
  }
  return pos;
}

int writeOscFloat(std::uint8_t* buffer, int capacity, std::string_view address, float value) {
  OscArg arg;
  arg.d = value;
  return writeOscMessage(buffer, capacity, address, ",f", std::span<const OscArg>(&arg, 1));
}

std::string describeOscMessage(const OscMessage& message) {
  std::string text;
  describeOscMessageInto(message, text);
  return text;
}

void describeOscMessageInto(const OscMessage& message, std::string& text) {
  text.assign(message.address);
  if (message.values.empty()) {
    text += "  (impulse)";
    return;
  }
  text += "  ";
  const std::size_t shown = std::min<std::size_t>(4, message.values.size());
  for (std::size_t k = 0; k < shown; ++k) {
    if (k) text += ", ";
    if (!message.hasValue[k]) {
      text += "-";
      continue;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.3g", static_cast<double>(message.values[k]));
    text += number;
  }
  if (message.values.size() > 4) text += ", \xE2\x80\xA6";
}

bool hasOscPatternChars(std::string_view text) { return text.find_first_of("?*[]{}") != std::string_view::npos; }

}  // namespace ovrak::protocols
