#pragma once
// How the engine's generator hosts and the application find a generator by
// its id (file name of a plug-in, component or shader; path of a clip)
// without knowing the catalogues. Every operation may be called from any
// thread; the records are shared read-only.
#include <memory>
#include <string>
#include <vector>

namespace ovrak {

struct PluginInfo;
struct ToxInfo;
struct IsfInfo;
struct ClipEntry;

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

}  // namespace ovrak
