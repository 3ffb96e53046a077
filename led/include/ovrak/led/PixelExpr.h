#pragma once
// The small numeric language of a pixel type's Expr channels: compiled once per
// plan into postfix code, evaluated per pixel per frame on a fixed 64-slot
// stack with no allocation.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace led_ent {

enum class ExprCode : std::uint8_t {
  Const = 0, Var, Neg, Not, Add, Sub, Mul, Div, Mod, Lt, Le, Gt, Ge, Eq, Ne, And, Or, Select,
  Min, Max, Clamp, Floor, Ceil, Round, Abs, Sqrt, Pow, Sin, Cos
};

struct ExprOp {
  std::uint8_t opcode = 0;
  float value = 0.f;
  std::uint8_t variable = 0;
  bool operator==(const ExprOp&) const = default;
};

// The inputs, in index order: r g b w a t i x y u v n.
inline constexpr int kExprInputs = 12;
using ExprInputs = std::array<float, kExprInputs>;
inline constexpr int kExprStack = 64;

struct PixelExpr {
  std::vector<ExprOp> code;
  std::int32_t stackDepth = 0;

  // False with one message ("<what> at <position>") when the text does not compile.
  static bool compile(std::string_view text, PixelExpr& out, std::string& error);
  // Never NaN or infinite.
  float evaluate(const ExprInputs& inputs) const;
};

}  // namespace led_ent
