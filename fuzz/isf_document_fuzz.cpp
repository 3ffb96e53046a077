// The ISF parser and its GLSL wrapping on arbitrary fragment and vertex texts
// (split at the first NUL byte).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ovrak/isf/Document.h"
#include "ovrak/isf/Glsl.h"
#include "ovrak/isf/Params.h"
#include "ovrak/isf/Sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\0');
  const std::string_view fragment = text.substr(0, cut);
  const std::string_view vertex = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  auto parsed = ovrak::isf::parseDocument(fragment, vertex);
  if (!parsed.ok()) {
    (void)ovrak::isf::formatError("f.fs", parsed.error());
    return 0;
  }
  const ovrak::isf::Document& doc = parsed.document();
  (void)ovrak::isf::buildFragmentSource(doc, ovrak::isf::textureBindings(doc));
  (void)ovrak::isf::buildParameters(doc);
  ovrak::isf::ParamState state(doc);
  for (std::size_t i = 0; i < state.slots.size(); ++i) state.setValue(int(i), 0.75f);
  state.updateUniforms(64, 48);
  auto sizes = ovrak::isf::compileBufferSizes(doc);
  if (auto* programs = std::get_if<std::vector<ovrak::isf::BufferSize>>(&sizes)) {
    std::vector<double> values;
    state.sizeVariables(64, 48, values);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    ovrak::isf::evaluateBufferSizes(*programs, values, out);
  }
  return 0;
}
