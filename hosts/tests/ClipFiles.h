#pragma once
// Clips for the video tests, made by the ffmpeg command in a folder of the
// test's own: frames of a known pattern whose top half tells the frame number
// and whose bottom band holds four saturated colours.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ovrak::test {

constexpr int kClipW = 64;
constexpr int kClipH = 36;

// A fresh folder under the system's temporary folder, removed with the object.
struct ClipFolder {
  ClipFolder();
  ~ClipFolder();
  std::filesystem::path path;
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// RGB24 picture of frame `n`, rows top first.
std::vector<std::uint8_t> clipFramePattern(int n);
// The frame number shown by an RGBA picture (rows top first) of the pattern; -1 when none fits.
int clipFrameNumberOf(const std::uint8_t* rgbaTopFirst, int width);

// Encodes `frames` pattern frames at 30 per second with the ffmpeg arguments
// `codecArgs` (placed between the raw input and the output path). False with
// the command's output in `log` on failure.
bool makeClip(const std::string& out, int frames, const std::string& codecArgs, std::string* log = nullptr);
// Every frame of `clip` as ffmpeg turns it into RGBA (rows top first).
std::vector<std::vector<std::uint8_t>> referenceFrames(const std::string& clip);
// Runs a shell command; its exit status, with the output in `log`.
int runCommand(const std::string& command, std::string* log = nullptr);

}  // namespace ovrak::test
