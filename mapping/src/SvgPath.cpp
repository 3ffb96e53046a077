#include "ovrak/mapping/SvgPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace ovrak::mapping {

namespace {

bool spSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool spDigit(char c) { return c >= '0' && c <= '9'; }

SvgCubic spLine(SvgPoint a, SvgPoint b) { return {a, a, b, b, true}; }

SvgPoint spLerp(SvgPoint a, SvgPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Endpoint to centre conversion of the SVG implementation notes, cut into
// pieces of at most a quarter turn.
void spArc(SvgSubpath& out, SvgPoint a, double rx, double ry, double rotDeg, bool large, bool sweep, SvgPoint b) {
  if (a == b) return;
  if (rx == 0 || ry == 0) {
    out.push_back(spLine(a, b));
    return;
  }
  const double phi = rotDeg * std::numbers::pi / 180, cp = std::cos(phi), sp = std::sin(phi);
  rx = std::abs(rx);
  ry = std::abs(ry);
  const double dx = (a.x - b.x) / 2, dy = (a.y - b.y) / 2;
  const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double ea = rx * rx * y1 * y1, eb = ry * ry * x1 * x1;
  double c = ea + eb > 0 ? std::sqrt(std::max(0.0, (rx * rx * ry * ry - ea - eb) / (ea + eb))) : 0;
  if (large == sweep) c = -c;
  const double cxr = c * rx * y1 / ry, cyr = -c * ry * x1 / rx;
  const double cx = cp * cxr - sp * cyr + (a.x + b.x) / 2, cy = sp * cxr + cp * cyr + (a.y + b.y) / 2;
  const double ux = (x1 - cxr) / rx, uy = (y1 - cyr) / ry, vx = (-x1 - cxr) / rx, vy = (-y1 - cyr) / ry;
  const double theta1 = std::atan2(uy, ux);
  double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  const int n = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / n, k = 4.0 / 3.0 * std::tan(step / 4);
  const auto at = [&](double t) {
    return SvgPoint{cx + rx * std::cos(t) * cp - ry * std::sin(t) * sp, cy + rx * std::cos(t) * sp + ry * std::sin(t) * cp};
  };
  const auto slope = [&](double t) {
    return SvgPoint{-rx * std::sin(t) * cp - ry * std::cos(t) * sp, -rx * std::sin(t) * sp + ry * std::cos(t) * cp};
  };
  SvgPoint from = a;
  for (int i = 0; i < n; ++i) {
    const double ta = theta1 + i * step, tb = ta + step;
    const SvgPoint to = i == n - 1 ? b : at(tb);
    const SvgPoint da = slope(ta), db = slope(tb);
    out.push_back({from, {from.x + k * da.x, from.y + k * da.y}, {to.x - k * db.x, to.y - k * db.y}, to, false});
    from = to;
  }
}

}  // namespace

void SvgNumbers::skip() {
  while (i_ < t_.size() && (spSpace(t_[i_]) || t_[i_] == ',')) ++i_;
}

bool SvgNumbers::atEnd() {
  skip();
  return i_ >= t_.size();
}

bool SvgNumbers::startsNumber() {
  skip();
  if (i_ >= t_.size()) return false;
  const char c = t_[i_];
  return spDigit(c) || c == '+' || c == '-' || c == '.';
}

bool SvgNumbers::number(double& out) {
  if (!startsNumber()) return false;
  std::size_t j = i_;
  if (t_[j] == '+' || t_[j] == '-') ++j;
  bool digits = false;
  while (j < t_.size() && spDigit(t_[j])) ++j, digits = true;
  if (j < t_.size() && t_[j] == '.') {
    ++j;
    while (j < t_.size() && spDigit(t_[j])) ++j, digits = true;
  }
  if (!digits) return false;
  if (j < t_.size() && (t_[j] == 'e' || t_[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < t_.size() && (t_[k] == '+' || t_[k] == '-')) ++k;
    if (k < t_.size() && spDigit(t_[k])) {
      while (k < t_.size() && spDigit(t_[k])) ++k;
      j = k;
    }
  }
  const std::string copy(t_.substr(i_, j - i_));
  const double v = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  out = v;
  i_ = j;
  return true;
}

bool SvgNumbers::flag(double& out) {
  skip();
  if (i_ >= t_.size() || (t_[i_] != '0' && t_[i_] != '1')) return false;
  out = t_[i_++] == '1' ? 1 : 0;
  return true;
}

SvgPathRead parseSvgPath(std::string_view d, const SvgPathRules& rules, std::vector<std::string>* warnings) {
  SvgPathRead read;
  SvgNumbers in(d);
  SvgPoint cur, start, lastControl;
  SvgSubpath sub;
  char cmd = '\0', prev = '\0';
  bool sawMove = false;
  const auto warn = [&](std::string text) {
    if (warnings) warnings->push_back(std::move(text));
  };
  const auto fault = [&](std::string text) {
    warn(std::move(text));
    read.complete = false;
  };
  const auto endSubpath = [&] {
    if (!sub.empty()) read.subpaths.push_back(std::move(sub));
    sub.clear();
  };
  while (!in.atEnd()) {
    if (!in.startsNumber()) {
      cmd = in.take();
    } else if (cmd == '\0') {
      fault("svg path: data before a command");
      break;
    } else if (cmd == 'M') {
      cmd = 'L';
    } else if (cmd == 'm') {
      cmd = 'l';
    }
    const bool rel = cmd >= 'a' && cmd <= 'z';
    const auto at = [&](double x, double y) { return rel ? SvgPoint{cur.x + x, cur.y + y} : SvgPoint{x, y}; };
    double n[7] = {};
    const auto read2 = [&](int count) {
      for (int k = 0; k < count; ++k)
        if (!in.number(n[k])) return false;
      return true;
    };
    const auto badArguments = [&] { fault(std::string("svg path: bad arguments to '") + cmd + "'"); };
    bool stop = false;
    switch (cmd) {
      case 'M':
      case 'm': {
        if (sawMove && rules.firstSubpathOnly) {
          stop = true;
          break;
        }
        if (!read2(2)) {
          badArguments();
          stop = true;
          break;
        }
        endSubpath();
        cur = start = at(n[0], n[1]);
        sawMove = true;
        break;
      }
      case 'L':
      case 'l':
      case 'H':
      case 'h':
      case 'V':
      case 'v': {
        const char up = char(cmd & ~0x20);
        if (!read2(up == 'L' ? 2 : 1)) {
          badArguments();
          stop = true;
          break;
        }
        SvgPoint p = cur;
        if (up == 'L') p = at(n[0], n[1]);
        if (up == 'H') p.x = rel ? cur.x + n[0] : n[0];
        if (up == 'V') p.y = rel ? cur.y + n[0] : n[0];
        sub.push_back(spLine(cur, p));
        cur = p;
        break;
      }
      case 'C':
      case 'c':
      case 'S':
      case 's': {
        const bool smooth = cmd == 'S' || cmd == 's';
        if (!read2(smooth ? 4 : 6)) {
          badArguments();
          stop = true;
          break;
        }
        SvgPoint c0, c1, p;
        if (smooth) {
          const bool mirror = prev == 'C' || prev == 'c' || prev == 'S' || prev == 's';
          c0 = mirror ? SvgPoint{2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y} : cur;
          c1 = at(n[0], n[1]);
          p = at(n[2], n[3]);
        } else {
          c0 = at(n[0], n[1]);
          c1 = at(n[2], n[3]);
          p = at(n[4], n[5]);
        }
        sub.push_back({cur, c0, c1, p, false});
        lastControl = c1;
        cur = p;
        break;
      }
      case 'Q':
      case 'q':
      case 'T':
      case 't': {
        const bool smooth = cmd == 'T' || cmd == 't';
        if (!read2(smooth ? 2 : 4)) {
          badArguments();
          stop = true;
          break;
        }
        SvgPoint q, p;
        if (smooth) {
          const bool mirror = prev == 'Q' || prev == 'q' || prev == 'T' || prev == 't';
          q = mirror ? SvgPoint{2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y} : cur;
          p = at(n[0], n[1]);
        } else {
          q = at(n[0], n[1]);
          p = at(n[2], n[3]);
        }
        sub.push_back({cur, spLerp(cur, q, 2.0 / 3.0), spLerp(p, q, 2.0 / 3.0), p, false});
        lastControl = q;
        cur = p;
        break;
      }
      case 'A':
      case 'a': {
        if (!in.number(n[0]) || !in.number(n[1]) || !in.number(n[2]) || !in.flag(n[3]) || !in.flag(n[4]) ||
            !in.number(n[5]) || !in.number(n[6])) {
          badArguments();
          stop = true;
          break;
        }
        const SvgPoint p = at(n[5], n[6]);
        if (rules.arcsAsLines)
          sub.push_back(spLine(cur, p));
        else
          spArc(sub, cur, n[0], n[1], n[2], n[3] != 0, n[4] != 0, p);
        cur = p;
        break;
      }
      case 'Z':
      case 'z': {
        if (!sub.empty() && !(cur == start)) sub.push_back(spLine(cur, start));
        cur = start;
        endSubpath();
        if (rules.firstSubpathOnly) stop = true;
        cmd = '\0';
        break;
      }
      default:
        fault(std::string("svg path: unknown command '") + cmd + "'");
        badArguments();
        stop = true;
        break;
    }
    if (stop) break;
    prev = cmd;
  }
  endSubpath();
  return read;
}

}  // namespace ovrak::mapping
