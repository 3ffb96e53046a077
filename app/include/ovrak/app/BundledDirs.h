#pragma once
// The content folders delivered with the program: plug-ins, TouchDesigner
// components and ISF shaders, found beside the program (or, for a
// development build, in its build tree).
#include <string>

namespace ovrak::generators {

// An empty text: that kind has no delivered folder.
struct BundledDirs {
  std::string plugins;
  std::string toxes;
  std::string isf;
};

// Program folder + "/isf", else the build's shader folder when it exists;
// + "/plugins", else the build's plug-in output folder (not tested);
// + "/toxes", else empty. An empty program folder goes to the fallbacks.
BundledDirs bundledDirsFrom(const std::string& appDir, const std::string& buildShaders,
                            const std::string& buildPlugins);
BundledDirs bundledDirs();

}  // namespace ovrak::generators
