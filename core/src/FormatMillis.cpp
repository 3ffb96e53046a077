#include "ovrak/FormatMillis.h"

namespace ovrak {

void formatMillis(std::int32_t thousandths, std::string& out) {
  const std::int64_t v = thousandths;  // 64-bit: the magnitude of INT32_MIN does not fit 32 bits
  const std::int64_t whole = v / 1000;
  std::int64_t frac = v % 1000;
  out.clear();
  // The whole part of -0.5 is 0, which carries no sign of its own.
  if (v < 0 && whole == 0) out += '-';
  out += std::to_string(whole);
  if (frac == 0) return;
  if (frac < 0) frac = -frac;
  char digits[3] = {char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
  int n = 3;
  while (digits[n - 1] == '0') --n;
  out += '.';
  out.append(digits, std::size_t(n));
}

}  // namespace ovrak
