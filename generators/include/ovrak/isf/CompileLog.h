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
std::string formatCompileEntries(const std::vector<LogEntry>& entries, std::string_view fragmentName,
                                 std::string_view vertexName);
// For drivers that name source string 0 for every line (Mesa): located
// entries of one stage's log are given that stage's user source number.
void attributeToSource(std::vector<LogEntry>& entries, std::int32_t source);

}  // namespace ovrak::isf
