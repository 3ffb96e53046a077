#include "ovrak/engine/ShaderPrecompile.h"

#include <string_view>

#include "ovrak/GeneratorResolver.h"

namespace ovrak::engine {

namespace {

// The part after the last slash or backslash.
std::string_view precompileFileName(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

IsfCompileJob makePrecompileJob(const IsfInfo& shader) {
  IsfCompileJob job;
  job.identity = shader.path;
  job.secondIdentity = shader.path;
  job.vertexName = shader.vertexPath.empty() ? shader.stem + ".vs" : std::string(precompileFileName(shader.vertexPath));
  job.fragmentSource = shader.fragmentSource;
  job.vertexSource = shader.vertexSource;
  job.noTicket = true;  // the outcome arrives as a compile result, not by ticket
  job.workbench = false;
  job.noResult = false;
  return job;
}

void requestShaderPrecompile(IsfCompiler* compiler, const std::shared_ptr<const IsfInfo>& shader) {
  if (!compiler || !shader) return;
  if (!shader->headerOk) {
    compiler->postResult(IsfCompileResult::of(shader->path, shader->headerError, false, false));
    return;
  }
  compiler->request(makePrecompileJob(*shader));
}

}  // namespace ovrak::engine
