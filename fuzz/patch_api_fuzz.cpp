// Patch API lines as any local program could send them: every verb with any
// words, against a small tree. Edits are applied, so later lines see them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RemoteFuzzTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/remote/PatchApiLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrak;
  StateTree& tree = fuzz::remoteFuzzTree();
  const remote::EditSink sink = [](const UiEdit&) {};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    patchapi::looksLikeHttp(line);
    for (const int access : {0, 1}) patchapi::interpretLine(line, tree, sink, access, 0, {});
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return 0;
}
