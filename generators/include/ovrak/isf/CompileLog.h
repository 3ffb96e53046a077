#pragma once
// Driver compile logs read into entries and written back naming the user's
// file and line ("(ISF wrapper)" for lines the wrapper added).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::isf {

struct LogEntry {
  std::int32_t source = 0;
  std::int32_t line = 0;
  bool warning = false;
  std::string message;
};

std::vector<LogEntry> parseCompileLog(std::string_view log);
std::string formatCompileLog(std::string_view log, std::string_view fragmentName, std::string_view vertexName);

}  // namespace ovrak::isf
