#pragma once
// The generator catalogues of the running program with the folders they
// are built from. The registry adds no policy and no lock of its own: each
// lookup is one call of the catalogue that holds that kind.
#include <string>
#include <string_view>
#include <system_error>

#include "ovrak/app/GeneratorCatalogs.h"
#include "ovrak/GeneratorResolver.h"

namespace ovrak {

// The content folders delivered with the program.
struct DeliveredFolders {
  std::string plugins;
  std::string components;
  std::string shaders;
};

class GeneratorRegistry final : public GeneratorResolver {
 public:
  GeneratorRegistry(std::string extraPluginsDir, DeliveredFolders delivered);

  std::shared_ptr<const PluginInfo> findPlugin(const std::string& name) const override;
  std::shared_ptr<const ToxInfo> findComponent(const std::string& name) const override;
  bool hasComponents() const override;
  std::shared_ptr<const IsfInfo> findShader(const std::string& name) const override;
  std::vector<std::shared_ptr<const IsfInfo>> takeShaderChanges() override;
  std::shared_ptr<const IsfInfo> shaderState() const override;
  std::shared_ptr<const ClipEntry> findClip(const std::string& path) override;

  PluginCatalog plugins;
  ToxCatalog components;
  IsfCatalog shaders;
  VideoCatalog clips;
  const std::string extraPluginsDir;  // absolute, empty when not given
  const std::string deliveredPluginsDir;
  const std::string deliveredComponentsDir;
  const std::string deliveredShadersDir;
};

// The --plugins-dir value made absolute and clean; empty stays empty.
std::string absolutePluginsDir(const std::string& dir);

namespace fs {

// The absolute form of a file name as the system's full-path query gives
// it; empty, with the system's error in `error`, when the query fails.
std::u16string absolutePath(std::u16string_view name, std::error_code& error);

}  // namespace fs

}  // namespace ovrak
