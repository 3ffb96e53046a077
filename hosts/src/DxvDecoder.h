#pragma once
// Our own decoder of DXV video packets: undoes only the outer lossless coding
// and leaves the texture's compressed blocks for the GPU. Every inconsistency
// in a packet is refused with a fixed sentence; nothing outside the packet and
// the frame's planes is read or written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak::dxv {

enum class DxvKind : std::int32_t { Dxt1 = 0, Dxt5 = 1, YCoCg = 2, YCoCgAlpha = 3 };
enum class BlockFormat : std::int32_t { Bc1 = 0, Bc3 = 1, Bc4 = 2, Bc5 = 3 };

int blockBytes(BlockFormat format);

struct DxvPlane {
  BlockFormat format = BlockFormat::Bc1;
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // (width / 4) x (height / 4) blocks, top row first
};

struct DxvFrame {
  DxvKind kind = DxvKind::Dxt1;
  std::int32_t width = 0, height = 0;
  std::int32_t codedWidth = 0, codedHeight = 0;
  std::vector<DxvPlane> planes;
  std::vector<std::uint8_t> ops[2];  // opcode buffers reused between packets
};

struct DecodeResult {
  bool ok = false;
  std::string text;
};

void codedSize(DxvKind kind, int width, int height, int& codedWidth, int& codedHeight);
void layoutFrame(DxvKind kind, int width, int height, DxvFrame& frame);
// The four bytes a new-style packet of `kind` starts with.
const char* kindTag(DxvKind kind);

DecodeResult decode(const std::uint8_t* packet, std::size_t size, int width, int height, DxvFrame& frame);

}  // namespace ovrak::dxv
