#pragma once
// Size expressions of named render targets ($WIDTH/2, max(64, $HEIGHT*0.25)):
// compiled once per load into small postfix programs, evaluated every frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ovrak/isf/Document.h"

namespace ovrak::isf {

struct SizeOp {
  std::uint8_t op = 0;  // 0 constant, 1 variable, 2 + 3 - 4 * 5 /, 6 neg, 7 floor, 8 ceil, 9 round,
                        // 10 abs, 11 sqrt, 12 min, 13 max, 14 pow
  double constant = 0.0;
  std::int32_t variable = 0;
};

struct SizeProgram {
  std::vector<SizeOp> steps;
  int depth = 0;
};

struct BufferSize {
  SizeProgram width;
  SizeProgram height;
};

// Variables 2 + i: the scalar inputs (float, bool, event, long) in input order.
std::vector<std::string> sizeVariableNames(const Document& document);

// The program, or an error text ending in " at column N".
std::variant<SizeProgram, std::string> compileSizeExpression(std::string_view text,
                                                             const std::vector<std::string>& variables,
                                                             int dimension);
// One entry per document buffer, or an error without a line.
std::variant<std::vector<BufferSize>, ParseError> compileBufferSizes(const Document& document);

double evaluateSize(const SizeProgram& program, const std::vector<double>& values);
// Pixel sizes clamped to 1..16384; writes into `out` (kept allocated across frames).
void evaluateBufferSizes(const std::vector<BufferSize>& sizes, const std::vector<double>& values,
                         std::vector<std::pair<std::int32_t, std::int32_t>>& out);

}  // namespace ovrak::isf
