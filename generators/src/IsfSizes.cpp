#include "ovrak/isf/Sizes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace ovrak::isf {
namespace {

class SizeParser {
 public:
  SizeParser(std::string_view text, const std::vector<std::string>& variables)
      : text_(text), variables_(variables) {}

  bool run(SizeProgram& out) {
    sum();
    skipBlanks();
    if (error_.empty() && pos_ < text_.size()) fail(std::string("unexpected '") + text_[pos_] + "'");
    if (!error_.empty()) return false;
    out.steps = std::move(steps_);
    out.depth = maxDepth_;
    return true;
  }
  std::string error() const { return error_ + " at column " + std::to_string(errorPos_ + 1); }

 private:
  void fail(std::string message) { failAt(pos_, std::move(message)); }
  void failAt(std::size_t pos, std::string message) {
    if (!error_.empty()) return;
    error_ = std::move(message);
    errorPos_ = pos;
  }
  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool peek(char c) {
    skipBlanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  void emit(std::uint8_t op, double constant = 0.0, std::int32_t variable = 0) {
    steps_.push_back(SizeOp{op, constant, variable});
    if (op <= 1) depth_ += 1;
    else if ((op >= 2 && op <= 5) || op >= 12) depth_ -= 1;
    maxDepth_ = std::max(maxDepth_, depth_);
  }

  void sum() {
    product();
    while (error_.empty()) {
      if (peek('+')) {
        ++pos_;
        product();
        emit(2);
      } else if (peek('-')) {
        ++pos_;
        product();
        emit(3);
      } else {
        break;
      }
    }
  }
  void product() {
    unary();
    while (error_.empty()) {
      if (peek('*')) {
        ++pos_;
        unary();
        emit(4);
      } else if (peek('/')) {
        ++pos_;
        unary();
        emit(5);
      } else {
        break;
      }
    }
  }
  void unary() {
    while (peek('+')) ++pos_;
    if (peek('-')) {
      ++pos_;
      if (++nesting_ > 256) return fail("expression nests too deeply");
      unary();
      --nesting_;
      emit(6);
      return;
    }
    primary();
  }
  void primary() {
    skipBlanks();
    if (!error_.empty()) return;
    if (pos_ >= text_.size()) return fail("expression ends early");
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      if (++nesting_ > 256) return fail("expression nests too deeply");
      sum();
      --nesting_;
      if (!peek(')')) return fail("missing ')'");
      ++pos_;
      return;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      const std::string rest(text_.substr(pos_));
      char* end = nullptr;
      const double value = std::strtod(rest.c_str(), &end);
      if (end == rest.c_str()) return fail("bad number");
      pos_ += std::size_t(end - rest.c_str());
      emit(0, value);
      return;
    }
    const bool dollar = c == '$';
    if (dollar) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_') &&
           static_cast<unsigned char>(text_[pos_]) < 128)
      ++pos_;
    const std::string name(text_.substr(start, pos_ - start));
    if (name.empty()) {
      if (dollar) return fail("'$' must be followed by a name");
      return fail(std::string("unexpected '") + text_[pos_] + "'");
    }
    if (!dollar && peek('(')) return call(name);
    if (name == "WIDTH") return emit(1, 0.0, 0);
    if (name == "HEIGHT") return emit(1, 0.0, 1);
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if (variables_[i] == name) return emit(1, 0.0, std::int32_t(2 + i));
    if (!dollar && name == "pi") return emit(0, 3.141592653589793);
    failAt(start, "unknown variable $" + name);
  }
  void call(const std::string& name) {
    static constexpr std::array<std::pair<std::string_view, int>, 8> kFunctions = {
        {{"floor", 1}, {"ceil", 1}, {"round", 1}, {"abs", 1}, {"sqrt", 1}, {"min", 2}, {"max", 2}, {"pow", 2}}};
    ++pos_;  // '('
    auto it = std::find_if(kFunctions.begin(), kFunctions.end(), [&](const auto& f) { return f.first == name; });
    if (it == kFunctions.end()) return fail("unknown function " + name + "()");
    int count = 0;
    if (peek(')')) {
      ++pos_;
    } else {
      if (++nesting_ > 256) return fail("expression nests too deeply");
      for (;;) {
        sum();
        if (!error_.empty()) return;
        ++count;
        if (peek(',')) {
          ++pos_;
          continue;
        }
        break;
      }
      --nesting_;
      if (!peek(')')) return fail("missing ')' after the arguments of " + name + "()");
      ++pos_;
    }
    if (count != it->second)
      return fail(name + "() takes " + std::to_string(it->second) + " argument" + (it->second == 1 ? "" : "s"));
    emit(std::uint8_t(7 + (it - kFunctions.begin())));
  }

  std::string_view text_;
  const std::vector<std::string>& variables_;
  std::size_t pos_ = 0;
  std::vector<SizeOp> steps_;
  int depth_ = 0, maxDepth_ = 0, nesting_ = 0;
  std::string error_;
  std::size_t errorPos_ = 0;
};

double runProgram(const SizeProgram& program, const std::vector<double>& values, double* stack) {
  int top = 0;
  for (const SizeOp& s : program.steps) {
    switch (s.op) {
      case 0: stack[top++] = s.constant; break;
      case 1: stack[top++] = std::size_t(s.variable) < values.size() ? values[std::size_t(s.variable)] : 0.0; break;
      case 6: stack[top - 1] = -stack[top - 1]; break;
      case 7: stack[top - 1] = std::floor(stack[top - 1]); break;
      case 8: stack[top - 1] = std::ceil(stack[top - 1]); break;
      case 9: stack[top - 1] = std::round(stack[top - 1]); break;
      case 10: stack[top - 1] = std::fabs(stack[top - 1]); break;
      case 11: stack[top - 1] = std::sqrt(stack[top - 1]); break;
      default: {
        const double b = stack[--top];
        double& a = stack[top - 1];
        switch (s.op) {
          case 2: a = a + b; break;
          case 3: a = a - b; break;
          case 4: a = a * b; break;
          case 5: a = a / b; break;
          case 12: a = a > b ? b : a; break;
          case 13: a = b > a ? b : a; break;
          case 14: a = std::pow(a, b); break;
          default: break;
        }
      }
    }
  }
  return top > 0 ? stack[top - 1] : 0.0;
}

std::int32_t sizePixels(double x) {
  if (!std::isfinite(x) || x < 1) return 1;
  return std::int32_t(std::min(x, 16384.0));
}

}  // namespace

std::vector<std::string> sizeVariableNames(const Document& document) {
  std::vector<std::string> names;
  for (const Input& in : document.inputs)
    if (in.kind == Float || in.kind == Bool || in.kind == Event || in.kind == Long) names.push_back(in.name);
  return names;
}

std::variant<SizeProgram, std::string> compileSizeExpression(std::string_view text,
                                                             const std::vector<std::string>& variables,
                                                             int dimension) {
  bool blank = true;
  for (char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
  if (blank) text = dimension == 0 ? "$WIDTH" : "$HEIGHT";
  SizeParser parser(text, variables);
  SizeProgram program;
  if (!parser.run(program)) return parser.error();
  return program;
}

std::variant<std::vector<BufferSize>, ParseError> compileBufferSizes(const Document& document) {
  const std::vector<std::string> variables = sizeVariableNames(document);
  std::vector<BufferSize> out;
  for (const Pass& buffer : document.buffers) {
    std::string prefix;
    for (std::size_t k = 0; k < document.passes.size(); ++k)
      if (document.passes[k].target == buffer.target) {
        prefix = "pass " + std::to_string(k + 1) + " ";
        break;
      }
    prefix += "(TARGET \"" + buffer.target + "\") ";
    BufferSize size;
    auto width = compileSizeExpression(buffer.width, variables, 0);
    if (auto* e = std::get_if<std::string>(&width))
      return ParseError{0, prefix + "WIDTH \"" + buffer.width + "\": " + *e};
    auto height = compileSizeExpression(buffer.height, variables, 1);
    if (auto* e = std::get_if<std::string>(&height))
      return ParseError{0, prefix + "HEIGHT \"" + buffer.height + "\": " + *e};
    size.width = std::move(std::get<SizeProgram>(width));
    size.height = std::move(std::get<SizeProgram>(height));
    out.push_back(std::move(size));
  }
  return out;
}

double evaluateSize(const SizeProgram& program, const std::vector<double>& values) {
  if (program.depth <= 32) {
    std::array<double, 32> stack;
    return runProgram(program, values, stack.data());
  }
  auto stack = std::make_unique<double[]>(std::size_t(program.depth));
  return runProgram(program, values, stack.get());
}

void evaluateBufferSizes(const std::vector<BufferSize>& sizes, const std::vector<double>& values,
                         std::vector<std::pair<std::int32_t, std::int32_t>>& out) {
  out.clear();
  for (const BufferSize& s : sizes)
    out.emplace_back(sizePixels(evaluateSize(s.width, values)), sizePixels(evaluateSize(s.height, values)));
}

}  // namespace ovrak::isf
