#include "ovrak/isf/ShaderRecord.h"

#include <filesystem>

#include "ovrak/isf/Document.h"
#include "ovrak/isf/Glsl.h"
#include "ovrak/generators/Folders.h"

namespace ovrak::isf {
namespace {

std::shared_ptr<IsfInfo> buildShaderRecord(const std::string& path, std::string_view fragmentText,
                                           const std::string& vertexPath, std::string_view vertexText) {
  auto info = std::make_shared<IsfInfo>();
  const std::filesystem::path p(path);
  info->path = path;
  info->fileName = p.filename().string();
  info->stem = p.stem().string();
  info->vertexPath = vertexPath;
  ParseResult parsed = parseDocument(fragmentText, vertexText);
  if (!parsed.ok()) {
    info->headerOk = false;
    info->headerError = formatError(info->fileName, parsed.error());
    return info;
  }
  auto document = std::make_shared<Document>(std::move(parsed.document()));
  const ShaderSources sources = buildFragmentSource(*document, textureBindings(*document));
  info->fragmentSource = sources.fragmentSource;
  info->vertexSource = sources.vertexSource;
  info->isfKind = document->isFilter ? 1 : 0;
  info->document = std::move(document);
  return info;
}

}  // namespace

std::shared_ptr<const IsfInfo> makeShaderRecord(const std::string& path, std::string_view fragmentText,
                                                const std::string& vertexPath, std::string_view vertexText) {
  return buildShaderRecord(path, fragmentText, vertexPath, vertexText);
}

std::string findVertexCompanion(const std::string& path) {
  for (const char* extension : {".vs", ".vert"}) {
    std::filesystem::path companion(path);
    companion.replace_extension(extension);
    std::error_code ec;
    if (std::filesystem::is_regular_file(companion, ec)) return companion.string();
  }
  return {};
}

std::shared_ptr<const IsfInfo> loadIsf(const std::string& path) {
  std::string fragment, vertex;
  const std::int64_t modified = fs::modifiedTime(path);
  const std::string vertexPath = findVertexCompanion(path);
  const std::int64_t vertexModified = vertexPath.empty() ? 0 : fs::modifiedTime(vertexPath);
  if (!vertexPath.empty() && !fs::readWholeFile(vertexPath, vertex)) vertex.clear();
  if (!fs::readWholeFile(path, fragment)) {
    auto info = std::make_shared<IsfInfo>();
    const std::filesystem::path p(path);
    info->path = path;
    info->fileName = p.filename().string();
    info->stem = p.stem().string();
    info->vertexPath = vertexPath;
    info->headerOk = false;
    info->headerError = info->fileName + ": the file could not be read";
    info->modified = modified;
    info->vertexModified = vertexModified;
    return info;
  }
  auto record = buildShaderRecord(path, fragment, vertexPath, vertex);
  record->modified = modified;
  record->vertexModified = vertexModified;
  return record;
}

}  // namespace ovrak::isf
