#pragma once
// The ISF shader file as a document: the JSON header of its leading comment,
// read into inputs, passes, buffers and imported images, and the GLSL body.
// Pure functions of their text arguments, callable from any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovrak::isf {

enum InputKind : std::int32_t {
  Float = 0,
  Bool = 1,
  Event = 2,
  Long = 3,
  Point2D = 4,
  Color = 5,
  Image = 6,
  Audio = 7,
  AudioFFT = 8,
};

struct Input {
  std::string name;
  std::string label;
  std::int32_t kind = Float;
  std::array<float, 4> defaultValue{};
  std::array<float, 4> minValue{};
  std::array<float, 4> maxValue{};
  std::array<float, 4> identity{};
  bool hasIdentity = false;
  bool hasRange = false;
  std::vector<std::int32_t> values;  // Long with VALUES
  std::vector<std::string> labels;
  std::int32_t audioMax = 0;
};

// A render pass, and (in `Document::buffers`) a named render target.
struct Pass {
  std::string target;  // empty: the shader's output
  bool persistent = false;
  bool floatTarget = false;
  std::string width;  // size expressions; empty means the render size
  std::string height;
};

struct ImportedImage {
  std::string name;
  std::string path;  // as written; resolved against the shader's folder by the loader
};

struct Document {
  std::int32_t isfVersion = 2;
  std::string vsn;
  std::string description;
  std::string credit;
  std::vector<std::string> categories;
  bool isFilter = false;
  std::vector<Input> inputs;
  std::vector<Pass> passes;
  std::vector<Pass> buffers;
  std::vector<ImportedImage> imported;
  std::string fragmentBody;
  std::int32_t bodyFirstLine = 1;
  std::string vertexSource;
  std::vector<std::string> notes;
};

struct ParseError {
  std::int32_t line = 0;  // 1-based file line; 0 or less: no line
  std::string message;
};

// Either the document or the first fatal error.
struct ParseResult {
  std::variant<Document, ParseError> value;
  bool ok() const { return value.index() == 0; }
  const Document& document() const { return std::get<0>(value); }
  Document& document() { return std::get<0>(value); }
  const ParseError& error() const { return std::get<1>(value); }
};

ParseResult parseDocument(std::string_view fragmentText, std::string_view vertexText);
// "path:line: message", or "path: message" without a line.
std::string formatError(std::string_view path, const ParseError& error);
bool isReservedName(std::string_view name);
// Replaces whole-word occurrences; returns how many.
int replaceWholeWord(std::string& text, std::string_view word, std::string_view replacement);

}  // namespace ovrak::isf
