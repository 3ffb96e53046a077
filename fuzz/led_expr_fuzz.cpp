// Pixel-type channel expressions: the compiler on any text, then the program
// it accepts evaluated on inputs taken from the same bytes. A program never
// needs more than its fixed stack, and its value is always finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ovrak/led/PixelExpr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  led_ent::PixelExpr program;
  std::string error;
  if (!led_ent::PixelExpr::compile(text, program, error)) {
    if (error.empty() || !program.code.empty()) __builtin_trap();
    return 0;
  }
  if (program.stackDepth > led_ent::kExprStack) __builtin_trap();
  led_ent::ExprInputs inputs{};
  const std::size_t n = std::min(size, sizeof(inputs));
  std::memcpy(inputs.data(), data, n);  // any bit patterns, NaN and infinities included
  if (!std::isfinite(program.evaluate(inputs))) __builtin_trap();
  inputs.fill(0.5f);
  if (!std::isfinite(program.evaluate(inputs))) __builtin_trap();
  return 0;
}
