#pragma once
// Reads the lines the code under test logged since the capture began.
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/Log.h"

namespace ovrak::testing {

class LogCapture {
 public:
  LogCapture() {
    auto all = log::ring().since(0);
    mark_ = all.empty() ? 0 : all.back().seq;
  }
  std::vector<LogEntry> entries() const { return log::ring().since(mark_); }
  // Every line since the capture began, each followed by '\n'.
  std::string text() const {
    std::string out;
    for (const LogEntry& e : entries()) out += e.text + "\n";
    return out;
  }

 private:
  std::uint64_t mark_ = 0;
};

}  // namespace ovrak::testing
