#pragma once
// Sets or clears environment variables for one scope and restores them after;
// the configuration folder cache is reset on the way out.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Dirs.h"

namespace ovrak::test {

class EnvScope {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    apply(name, value);
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
    dirs::setConfigDir({});
  }

 private:
  static void apply(const char* name, const std::optional<std::string>& v) {
    if (v)
      ::setenv(name, v->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace ovrak::test
