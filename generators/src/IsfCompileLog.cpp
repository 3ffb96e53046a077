#include "ovrak/isf/CompileLog.h"

#include <regex>

namespace ovrak::isf {
namespace {

constexpr std::size_t kLongestMatchedLine = 4096;

std::int32_t logNumber(const std::string& digits) {
  long long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 2147483647) return 2147483647;
  }
  return std::int32_t(v);
}

}  // namespace

std::vector<LogEntry> parseCompileLog(std::string_view log) {
  static const auto flags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;
  static const std::regex kPattern1(R"(^\s*(ERROR|WARNING)\s*:\s*(\d+)\s*:\s*(\d+)\s*:\s*(.*)$)", flags);
  static const std::regex kPattern2(R"(^\s*(\d+)\((\d+)\)\s*:\s*(error|warning)\s*(.*)$)", flags);
  static const std::regex kPattern3(R"(^\s*(\d+):(\d+)\(\d+\)\s*:\s*(error|warning)\s*:\s*(.*)$)", flags);
  std::vector<LogEntry> out;
  std::size_t pos = 0;
  while (pos <= log.size()) {
    std::size_t end = log.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = log.size();
    const std::string line(log.substr(pos, end - pos));
    pos = end + 1;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::smatch m;
    LogEntry entry;
    // libstdc++'s matcher recurses per character: very long lines pass through unread.
    if (line.size() > kLongestMatchedLine) {
      entry.message = line;
    } else if (std::regex_match(line, m, kPattern1)) {
      entry = {logNumber(m[2]), logNumber(m[3]), m[1].str()[0] == 'w' || m[1].str()[0] == 'W', m[4]};
    } else if (std::regex_match(line, m, kPattern2) || std::regex_match(line, m, kPattern3)) {
      entry = {logNumber(m[1]), logNumber(m[2]), m[3].str()[0] == 'w' || m[3].str()[0] == 'W', m[4]};
    } else {
      entry.message = line;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::string formatCompileLog(std::string_view log, std::string_view fragmentName, std::string_view vertexName) {
  return formatCompileEntries(parseCompileLog(log), fragmentName, vertexName);
}

void attributeToSource(std::vector<LogEntry>& entries, std::int32_t source) {
  for (LogEntry& e : entries)
    if (e.source == 0 && e.line != 0) e.source = source;
}

std::string formatCompileEntries(const std::vector<LogEntry>& entries, std::string_view fragmentName,
                                 std::string_view vertexName) {
  std::string out;
  for (const LogEntry& e : entries) {
    if (e.message.size() >= 27 && e.message.find("not read by fragment shader") != std::string::npos &&
        e.message.find("'isf_") != std::string::npos)
      continue;
    const char* severity = e.warning ? ": warning: " : ": error: ";
    if (e.source == 0 && e.line == 0) {
      out += e.message;
    } else if (e.source == 0) {
      out += "(ISF wrapper)";
      if (e.line > 0) out += ":" + std::to_string(e.line);
      out += severity + e.message;
    } else {
      out += e.source == 1 ? fragmentName : vertexName;
      out += ":" + std::to_string(e.line) + severity + e.message;
    }
    out += '\n';
  }
  return out;
}

}  // namespace ovrak::isf
