// Recursive-descent compiler and stack evaluator of channel expressions.
#include "ovrak/led/PixelExpr.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace led_ent {

namespace {

// Nesting of the parser itself (parentheses, unary signs); deeper input is
// refused so a hostile text cannot exhaust the call stack.
constexpr int kPeMaxNesting = 256;

struct PeFunction {
  const char* name;
  int arity;
  ExprCode code;
};
constexpr PeFunction kPeFunctions[] = {
    {"min", 2, ExprCode::Min},     {"max", 2, ExprCode::Max},   {"clamp", 3, ExprCode::Clamp},
    {"floor", 1, ExprCode::Floor}, {"ceil", 1, ExprCode::Ceil}, {"round", 1, ExprCode::Round},
    {"abs", 1, ExprCode::Abs},     {"sqrt", 1, ExprCode::Sqrt}, {"pow", 2, ExprCode::Pow},
    {"sin", 1, ExprCode::Sin},     {"cos", 1, ExprCode::Cos},
};
constexpr const char* kPeVariables[kExprInputs] = {"r", "g", "b", "w", "a", "t", "i", "x", "y", "u", "v", "n"};

class PeParser {
 public:
  PeParser(std::string_view text, PixelExpr& out) : s_(text), out_(out) {}

  bool run(std::string& error) {
    expression();
    if (error_.empty()) {
      skip();
      if (pos_ < s_.size()) fail("trailing input");
    }
    if (error_.empty() && out_.stackDepth > kExprStack) fail("too deeply nested");
    if (!error_.empty()) {
      error = error_;
      return false;
    }
    return true;
  }

 private:
  void fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at " + std::to_string(pos_);
  }
  bool failed() const { return !error_.empty(); }
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool accept(std::string_view token) {
    skip();
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  void emit(ExprCode c, int effect, float value = 0.f, std::uint8_t variable = 0) {
    out_.code.push_back({static_cast<std::uint8_t>(c), value, variable});
    depth_ += effect;
    if (depth_ > out_.stackDepth) out_.stackDepth = depth_;
  }

  struct Nest {
    explicit Nest(PeParser& p) : p_(p) {
      if (++p_.nesting_ > kPeMaxNesting) p_.fail("too deeply nested");
    }
    ~Nest() { --p_.nesting_; }
    PeParser& p_;
  };

  void expression() {
    orExpr();
    if (failed() || !accept("?")) return;
    Nest guard(*this);
    if (failed()) return;
    expression();
    if (failed()) return;
    if (!accept(":")) return fail("expected ':'");
    expression();
    if (!failed()) emit(ExprCode::Select, -2);
  }
  void orExpr() {
    andExpr();
    while (!failed() && accept("||")) {
      andExpr();
      if (!failed()) emit(ExprCode::Or, -1);
    }
  }
  void andExpr() {
    equality();
    while (!failed() && accept("&&")) {
      equality();
      if (!failed()) emit(ExprCode::And, -1);
    }
  }
  void equality() {
    relational();
    while (!failed()) {
      ExprCode c;
      if (accept("==")) c = ExprCode::Eq;
      else if (accept("!=")) c = ExprCode::Ne;
      else return;
      relational();
      if (!failed()) emit(c, -1);
    }
  }
  void relational() {
    additive();
    while (!failed()) {
      ExprCode c;
      if (accept("<=")) c = ExprCode::Le;
      else if (accept(">=")) c = ExprCode::Ge;
      else if (accept("<")) c = ExprCode::Lt;
      else if (accept(">")) c = ExprCode::Gt;
      else return;
      additive();
      if (!failed()) emit(c, -1);
    }
  }
  void additive() {
    multiplicative();
    while (!failed()) {
      ExprCode c;
      if (accept("+")) c = ExprCode::Add;
      else if (accept("-")) c = ExprCode::Sub;
      else return;
      multiplicative();
      if (!failed()) emit(c, -1);
    }
  }
  void multiplicative() {
    unary();
    while (!failed()) {
      ExprCode c;
      if (accept("*")) c = ExprCode::Mul;
      else if (accept("/")) c = ExprCode::Div;
      else if (accept("%")) c = ExprCode::Mod;
      else return;
      unary();
      if (!failed()) emit(c, -1);
    }
  }
  void unary() {
    Nest guard(*this);
    if (failed()) return;
    if (accept("-")) {
      unary();
      if (!failed()) emit(ExprCode::Neg, 0);
    } else if (accept("+")) {
      unary();
    } else if (pos_ < s_.size() && s_[pos_] == '!' && s_.substr(pos_, 2) != "!=") {
      ++pos_;
      unary();
      if (!failed()) emit(ExprCode::Not, 0);
    } else {
      primary();
    }
  }
  void primary() {
    skip();
    if (pos_ >= s_.size()) return fail("unexpected end");
    const char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      expression();
      if (!failed() && !accept(")")) fail("expected ')'");
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      float value = 0.f;
      const char* first = s_.data() + pos_;
      const auto [end, ec] = std::from_chars(first, s_.data() + s_.size(), value, std::chars_format::general);
      if (ec != std::errc{}) return fail("bad number");
      pos_ += static_cast<std::size_t>(end - first);
      return emit(ExprCode::Const, 1, value);
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) return fail(std::string("unexpected '") + c + "'");
    const std::size_t start = pos_;
    while (pos_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    const std::string_view name = s_.substr(start, pos_ - start);
    for (int v = 0; v < kExprInputs; ++v)
      if (name == kPeVariables[v]) return emit(ExprCode::Var, 1, 0.f, static_cast<std::uint8_t>(v));
    for (const PeFunction& f : kPeFunctions) {
      if (name != f.name) continue;
      if (!accept("(")) return fail("expected '(' after " + std::string(name));
      for (int a = 0; a < f.arity; ++a) {
        if (a > 0 && !accept(",")) return fail("expected ',' in " + std::string(name));
        expression();
        if (failed()) return;
      }
      if (!accept(")")) return fail("expected ')' after " + std::string(name) + "'s arguments");
      return emit(f.code, 1 - f.arity);
    }
    fail("unknown name '" + std::string(name) + "'");
  }

  std::string_view s_;
  PixelExpr& out_;
  std::size_t pos_ = 0;
  std::int32_t depth_ = 0;
  int nesting_ = 0;
  std::string error_;
};

inline float peTruth(float x) { return x == 0.f ? 0.f : 1.f; }  // NaN counts as not 0

}  // namespace

bool PixelExpr::compile(std::string_view text, PixelExpr& out, std::string& error) {
  out = PixelExpr{};
  PeParser parser(text, out);
  if (parser.run(error)) return true;
  out = PixelExpr{};
  return false;
}

float PixelExpr::evaluate(const ExprInputs& in) const {
  // The compiler bounds the depth by kExprStack and emits only well-formed
  // postfix code, so the stack pointer needs no checks here.
  float st[kExprStack];
  float* s = st;  // one past the top
  for (const ExprOp& op : code) {
    switch (static_cast<ExprCode>(op.opcode)) {
      case ExprCode::Const: *s++ = op.value; break;
      case ExprCode::Var: *s++ = op.variable < kExprInputs ? in[op.variable] : 0.f; break;
      case ExprCode::Neg: s[-1] = -s[-1]; break;
      case ExprCode::Not: s[-1] = s[-1] == 0.f ? 1.f : 0.f; break;
      case ExprCode::Add: s[-2] = s[-2] + s[-1], --s; break;
      case ExprCode::Sub: s[-2] = s[-2] - s[-1], --s; break;
      case ExprCode::Mul: s[-2] = s[-2] * s[-1], --s; break;
      case ExprCode::Div: s[-2] = s[-1] == 0.f ? 0.f : s[-2] / s[-1], --s; break;
      case ExprCode::Mod: s[-2] = s[-1] == 0.f ? 0.f : std::fmod(s[-2], s[-1]), --s; break;
      case ExprCode::Lt: s[-2] = s[-2] < s[-1] ? 1.f : 0.f, --s; break;
      case ExprCode::Le: s[-2] = s[-2] <= s[-1] ? 1.f : 0.f, --s; break;
      case ExprCode::Gt: s[-2] = s[-2] > s[-1] ? 1.f : 0.f, --s; break;
      case ExprCode::Ge: s[-2] = s[-2] >= s[-1] ? 1.f : 0.f, --s; break;
      case ExprCode::Eq: s[-2] = s[-2] == s[-1] ? 1.f : 0.f, --s; break;
      case ExprCode::Ne: s[-2] = s[-2] == s[-1] ? 0.f : 1.f, --s; break;
      case ExprCode::And: s[-2] = peTruth(s[-2]) * peTruth(s[-1]), --s; break;
      case ExprCode::Or: s[-2] = peTruth(s[-2]) + peTruth(s[-1]) > 0.f ? 1.f : 0.f, --s; break;
      case ExprCode::Select: s[-3] = s[-3] != 0.f ? s[-2] : s[-1], s -= 2; break;
      case ExprCode::Min: s[-2] = s[-2] < s[-1] ? s[-2] : s[-1], --s; break;
      case ExprCode::Max: s[-2] = s[-2] > s[-1] ? s[-2] : s[-1], --s; break;
      case ExprCode::Clamp: s[-3] = s[-3] < s[-2] ? s[-2] : s[-1] < s[-3] ? s[-1] : s[-3], s -= 2; break;
      case ExprCode::Floor: s[-1] = std::floor(s[-1]); break;
      case ExprCode::Ceil: s[-1] = std::ceil(s[-1]); break;
      case ExprCode::Round: s[-1] = std::round(s[-1]); break;
      case ExprCode::Abs: s[-1] = std::fabs(s[-1]); break;
      case ExprCode::Sqrt: s[-1] = s[-1] > 0.f ? std::sqrt(s[-1]) : 0.f; break;
      case ExprCode::Pow:
        s[-2] = s[-2] > 0.f ? std::pow(s[-2], s[-1]) : (s[-2] == 0.f && !(s[-1] > 0.f)) ? 1.f : 0.f, --s;
        break;
      case ExprCode::Sin: s[-1] = std::sin(s[-1]); break;
      case ExprCode::Cos: s[-1] = std::cos(s[-1]); break;
    }
  }
  const float r = s > st ? s[-1] : 0.f;
  return std::isfinite(r) ? r : 0.f;
}

}  // namespace led_ent
