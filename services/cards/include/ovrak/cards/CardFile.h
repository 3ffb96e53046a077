#pragma once
// One card as a card file (and as the clipboard and a cross-show fetch carry
// it): the record, its document, storing and loading. Failures are false with
// a worded reason; nothing is thrown or printed. Includes nlohmann-json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrak::cards {

struct CardFile {
  std::string name;
  std::string created;
  std::int32_t transition = 0;
  float fadeSec = -1.f;
  nlohmann::json state;
  std::string thumbnail;  // PNG bytes
  bool exclude = false;
  float dwell = -1.f;
  float weight = 1.f;
  std::int32_t follow = -1;
};

nlohmann::json writeCardFile(const CardFile& card);
// Whitespace skipped, "=" counted (at most two, nothing after them), a
// length that is not a multiple of four accepted; empty when it fails.
std::optional<std::string> base64Decode(std::string_view text);
int transitionFromJson(const nlohmann::json& value);
bool storeCardFile(const std::string& path, const CardFile& card, std::string* error);
bool readCardFile(const nlohmann::json& document, CardFile& out, std::string* error);
bool loadCardFile(const std::string& path, CardFile& out, std::string* error);

}  // namespace ovrak::cards
