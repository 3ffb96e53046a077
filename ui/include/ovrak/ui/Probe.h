#pragma once
// Rectangles of named items for tests: while a sink is set, probe(name)
// keeps the last item's rectangle under that name; otherwise it does nothing.
#include <map>
#include <string>
#include <string_view>

namespace ovrak::ui {

struct ProbeRect {
  float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
  float cx() const { return x + w * 0.5f; }
  float cy() const { return y + h * 0.5f; }
};
using ProbeSink = std::map<std::string, ProbeRect, std::less<>>;

void setProbeSink(ProbeSink* sink);
// A sink is set: callers build probe names only then, so frames allocate nothing for them.
bool probing();
// The interface library's last item under `name`.
void probe(std::string_view name);
// The current window's rectangle under `name`.
void probeWindow(std::string_view name);

}  // namespace ovrak::ui
