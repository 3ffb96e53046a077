#include "DxvDecoder.h"

#include <algorithm>
#include <cstring>

namespace ovrak::dxv {

namespace {

// Every refusal unwinds to decode() as this; nothing else throws here.
struct Refusal {
  const char* text;
};

[[noreturn]] void refuse(const char* text) { throw Refusal{text}; }

constexpr const char* kEndsInside = "the packet ends inside its payload";
constexpr const char* kBeforeTexture = "a back-reference reaches before the texture";
constexpr const char* kPastTexture = "the payload runs past the texture";

// One cursor over the packet that never passes its end.
struct DxvCursor {
  const std::uint8_t* begin;
  const std::uint8_t* end;
  const std::uint8_t* at;

  std::size_t left() const { return std::size_t(end - at); }
  std::size_t tell() const { return std::size_t(at - begin); }
  void need(std::size_t n) const {
    if (left() < n) refuse(kEndsInside);
  }
  void seek(std::size_t offset) {
    if (offset > std::size_t(end - begin)) refuse(kEndsInside);
    at = begin + offset;
  }
  std::uint8_t u8() {
    need(1);
    return *at++;
  }
  std::uint32_t u16() {
    need(2);
    const std::uint32_t v = std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8;
    at += 2;
    return v;
  }
  std::uint32_t u32() {
    need(4);
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    at += 4;
    return v;
  }
  void bytes(std::uint8_t* out, std::size_t n) {
    need(n);
    std::memcpy(out, at, n);
    at += n;
  }
};

// A count that continues in 16-bit numbers for as long as each is 0xFFFF.
std::int64_t extendCount(DxvCursor& c, std::int64_t count) {
  for (;;) {
    const std::uint32_t v = c.u16();
    count += v;
    if (v != 0xFFFF) return count;
  }
}

// Two-bit opcodes, lowest first, from 32-bit words read when needed.
struct TwoBitOps {
  std::uint32_t word = 0;
  int left = 0;
  int next(DxvCursor& c) {
    if (left == 0) {
      word = c.u32();
      left = 16;
    }
    const int op = int(word & 3);
    word >>= 2;
    --left;
    return op;
  }
};

inline std::uint32_t loadWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void storeWord(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

void decodeDxt1(DxvCursor& c, std::vector<std::uint8_t>& plane) {
  std::uint8_t* tex = plane.data();
  const std::size_t n = plane.size() / 4;
  if (n < 2) refuse("the texture is too small");
  c.bytes(tex, 8);
  std::size_t pos = 2;
  TwoBitOps ops;
  auto distance = [&](int op) -> std::size_t {
    if (op == 1) return 2;
    if (op == 2) return 2 * std::size_t(c.u8()) + 4;
    return 2 * std::size_t(c.u16()) + 516;
  };
  while (pos + 2 <= n) {
    const int op = ops.next(c);
    if (op != 0) {
      const std::size_t d = distance(op);
      if (d > pos) refuse(kBeforeTexture);
      storeWord(tex + 4 * pos, loadWord(tex + 4 * (pos - d)));
      storeWord(tex + 4 * (pos + 1), loadWord(tex + 4 * (pos + 1 - d)));
    } else {
      for (int k = 0; k < 2; ++k) {
        const int one = ops.next(c);
        const std::size_t p = pos + std::size_t(k);
        if (one == 0) {
          storeWord(tex + 4 * p, c.u32());
        } else {
          const std::size_t d = distance(one);
          if (d > p) refuse(kBeforeTexture);
          storeWord(tex + 4 * p, loadWord(tex + 4 * (p - d)));
        }
      }
    }
    pos += 2;
  }
}

void decodeDxt5(DxvCursor& c, std::vector<std::uint8_t>& plane) {
  std::uint8_t* tex = plane.data();
  const std::size_t n = plane.size() / 4;
  if (n < 4) refuse("the texture is too small");
  c.bytes(tex, 16);
  std::size_t pos = 4;
  std::int64_t run = 0;
  TwoBitOps ops;
  auto copyPair = [&](std::size_t to, std::size_t from) {
    storeWord(tex + 4 * to, loadWord(tex + 4 * from));
    storeWord(tex + 4 * (to + 1), loadWord(tex + 4 * (from + 1)));
  };
  auto secondDistance = [&](int op) -> std::size_t {
    switch (op) {
      case 0: return 0;
      case 1: return 4;
      case 2: return 4 * (std::size_t(c.u8()) + 2);
      default: return 4 * (std::size_t(c.u16()) + 258);
    }
  };
  while (pos + 2 <= n) {
    if (run > 0) {
      --run;
      copyPair(pos, pos - 4);
    } else {
      if (c.left() == 0) refuse(kEndsInside);
      const int op = ops.next(c);
      if (op == 0) {
        std::int64_t count = std::int64_t(c.u8()) + 1;
        if (count == 256) count = extendCount(c, count);
        count = std::min<std::int64_t>(count, std::int64_t(n));
        for (std::int64_t i = 0; i < count && pos + 4 <= n; ++i) {
          std::memmove(tex + 4 * pos, tex + 4 * (pos - 4), 16);
          pos += 4;
        }
        continue;
      }
      if (op == 1) {
        run = c.u8();
        if (run == 255) run = extendCount(c, run);
        run = std::min<std::int64_t>(run, std::int64_t(n));
        copyPair(pos, pos - 4);
      } else if (op == 2) {
        const std::size_t d = 4 * std::size_t(c.u16()) + 8;
        if (d > pos || pos - d + 2 > n) refuse(kBeforeTexture);
        copyPair(pos, pos - d);
      } else {
        storeWord(tex + 4 * pos, c.u32());
        storeWord(tex + 4 * (pos + 1), c.u32());
      }
    }
    const int op = ops.next(c);
    const std::size_t d = secondDistance(op);
    if (d > pos + 2) refuse(kBeforeTexture);
    if (pos + 4 > n) refuse(kPastTexture);
    if (op != 0) {
      copyPair(pos + 2, pos + 2 - d);
    } else {
      for (std::size_t p = pos + 2; p < pos + 4; ++p) {
        const int one = ops.next(c);
        const std::size_t dd = secondDistance(one);
        if (dd > p) refuse(kBeforeTexture);
        storeWord(tex + 4 * p, one == 0 ? c.u32() : loadWord(tex + 4 * (p - dd)));
      }
    }
    pos += 4;
  }
}

void decodeLzf(DxvCursor& c, std::vector<std::uint8_t>& plane) {
  std::uint8_t* tex = plane.data();
  const std::size_t room = plane.size();
  std::size_t out = 0;
  while (c.left() > 2) {
    const std::uint32_t ctrl = c.u8();
    if (ctrl < 32) {
      const std::size_t len = ctrl + 1;
      c.need(len);
      const std::size_t take = std::min(len, room - out);
      std::memcpy(tex + out, c.at, take);
      out += take;
      c.at += len;
    } else {
      std::size_t len = (ctrl >> 5) + 2;
      if (len == 9) len = std::size_t(c.u8()) + 9;
      const std::size_t distance = (std::size_t(ctrl & 31) << 8) + c.u8() + 1;
      if (distance > out) refuse("an LZF back-reference reaches before the texture");
      for (std::size_t i = 0; i < len && out < room; ++i, ++out) tex[out] = tex[out - distance];
    }
  }
  std::memset(tex + out, 0, room - out);
}

// --- entropy-coded opcodes ---

struct FrequencyTable {
  std::uint32_t f[256];
  int count;
};

void readFrequencies(DxvCursor& c, FrequencyTable& table) {
  std::uint64_t buffer = c.u32() >> 2;
  int bits = 30, width = 10;
  std::uint32_t remaining = 1024, half = 512;
  int symbols = 0;
  while (remaining > 0) {
    if (symbols == 256) refuse("an opcode table has more than 256 symbols");
    const std::uint32_t f = std::uint32_t(buffer & ((1u << width) - 1));
    if (f > remaining) refuse("an opcode table's frequencies overrun");
    buffer >>= width;
    bits -= width;
    if (bits < 16) {
      buffer |= std::uint64_t(c.u16()) << bits;
      bits += 16;
    }
    remaining -= f;
    if (remaining < half) {
      half >>= 1;
      --width;
    }
    table.f[symbols++] = f;
  }
  while (symbols > 0 && table.f[symbols - 1] == 0) --symbols;
  if (symbols == 0) refuse("an opcode table is empty");
  table.count = symbols;
  if (bits >= 16) c.at -= 2;
}

struct OpcodeSlot {
  std::uint8_t symbol;
  std::uint8_t bits;
  std::uint16_t next;
};

void readOpcodes(DxvCursor& c, std::uint8_t* dst, std::size_t count) {
  FrequencyTable table;
  readFrequencies(c, table);
  OpcodeSlot slots[1024];
  {
    int k = 0;
    std::uint32_t upto = table.f[0];
    for (std::uint32_t j = 0; j < 1024; ++j) {
      while (j >= upto) upto += table.f[++k];
      slots[(1024u - (383u * j) % 1024u) % 1024u].symbol = std::uint8_t(k);
    }
    std::uint32_t counter[256];
    std::copy(table.f, table.f + table.count, counter);
    for (OpcodeSlot& s : slots) {
      const std::uint32_t v = counter[s.symbol]++;
      int high = 31;
      while (!(v >> high)) --high;
      s.bits = std::uint8_t(10 - high);
      s.next = std::uint16_t((v << s.bits) - 1024);
    }
  }
  const std::uint8_t* start = c.at;
  const std::uint32_t n = c.u32();
  const std::size_t byteLength = (std::size_t(n) + 7) / 8;
  if (byteLength <= 4 || byteLength > std::size_t(c.end - start)) refuse("an opcode bitstream overruns the packet");
  std::size_t offset = byteLength - 4;
  std::uint32_t w = loadWord(start + offset);
  const int lead = int((n - 1) & 7);
  std::uint32_t state = (w >> (15 + lead)) & 1023;
  int used = 17 - lead;
  for (std::size_t i = 0; i < count; ++i) {
    const OpcodeSlot& s = slots[state];
    dst[i] = s.symbol;
    const std::uint32_t extra = s.bits ? ((w << used) >> 1 >> (31 - s.bits)) : 0;
    used += s.bits;
    const std::size_t back = std::size_t(used) / 8;
    if (back > offset) refuse("an opcode bitstream runs out");
    offset -= back;
    used &= 7;
    state = (s.next + extra) & 1023;
    w = loadWord(start + offset);
  }
  c.at = start + byteLength;
}

// --- cgo sections ---

struct CgoLane {
  const std::uint8_t* ops = nullptr;
  std::size_t opCount = 0, opIndex = 0;
  std::int64_t run = 0;
  std::int32_t t2[256];
  std::int32_t t3[256];
};

inline unsigned hashSlot(std::uint32_t v) { return (v * 0x9E3779B1u) >> 24; }

void enterT2(CgoLane& lane, const std::uint8_t* tex, std::size_t at) {
  lane.t2[hashSlot(std::uint32_t(tex[at]) | std::uint32_t(tex[at + 1]) << 8)] = std::int32_t(at);
}
void enterT3(CgoLane& lane, const std::uint8_t* tex, std::size_t at) {
  const std::uint32_t v = std::uint32_t(tex[at + 2]) | std::uint32_t(tex[at + 3]) << 8 | std::uint32_t(tex[at + 4]) << 16;
  lane.t3[hashSlot(v)] = std::int32_t(at + 2);
}

void cgoStep(DxvCursor& c, CgoLane& lane, std::uint8_t* tex, std::size_t size, std::size_t at, std::size_t stride) {
  if (at + 8 > size) refuse(kPastTexture);
  std::uint8_t* b = tex + at;
  const std::uint8_t* prev = tex + at - stride;
  if (lane.run > 0) {
    --lane.run;
    std::memcpy(b, prev, 8);
    return;
  }
  if (lane.opIndex >= lane.opCount) refuse("a cgo lane ran out of opcodes");
  const int op = lane.ops[lane.opIndex++];
  auto slot2 = [&]() -> const std::uint8_t* {
    const std::int32_t o = lane.t2[c.u8()];
    if (o < 0) refuse("a cgo opcode names an empty table slot");
    return tex + o;
  };
  auto slot3 = [&]() -> const std::uint8_t* {
    const std::int32_t o = lane.t3[c.u8()];
    if (o < 0) refuse("a cgo opcode names an empty table slot");
    return tex + o;
  };
  auto backRef = [&]() -> const std::uint8_t* {
    const std::size_t d = (std::size_t(c.u16()) + 1) * stride;
    if (d > at) refuse(kBeforeTexture);
    return tex + at - d;
  };
  bool e2 = false, e3 = false;
  switch (op) {
    case 0: {
      std::int64_t count = c.u8();
      if (count == 255) count = extendCount(c, count);
      lane.run = std::min<std::int64_t>(count, std::int64_t(size)) + 3;
      std::memcpy(b, prev, 8);
      break;
    }
    case 1: std::memcpy(b, prev, 8); break;
    case 2: std::memcpy(b, backRef(), 8); e2 = e3 = true; break;
    case 3: c.bytes(b, 8); e2 = e3 = true; break;
    case 4: {
      const std::uint8_t* s = slot3();
      c.bytes(b, 2);
      std::memcpy(b + 2, s, 3);
      c.bytes(b + 5, 3);
      e2 = true;
      break;
    }
    case 5: {
      const std::uint8_t* s = slot3();
      c.bytes(b, 5);
      std::memcpy(b + 5, s, 3);
      e2 = e3 = true;
      break;
    }
    case 6: {
      const std::uint8_t* s = slot3();
      const std::uint8_t* t = slot3();
      c.bytes(b, 2);
      std::memcpy(b + 2, s, 3);
      std::memcpy(b + 5, t, 3);
      e2 = true;
      break;
    }
    case 7: {
      const std::uint8_t* r = backRef();
      c.bytes(b, 2);
      std::memcpy(b + 2, r + 2, 6);
      e2 = e3 = true;
      break;
    }
    case 8: {
      const std::uint8_t* s = slot2();
      std::memcpy(b, s, 2);
      c.bytes(b + 2, 6);
      e3 = true;
      break;
    }
    case 9:
    case 10: {
      const std::uint8_t* s = slot2();
      const std::uint8_t* t = slot3();
      std::memcpy(b, s, 2);
      if (op == 9) {
        std::memcpy(b + 2, t, 3);
        c.bytes(b + 5, 3);
      } else {
        c.bytes(b + 2, 3);
        std::memcpy(b + 5, t, 3);
      }
      e3 = true;
      break;
    }
    case 11: {
      const std::uint8_t* s = slot2();
      const std::uint8_t* t = slot3();
      const std::uint8_t* u = slot3();
      std::memcpy(b, s, 2);
      std::memcpy(b + 2, t, 3);
      std::memcpy(b + 5, u, 3);
      break;
    }
    case 12: {
      const std::uint8_t* s = slot2();
      const std::uint8_t* r = backRef();
      std::memcpy(b, s, 2);
      std::memcpy(b + 2, r + 2, 6);
      e3 = true;
      break;
    }
    case 13:
      std::memcpy(b, prev, 2);
      c.bytes(b + 2, 6);
      e3 = true;
      break;
    case 14:
    case 15: {
      const std::uint8_t* t = slot3();
      std::memcpy(b, prev, 2);
      if (op == 14) {
        std::memcpy(b + 2, t, 3);
        c.bytes(b + 5, 3);
      } else {
        c.bytes(b + 2, 3);
        std::memcpy(b + 5, t, 3);
      }
      e3 = true;
      break;
    }
    case 16: {
      const std::uint8_t* t = slot3();
      const std::uint8_t* u = slot3();
      std::memcpy(b, prev, 2);
      std::memcpy(b + 2, t, 3);
      std::memcpy(b + 5, u, 3);
      break;
    }
    case 17: {
      const std::uint8_t* r = backRef();
      std::memcpy(b, prev, 2);
      std::memcpy(b + 2, r + 2, 6);
      e3 = true;
      break;
    }
    default: refuse("an unknown cgo opcode");
  }
  if (e2) enterT2(lane, tex, at);
  if (e3) enterT3(lane, tex, at);
}

void decodeCgoSection(DxvCursor& c, std::vector<std::uint8_t>& plane, int lanes, std::size_t maxOps,
                      std::vector<std::uint8_t>* opBuffers) {
  const std::size_t sectionStart = c.tell();
  const std::uint32_t opOffset = c.u32();
  std::uint32_t counts[2] = {};
  for (int i = 0; i < lanes; ++i) counts[i] = c.u32();
  const std::size_t dataStart = c.tell();
  const std::size_t header = 4 + 4 * std::size_t(lanes);
  if (opOffset < header || opOffset - header > c.left()) refuse("a cgo section's opcode offset is out of range");
  c.seek(sectionStart + opOffset);
  std::size_t opBytes = 0;
  CgoLane laneState[2];
  for (int i = 0; i < lanes; ++i) {
    if (counts[i] > maxOps) refuse("a cgo section announces too many opcodes");
    std::vector<std::uint8_t>& ops = opBuffers[i];
    if (ops.size() < maxOps) ops.resize(maxOps);
    const std::size_t before = c.tell();
    c.need(1);
    const int coding = *c.at & 3;
    if (coding == 0) {
      c.at += 1;
      c.bytes(ops.data(), counts[i]);
    } else if (coding == 1) {
      c.at += 1;
      std::memset(ops.data(), c.u8(), counts[i]);
    } else {
      readOpcodes(c, ops.data(), counts[i]);
    }
    opBytes += c.tell() - before;
    laneState[i].ops = ops.data();
    laneState[i].opCount = counts[i];
    std::fill(std::begin(laneState[i].t2), std::end(laneState[i].t2), -1);
    std::fill(std::begin(laneState[i].t3), std::end(laneState[i].t3), -1);
  }
  c.seek(dataStart);
  const std::size_t size = plane.size();
  const std::size_t stride = 8 * std::size_t(lanes);
  if (size < stride) refuse("the texture is too small");
  std::uint8_t* tex = plane.data();
  c.bytes(tex, stride);
  for (int i = 0; i < lanes; ++i) {
    enterT2(laneState[i], tex, 8 * std::size_t(i));
    enterT3(laneState[i], tex, 8 * std::size_t(i));
  }
  if (size >= 2 * stride)
    for (std::size_t group = stride; group + stride <= size; group += stride)
      for (int i = 0; i < lanes; ++i) cgoStep(c, laneState[i], tex, size, group + 8 * std::size_t(i), stride);
  c.seek(sectionStart + opOffset + opBytes);
}

}  // namespace

int blockBytes(BlockFormat format) { return (format == BlockFormat::Bc1 || format == BlockFormat::Bc4) ? 8 : 16; }

void codedSize(DxvKind kind, int width, int height, int& codedWidth, int& codedHeight) {
  const int rowAlign = (kind == DxvKind::YCoCg || kind == DxvKind::YCoCgAlpha) ? 8 : 4;
  codedWidth = (width + 15) / 16 * 16;
  codedHeight = (height + rowAlign - 1) / rowAlign * rowAlign;
}

void layoutFrame(DxvKind kind, int width, int height, DxvFrame& frame) {
  frame.kind = kind;
  frame.width = width;
  frame.height = height;
  codedSize(kind, width, height, frame.codedWidth, frame.codedHeight);
  const int cw = frame.codedWidth, ch = frame.codedHeight;
  auto setPlane = [](DxvPlane& p, BlockFormat f, int w, int h) {
    p.format = f;
    p.width = w;
    p.height = h;
    p.bytes.resize(std::size_t(w / 4) * std::size_t(h / 4) * std::size_t(blockBytes(f)));
  };
  switch (kind) {
    case DxvKind::Dxt1:
    case DxvKind::Dxt5:
      frame.planes.resize(1);
      setPlane(frame.planes[0], kind == DxvKind::Dxt1 ? BlockFormat::Bc1 : BlockFormat::Bc3, cw, ch);
      break;
    case DxvKind::YCoCg:
    case DxvKind::YCoCgAlpha:
      frame.planes.resize(2);
      setPlane(frame.planes[0], kind == DxvKind::YCoCg ? BlockFormat::Bc4 : BlockFormat::Bc5, cw, ch);
      setPlane(frame.planes[1], BlockFormat::Bc5, cw / 2, ch / 2);
      break;
  }
}

const char* kindTag(DxvKind kind) {
  switch (kind) {
    case DxvKind::Dxt1: return "1TXD";
    case DxvKind::Dxt5: return "5TXD";
    case DxvKind::YCoCg: return "6GCY";
    default: return "01GY";
  }
}

DecodeResult decode(const std::uint8_t* packet, std::size_t size, int width, int height, DxvFrame& frame) {
  try {
    if (width < 1 || width > 16384 || height < 1 || height > 16384) refuse("the frame size is out of range");
    if (!packet || size < 4) refuse("the packet is too short for a header");
    DxvCursor c{packet, packet + size, packet};
    int kind = -1;
    for (int k = 0; k < 4; ++k)
      if (std::memcmp(packet, kindTag(DxvKind(k)), 4) == 0) kind = k;
    bool raw = false, newStyle = kind >= 0;
    std::size_t payload = 0, headerBytes = 0;
    if (newStyle) {
      if (size < 12) refuse("the packet is too short for a DXV3 header");
      raw = packet[6] != 0;
      payload = loadWord(packet + 8);
      headerBytes = 12;
      if (raw && (kind == int(DxvKind::YCoCg) || kind == int(DxvKind::YCoCgAlpha)))
        refuse("a raw YCoCg payload (layout unknown)");
    } else {
      const std::uint8_t flags = packet[3];
      raw = flags & 0x80;
      if (flags & 0x40)
        kind = int(DxvKind::Dxt5);
      else if ((flags & 0x20) || (flags & 0x0F) == 2)
        kind = int(DxvKind::Dxt1);
      else
        refuse("an unknown DXV header (neither a DXV3 tag nor a DXT1 / DXT5 type)");
      payload = std::size_t(packet[0]) | std::size_t(packet[1]) << 8 | std::size_t(packet[2]) << 16;
      headerBytes = 4;
    }
    if (payload != size - headerBytes) refuse("the payload size disagrees with the packet");
    c.at += headerBytes;
    layoutFrame(DxvKind(kind), width, height, frame);
    std::vector<std::uint8_t>& plane0 = frame.planes[0].bytes;
    if (raw) {
      c.bytes(plane0.data(), plane0.size());
    } else if (!newStyle) {
      decodeLzf(c, plane0);
    } else if (kind == int(DxvKind::Dxt1)) {
      decodeDxt1(c, plane0);
    } else if (kind == int(DxvKind::Dxt5)) {
      decodeDxt5(c, plane0);
    } else {
      const std::size_t blocks = std::size_t(frame.codedWidth) * std::size_t(frame.codedHeight);
      decodeCgoSection(c, plane0, kind == int(DxvKind::YCoCg) ? 1 : 2, blocks / 16, frame.ops);
      decodeCgoSection(c, frame.planes[1].bytes, 2, blocks / 32, frame.ops);
    }
    return {true, {}};
  } catch (const Refusal& r) {
    return {false, r.text};
  }
}

}  // namespace ovrak::dxv
