#include "ovrak/GeneratorResolver.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ovrak {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isRouterId(std::string_view id) { return id == "ovrak:router" || id == "ovrak:router-fx"; }

bool isClipPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos && slash > dot) return false;
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static constexpr std::array<std::string_view, 8> kClips{".mov", ".mp4", ".m4v", ".mkv", ".webm", ".avi", ".mxf", ".gif"};
  return std::find(kClips.begin(), kClips.end(), ext) != kClips.end();
}

SourceKind sourceKindOf(std::string_view id) {
  if (isRouterId(id)) return SourceKind::Router;
  if (endsWith(id, ".tox")) return SourceKind::Component;
  if (endsWith(id, ".fs")) return SourceKind::Shader;
  if (isClipPath(id)) return SourceKind::Clip;
  return SourceKind::Plugin;
}

video::ClipSummary video::summarizeClip(const ClipEntry& entry) {
  video::ClipSummary s;
  if (!entry.info) return s;
  const video::ClipInfo& i = *entry.info;
  s.known = true;
  s.width = i.width;
  s.height = i.height;
  s.durationSeconds = i.durationSeconds;
  s.framesPerSecond = i.frameRateNum >= 1 && i.frameRateDen >= 1 ? double(i.frameRateNum) / i.frameRateDen : 30.0;
  s.codec = i.codec;
  s.allIntra = i.allIntra;
  s.hasAlpha = i.hasAlpha;
  return s;
}

}  // namespace ovrak
