#pragma once
// A changed ISF shader that no slot plays is compiled once in the background,
// so that its compile result reaches the catalogue. Engine thread.
#include <memory>

#include "ovrak/engine/IsfCompiler.h"

namespace ovrak {
struct IsfInfo;
}

namespace ovrak::engine {

// The background compile job of a shader whose header parsed.
IsfCompileJob makePrecompileJob(const IsfInfo& shader);
// Queues the job; a header that did not parse is answered at once as a
// failed compile with its error text. A null shader or compiler is ignored.
void requestShaderPrecompile(IsfCompiler* compiler, const std::shared_ptr<const IsfInfo>& shader);

}  // namespace ovrak::engine
