#pragma once
// Checks an imported document's kind and format version before it is taken
// in. Reads no file, keeps no state; any thread.
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ovrak {

struct DocumentWords {
  std::string noun;  // the whole file: "set file", "cue file"
  std::string word;  // what follows a kind: "set", "file"
};

// Empty when accepted, else one line for the user. `shapeCheck` is asked only
// when the document names no kind (files older than the "kind" member).
std::string checkSetDocument(const nlohmann::json& document, const std::string& kind, int oldest, int current,
                             const std::function<bool(const nlohmann::json&)>& shapeCheck,
                             const DocumentWords& words);

}  // namespace ovrak
