#include "ClipFiles.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>

namespace ovrak::test {

namespace {

constexpr std::array<std::array<std::uint8_t, 3>, 4> kBand = {
    {{200, 40, 40}, {40, 200, 60}, {50, 60, 210}, {220, 200, 30}}};

std::uint8_t digitLevel(int d) { return std::uint8_t(20 + 14 * d); }

}  // namespace

ClipFolder::ClipFolder() {
  static std::atomic<int> serial{0};
  std::random_device rd;
  path = std::filesystem::temp_directory_path() /
         ("ovrak-clips-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path);
}

ClipFolder::~ClipFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::vector<std::uint8_t> clipFramePattern(int n) {
  std::vector<std::uint8_t> rgb(std::size_t(kClipW) * kClipH * 3);
  for (int y = 0; y < kClipH; ++y)
    for (int x = 0; x < kClipW; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * kClipW + x) * 3];
      if (y < 24) {
        const std::uint8_t g = digitLevel(x < 32 ? n % 16 : (n / 16) % 16);
        p[0] = p[1] = p[2] = g;
      } else {
        const auto& c = kBand[std::size_t(x / 16)];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      }
    }
  return rgb;
}

int clipFrameNumberOf(const std::uint8_t* rgba, int width) {
  auto digit = [&](int x, int y) {
    const int g = rgba[(std::size_t(y) * width + x) * 4 + 1];
    const int d = (g - 20 + 7) / 14;
    return (d < 0 || d > 15 || std::abs(g - digitLevel(d)) > 5) ? -1 : d;
  };
  const int lo = digit(width / 4, 10), hi = digit(3 * width / 4, 10);
  return (lo < 0 || hi < 0) ? -1 : hi * 16 + lo;
}

int runCommand(const std::string& command, std::string* log) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  if (log) *log = out;
  return status;
}

bool makeClip(const std::string& out, int frames, const std::string& codecArgs, std::string* log) {
  const std::string raw = out + ".rgb";
  {
    std::ofstream f(raw, std::ios::binary);
    for (int i = 0; i < frames; ++i) {
      const auto p = clipFramePattern(i);
      f.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    }
  }
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " +
                          std::to_string(kClipW) + "x" + std::to_string(kClipH) + " -r 30 -i '" + raw + "' " +
                          codecArgs + " '" + out + "'";
  const int status = runCommand(cmd, log);
  std::filesystem::remove(raw);
  return status == 0;
}

std::vector<std::vector<std::uint8_t>> referenceFrames(const std::string& clip) {
  const std::string raw = clip + ".rgba";
  std::vector<std::vector<std::uint8_t>> frames;
  if (runCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + clip + "' -pix_fmt rgba -f rawvideo '" +
                 raw + "'") != 0)
    return frames;
  std::ifstream f(raw, std::ios::binary);
  const std::size_t size = std::size_t(kClipW) * kClipH * 4;
  for (;;) {
    std::vector<std::uint8_t> frame(size);
    if (!f.read(reinterpret_cast<char*>(frame.data()), std::streamsize(size))) break;
    frames.push_back(std::move(frame));
  }
  std::filesystem::remove(raw);
  return frames;
}

}  // namespace ovrak::test
