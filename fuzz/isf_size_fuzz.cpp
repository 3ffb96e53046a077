// The size-expression compiler and evaluator on arbitrary texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/isf/Sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> names = {"level", "count", "on"};
  for (int dimension = 0; dimension < 2; ++dimension) {
    auto program = ovrak::isf::compileSizeExpression(text, names, dimension);
    if (auto* p = std::get_if<ovrak::isf::SizeProgram>(&program)) {
      (void)ovrak::isf::evaluateSize(*p, {1920, 1080, 0.5, 3, 1});
      (void)ovrak::isf::evaluateSize(*p, {});
    }
  }
  return 0;
}
