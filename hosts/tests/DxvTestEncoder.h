#pragma once
// A small DXV writer for the tests (Debian's FFmpeg cannot write DXV): block
// planes from stb_dxt, each of the packet codings our decoder reads, and a
// clip container written with libavformat.
#include <cstdint>
#include <string>
#include <vector>

#include "DxvDecoder.h"

namespace ovrak::test {

// Block planes of an RGBA picture (rows top first) as `kind` lays them out.
dxv::DxvFrame dxvBlocksOf(dxv::DxvKind kind, const std::uint8_t* rgba, int width, int height);

enum class DxvCoding { Raw, Lzf, Coded };
// One packet of the frame's planes; Raw and Lzf only for Dxt1 and Dxt5, Coded for every kind.
std::vector<std::uint8_t> dxvPacket(const dxv::DxvFrame& frame, DxvCoding coding);

// Writes the packets as a DXV clip at 30 frames per second; false on failure.
bool writeDxvClip(const std::string& path, int width, int height, const std::vector<std::vector<std::uint8_t>>& packets);

}  // namespace ovrak::test
