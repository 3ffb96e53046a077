// Card files: the document of one card, its Base64 thumbnail, and the
// lenient, clamping reader behind the set-file check.
#include "ovrak/cards/CardFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ovrak/Base64.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/persistence/SetDocumentCheck.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak::cards {

namespace {

using Json = nlohmann::json;

void cardFileFail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

float cardFileClamp(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// The look of a state member: a stored text, or an object that is a filled card.
Json cardFileState(const Json& value) {
  Json doc;
  if (value.is_string()) doc = parseContent(value.get_ref<const std::string&>());
  else if (value.is_object() && schema::withinDepth(value, schema::kMaxLookDepth) && isFilledCard(value)) doc = value;
  return isFilledCard(doc) ? doc : defaultLook();
}

}  // namespace

Json writeCardFile(const CardFile& card) {
  const auto names = transitionNames();
  const int top = static_cast<int>(names->size()) - 1;
  Json doc = Json::object();
  doc["formatVersion"] = 1;
  doc["kind"] = "card";
  doc["name"] = card.name;
  doc["created"] = card.created;
  doc["transition"] = (*names)[static_cast<std::size_t>(std::clamp(card.transition, 0, top))];
  doc["fadeSec"] = card.fadeSec;
  doc["state"] = isFilledCard(card.state) ? card.state : defaultLook();
  doc["thumbnail"] = base64Encode(card.thumbnail);
  doc["auto"] = Json{{"exclude", card.exclude}, {"dwell", card.dwell}, {"weight", card.weight}, {"follow", card.follow}};
  return doc;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int pending = 0;
  int padding = 0;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFFu);
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

int transitionFromJson(const Json& value) {
  if (value.is_string()) {
    const auto names = transitionNames();
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < names->size(); ++i)
      if ((*names)[i] == text) return static_cast<int>(i);
    return 0;
  }
  if (value.is_number()) {
    const double v = value.get<double>();
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, 2.0));
  }
  return 0;
}

bool storeCardFile(const std::string& path, const CardFile& card, std::string* error) {
  if (path.empty()) {
    cardFileFail(error, "no target path");
    return false;
  }
  std::string text = documentText(writeCardFile(card));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!writeFileAtomic(path, text, "cards")) {
    cardFileFail(error, "cannot write " + path);
    return false;
  }
  return true;
}

bool readCardFile(const Json& document, CardFile& out, std::string* error) {
  const std::string verdict = checkSetDocument(document, "card", 1, 1, nullptr, DocumentWords{"card file", "file"});
  if (!verdict.empty()) {
    cardFileFail(error, verdict);
    return false;
  }
  CardFile card;
  card.state = defaultLook();
  auto member = [&](const char* key) -> const Json* {
    const auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
  };
  if (const Json* v = member("name"); v && v->is_string()) card.name = v->get<std::string>();
  if (const Json* v = member("created"); v && v->is_string()) card.created = v->get<std::string>();
  if (const Json* v = member("transition")) card.transition = transitionFromJson(*v);
  if (const Json* v = member("fadeSec"); v && v->is_number()) card.fadeSec = cardFileClamp(v->get<float>(), -1.f, 10.f);
  if (const Json* v = member("state")) card.state = cardFileState(*v);
  if (const Json* v = member("thumbnail"); v && v->is_string()) {
    auto bytes = base64Decode(v->get_ref<const std::string&>());
    if (!bytes) {
      cardFileFail(error, "its thumbnail is not base64");
      return false;
    }
    card.thumbnail = std::move(*bytes);
  }
  if (const Json* a = member("auto"); a && a->is_object()) {
    if (const auto e = a->find("exclude"); e != a->end() && e->is_boolean()) card.exclude = e->get<bool>();
    if (const auto d = a->find("dwell"); d != a->end() && d->is_number()) {
      const float v = d->get<float>();
      card.dwell = v < 0 ? -1.f : cardFileClamp(v, 0.f, 9999.f);
    }
    if (const auto w = a->find("weight"); w != a->end() && w->is_number()) card.weight = cardFileClamp(w->get<float>(), 0.f, 10.f);
    if (const auto f = a->find("follow"); f != a->end() && f->is_number_integer()) {
      const std::int64_t v = f->get<std::int64_t>();
      card.follow = v < 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(v, kCardIdMax));
    }
  }
  out = std::move(card);
  return true;
}

bool loadCardFile(const std::string& path, CardFile& out, std::string* error) {
  if (path.empty()) {
    cardFileFail(error, "no file at (no path)");
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    cardFileFail(error, "no file at " + path);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Json document = Json::parse(text, nullptr, false);
  std::string reason;
  if (!readCardFile(document, out, &reason)) {
    cardFileFail(error, std::filesystem::path(path).filename().string() + " is " + reason);
    return false;
  }
  return true;
}

}  // namespace ovrak::cards
