// CSV point lists into model points.
#include "ovrak/led/Importers.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zorp::led {

namespace {

std::string_view imTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool imNumber(std::string_view s, double& out) {
  s = imTrim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

std::vector<ModelPoint> readCsvPoints(std::string_view text, Messages& messages) {
  std::vector<ModelPoint> out;
  bool firstLine = true, dropped = false;
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = imTrim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    const bool header = firstLine;
    firstLine = false;
    double v[3] = {0, 0, 0};
    int n = 0;
    bool ok = true;
    for (std::string_view rest = line; ok;) {
      const std::size_t comma = rest.find(',');
      if (n == 3 || !imNumber(rest.substr(0, comma), v[n])) ok = false;
      else ++n;
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    if (!ok || n < 2) {
      if (!header) messages.push_back("line " + std::to_string(lineNo) + ": not x,y or x,y,z");
      continue;
    }
    if (static_cast<int>(out.size()) == kMaxCsvPoints) {
      dropped = true;
      break;
    }
    out.push_back({v[0], v[1], v[2], n == 3});
  }
  if (dropped) messages.push_back("more than " + std::to_string(kMaxCsvPoints) + " points; the rest dropped");
  return out;
}

}  // namespace zorp::led
