#include "ovrak/persistence/SetDocumentCheck.h"

#include <nlohmann/json.hpp>

namespace ovrak {

std::string checkSetDocument(const nlohmann::json& doc, const std::string& kind, int oldest, int current,
                             const std::function<bool(const nlohmann::json&)>& shapeCheck,
                             const DocumentWords& words) {
  if (!doc.is_object()) return "not a " + words.noun + " (not a JSON object)";
  if (auto it = doc.find("kind"); it != doc.end()) {
    if (!it->is_string()) return "not a " + words.noun + " (its kind is not a name)";
    const std::string& has = it->get_ref<const std::string&>();
    if (has != kind) return "a " + has + " " + words.word + ", not a " + kind + " " + words.word;
  } else if (!shapeCheck || !shapeCheck(doc)) {
    return "not a " + kind + " " + words.word + " (it names no kind, and its shape is not one)";
  }
  auto it = doc.find("formatVersion");
  if (it == doc.end() || !it->is_number_integer()) return "not a " + words.noun + " (no formatVersion)";
  bool inRange;
  std::string v;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    inRange = current >= 0 && u <= static_cast<std::uint64_t>(current) && static_cast<std::int64_t>(u) >= oldest;
    v = std::to_string(u);
  } else {
    const auto s = it->get<std::int64_t>();
    inRange = s >= oldest && s <= current;
    v = std::to_string(s);
  }
  if (inRange) return {};
  const std::string range =
      oldest == current ? std::to_string(current) : std::to_string(oldest) + "\xE2\x80\x93" + std::to_string(current);
  return "format " + v + "; this build reads " + kind + " " + words.word + "s of format " + range;
}

}  // namespace ovrak
