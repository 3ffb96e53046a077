#pragma once
// The catalogue records of the four kinds of content and the lookup of a
// generator by its id (file name of a plug-in, component or shader; path of
// a clip), shared by the engine and the application without either knowing
// the catalogues. Every resolver operation may be called from any thread;
// the records are shared read-only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/VideoClipInfo.h"

namespace ovrak::isf {
struct Document;
}  // namespace ovrak::isf

namespace ovrak {

namespace ffgl {
union Mixed;
using PlugMainEntry = Mixed (*)(std::uint32_t, Mixed, void*);
}  // namespace ffgl

// One FFGL plug-in library. Never changed once the loader returns it; the
// library stays mapped while any copy of `module` lives (the catalogue, the
// hosts and the players that play it), and is unmapped with the last one.
// A host given the record by reference takes its own share of it.
struct PluginInfo : std::enable_shared_from_this<PluginInfo> {
  std::string path;
  std::string fileName;  // catalogue key and generator id
  std::shared_ptr<void> module;  // the mapped library; empty when none
  ffgl::PlugMainEntry entry = nullptr;
  // Records made by hand (stand-ins, tests) count as playable; the loader
  // sets it from the library.
  bool loaded = true;
  std::string error;     // why loading failed
  std::string name;      // from the information record, at most 16 characters
  std::string pluginId;  // the 4-byte unique id
  int type = 0;          // FFGL plug-in type: 0 effect, 1 source, 2 mixer
  std::int64_t modified = 0;  // seconds; 0 when unknown
  std::vector<std::uint8_t> thumbnail;  // 4 bytes a pixel, most significant byte first
  std::int32_t thumbnailWidth = 0;
  std::int32_t thumbnailHeight = 0;
};

struct ToxInfo {
  std::string path;
  std::string fileName;  // catalogue key and generator id
  std::string name;      // display name: the file name without ".tox", '_' as blanks
  std::int64_t modified = 0;  // seconds; 0 when unknown
};

struct IsfInfo {
  std::string path;        // full file path
  std::string fileName;    // catalogue key and generator id
  std::string stem;        // file name without extension
  std::string vertexPath;  // companion vertex shader, empty when none
  std::int64_t modified = 0;        // of the .fs file, seconds; 0 when unreadable
  std::int64_t vertexModified = 0;  // of the companion; 0 when none
  std::string fragmentSource;  // translated for the compositor's GLSL version
  std::string vertexSource;
  bool headerOk = true;
  std::string headerError;
  int isfKind = 0;  // from the header: 0 source, 1 filter (takes an input image), 2 transition
  // The parsed header; empty when it did not parse (headerError says why).
  std::shared_ptr<const isf::Document> document;
};

struct ClipEntry {
  std::string path;      // absolute and lexically normal; catalogue key
  std::string fileName;  // last path component, with extension
  std::string name;      // file stem: display name
  std::int64_t modified = 0;  // seconds since the epoch; 0 when unreadable
  std::optional<video::ClipInfo> info;  // the probe result, once one succeeded
  bool listed = false;   // found by a scan of the clip folders
};

namespace video {
// The library's facts of a clip; `known` only once a probe succeeded.
ClipSummary summarizeClip(const ClipEntry& entry);
}  // namespace video

class GeneratorResolver {
 public:
  virtual ~GeneratorResolver() = default;
  virtual std::shared_ptr<const PluginInfo> findPlugin(const std::string& name) const = 0;
  virtual std::shared_ptr<const ToxInfo> findComponent(const std::string& name) const = 0;
  virtual bool hasComponents() const = 0;
  virtual std::shared_ptr<const IsfInfo> findShader(const std::string& name) const = 0;
  // The shader records changed since the last call, handed out once.
  virtual std::vector<std::shared_ptr<const IsfInfo>> takeShaderChanges() = 0;
  virtual std::shared_ptr<const IsfInfo> shaderState() const = 0;
  // Empty for an empty path or a file no record can be made for.
  virtual std::shared_ptr<const ClipEntry> findClip(const std::string& path) = 0;
};

// The kind of source a generator id names.
enum class SourceKind : int { Plugin = 0, Component = 1, Shader = 2, Clip = 3, Router = 4 };

// Byte-for-byte suffix test.
bool endsWith(std::string_view text, std::string_view suffix);
// Exactly "ovrak:router" or "ovrak:router-fx".
bool isRouterId(std::string_view id);
// The extension of the last path component, without case, is a video one.
bool isClipPath(std::string_view path);
// Router, else ".tox" component, else ".fs" shader (both case-sensitive),
// else a clip path, else a plug-in id.
SourceKind sourceKindOf(std::string_view id);

}  // namespace ovrak
