#pragma once
// The catalogue record of one ISF shader: its parsed header and the GLSL it
// is wrapped into, or the worded error of a header that does not parse.
#include <memory>
#include <string>
#include <string_view>

#include "ovrak/GeneratorResolver.h"

namespace ovrak::isf {

// From texts already read; `vertexPath` empty when there is no vertex file.
std::shared_ptr<const IsfInfo> makeShaderRecord(const std::string& path, std::string_view fragmentText,
                                                const std::string& vertexPath, std::string_view vertexText);
// Reads the ".fs" file and its vertex companion beside it (when present); never empty.
std::shared_ptr<const IsfInfo> loadIsf(const std::string& path);
// The ".vs", else ".vert" file of the same stem, when it is a regular file; else "".
std::string findVertexCompanion(const std::string& path);

}  // namespace ovrak::isf
