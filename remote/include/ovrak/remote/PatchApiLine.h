#pragma once
// One patch API request line turned into its answer, apart from any socket:
// the server feeds it the lines a client sent. Application thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/remote/RemotePathApi.h"

namespace ovrak::patchapi {

// A word of a line: [begin, end) in the line. Words are separated by runs of
// spaces only (a tab belongs to a word).
struct Word {
  std::size_t begin;
  std::size_t end;
};
std::vector<Word> splitWords(std::string_view line);

// An HTTP request line ("POST / HTTP/1.1") or one of the headers every
// browser sends: a web page is talking to the line port.
bool looksLikeHttp(std::string_view line);

struct LineOutcome {
  bool hadWords = false;               // a line without words is not a request
  std::optional<std::string> answer;   // the answer line, without its line feed
  std::optional<remote::AwaitTrap> held;  // an await that does not hold yet
};

// Interprets one line (without its line end). `access` 1 is full, any other
// value read only; changes go to `sink`.
LineOutcome interpretLine(std::string_view line, const StateTree& tree, const remote::EditSink& sink, int access,
                          std::int64_t nowNs, const remote::EngineVersionSource& engineVersion);

}  // namespace ovrak::patchapi
