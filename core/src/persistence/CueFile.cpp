#include "ovrak/persistence/CueFile.h"

#include <algorithm>
#include <array>

#include "ovrak/FormatMillis.h"

namespace ovrak {

using json = nlohmann::json;

namespace {

std::string quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr std::array<std::string_view, 7> kStepKindNames = {"set",   "fire",     "bind", "unbind",
                                                           "clock", "timeline", "cue"};
constexpr std::array<std::string_view, 4> kQuantizeNames = {"Off", "Beat", "Bar", "Phrase"};

std::optional<cues::Quantize> quantizeFromName(std::string_view name) {
  for (std::size_t i = 0; i < kQuantizeNames.size(); ++i)
    if (kQuantizeNames[i] == name) return static_cast<cues::Quantize>(i);
  return std::nullopt;
}

std::string_view quantizeName(cues::Quantize q) {
  const auto i = static_cast<std::int32_t>(q);
  return i >= 0 && i < static_cast<std::int32_t>(kQuantizeNames.size()) ? kQuantizeNames[static_cast<std::size_t>(i)]
                                                                         : std::string_view("Bar");
}

template <typename T>
cues::Result<T> failure(std::string error) {
  cues::Result<T> r;
  r.error = std::move(error);
  return r;
}

template <typename T>
cues::Result<T> success(T value) {
  cues::Result<T> r;
  r.value = std::move(value);
  return r;
}

}  // namespace

bool readNumberField(const json& value, const char* key, double* out, std::string* error) {
  if (!value.is_object()) return true;
  auto it = value.find(key);
  if (it == value.end() || it->is_null()) return true;
  if (!it->is_number()) {
    if (error) *error = quote(key) + " is not a number";
    return false;
  }
  if (out) *out = it->get<double>();
  return true;
}

bool readStringField(const json& value, const char* key, std::string* out, std::string* error) {
  if (!value.is_object()) return true;
  auto it = value.find(key);
  if (it == value.end() || it->is_null()) return true;
  if (!it->is_string()) {
    if (error) *error = quote(key) + " is not a string";
    return false;
  }
  if (out) *out = it->get<std::string>();
  return true;
}

std::string formatMillis(const std::int32_t& thousandths) {
  std::string out;
  formatMillis(thousandths, out);
  return out;
}

namespace cues {

std::optional<std::int32_t> parseCueNumber(std::string_view text) {
  std::size_t i = 0;
  std::int64_t whole = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 999999) return std::nullopt;
    ++i;
  }
  if (i == 0) return std::nullopt;
  if (i == text.size()) return static_cast<std::int32_t>(whole * 1000);
  if (text[i] != '.') return std::nullopt;
  ++i;
  const std::size_t digits = text.size() - i;
  if (digits < 1 || digits > 3) return std::nullopt;
  std::int64_t fraction = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    fraction = fraction * 10 + (text[i] - '0');
  }
  for (std::size_t d = digits; d < 3; ++d) fraction *= 10;
  return static_cast<std::int32_t>(whole * 1000 + fraction);
}

std::optional<std::int32_t> nextCueNumber(std::int32_t number) {
  const std::int64_t next = (static_cast<std::int64_t>(number) / 1000 + 1) * 1000;
  if (next > kMaxCueNumber) return std::nullopt;
  return static_cast<std::int32_t>(next);
}

std::optional<std::int32_t> cueNumberBetween(std::int32_t a, std::int32_t b) {
  const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
  const std::int64_t mid = lo + (hi - lo) / 2;
  if (mid == lo) return std::nullopt;
  return static_cast<std::int32_t>(mid);
}

std::optional<StepKind> stepKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kStepKindNames.size(); ++i)
    if (kStepKindNames[i] == name) return static_cast<StepKind>(i);
  return std::nullopt;
}

std::string_view stepKindName(StepKind kind) {
  const auto i = static_cast<std::int32_t>(kind);
  return i >= 0 && i < static_cast<std::int32_t>(kStepKindNames.size()) ? kStepKindNames[static_cast<std::size_t>(i)]
                                                                         : std::string_view("set");
}

double fadeSeconds(double fade, double secondsPerBeat) { return fade >= 0 ? fade : -fade * secondsPerBeat; }

Result<Step> stepFromJson(const json& v) {
  if (!v.is_object()) return failure<Step>("a step is not an object");
  auto kindIt = v.find("kind");
  if (kindIt == v.end() || !kindIt->is_string()) return failure<Step>("a step has no kind");
  const std::string& kindText = kindIt->get_ref<const std::string&>();
  const std::optional<StepKind> kind = stepKindFromName(kindText);
  if (!kind) return failure<Step>("unknown step kind " + quote(kindText));
  Step step;
  step.kind = *kind;
  std::string error;
  if (!readStringField(v, "path", &step.path, &error) || !readNumberField(v, "value", &step.value, &error) ||
      !readStringField(v, "text", &step.text, &error))
    return failure<Step>(error);
  auto fadeIt = v.find("fade");
  if (fadeIt != v.end() && !fadeIt->is_null()) {
    double fade = 0;
    if (!readNumberField(v, "fade", &fade, &error)) return failure<Step>(error);
    step.fade = fade;
  }
  auto argsIt = v.find("args");
  if (argsIt != v.end() && !argsIt->is_null()) {
    if (!argsIt->is_array()) return failure<Step>("\"args\" is not an array");
    for (const json& a : *argsIt) {
      if (!a.is_object()) return failure<Step>("an argument is not an object");
      StepArg arg;
      if (!readStringField(a, "name", &arg.name, &error) || !readStringField(a, "value", &arg.value, &error))
        return failure<Step>(error);
      if (arg.name.empty()) return failure<Step>("an argument has no name");
      step.args.push_back(std::move(arg));
    }
  }
  return success(std::move(step));
}

json stepToJson(const Step& step) {
  json out = json::object();
  out["kind"] = std::string(stepKindName(step.kind));
  if (!step.path.empty()) out["path"] = step.path;
  if (step.value != 0) out["value"] = step.value;
  if (!step.text.empty()) out["text"] = step.text;
  if (step.fade) out["fade"] = *step.fade;
  if (!step.args.empty()) {
    json args = json::array();
    for (const StepArg& a : step.args) args.push_back(json{{"name", a.name}, {"value", a.value}});
    out["args"] = std::move(args);
  }
  return out;
}

Result<std::vector<Step>> stepsFromJson(const json& v) {
  if (!v.is_array()) return failure<std::vector<Step>>("the steps are not an array");
  if (v.size() > static_cast<std::size_t>(kMaxSteps))
    return failure<std::vector<Step>>(std::to_string(v.size()) + " steps, more than " + std::to_string(kMaxSteps));
  std::vector<Step> steps;
  steps.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    Result<Step> r = stepFromJson(v[i]);
    if (!r.ok()) return failure<std::vector<Step>>("step " + std::to_string(i + 1) + ": " + r.error);
    steps.push_back(std::move(*r.value));
  }
  return success(std::move(steps));
}

Result<std::vector<Step>> parseSteps(std::string_view text) {
  if (text.empty()) return success(std::vector<Step>{});
  const json doc = json::parse(text, nullptr, false, false);
  if (doc.is_discarded()) return failure<std::vector<Step>>("the steps are not JSON");
  return stepsFromJson(doc);
}

std::string stepsToText(const std::vector<Step>& steps) {
  json out = json::array();
  for (const Step& s : steps) out.push_back(stepToJson(s));
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<Cue> cueFromJson(const json& v) {
  if (!v.is_object()) return failure<Cue>("a cue is not an object");
  auto numberIt = v.find("number");
  if (numberIt == v.end() || !numberIt->is_string()) return failure<Cue>("a cue has no number");
  const std::string& numberText = numberIt->get_ref<const std::string&>();
  const std::optional<std::int32_t> number = parseCueNumber(numberText);
  if (!number) return failure<Cue>(quote(numberText) + " is not a cue number");
  Cue cue;
  cue.number = *number;
  std::string error;
  if (!readStringField(v, "name", &cue.name, &error) || !readStringField(v, "color", &cue.color, &error) ||
      !readNumberField(v, "fade", &cue.fade, &error))
    return failure<Cue>(error);
  std::string quantize;
  if (!readStringField(v, "quantize", &quantize, &error)) return failure<Cue>(error);
  if (!quantize.empty()) {
    const std::optional<Quantize> q = quantizeFromName(quantize);
    if (!q) return failure<Cue>("unknown quantize " + quote(quantize));
    cue.quantize = *q;
  }
  auto stepsIt = v.find("steps");
  if (stepsIt != v.end() && !stepsIt->is_null()) {
    Result<std::vector<Step>> steps = stepsFromJson(*stepsIt);
    if (!steps.ok()) return failure<Cue>(steps.error);
    cue.steps = std::move(*steps.value);
  }
  return success(std::move(cue));
}

json cueToJson(const Cue& cue) {
  json out = json::object();
  out["number"] = formatMillis(cue.number);
  out["name"] = cue.name;
  if (!cue.color.empty()) out["color"] = cue.color;
  out["fade"] = cue.fade;
  out["quantize"] = std::string(quantizeName(cue.quantize));
  json steps = json::array();
  for (const Step& s : cue.steps) steps.push_back(stepToJson(s));
  out["steps"] = std::move(steps);
  return out;
}

Result<Cue> readCueFile(std::string_view text) {
  const json doc = json::parse(text, nullptr, false, false);
  if (doc.is_discarded() || !doc.is_object()) return failure<Cue>("not a cue file: not a JSON object");
  auto kindIt = doc.find("kind");
  if (kindIt == doc.end() || !kindIt->is_string() || kindIt->get_ref<const std::string&>().empty())
    return failure<Cue>("not a cue file: no kind");
  if (kindIt->get_ref<const std::string&>() != "cue")
    return failure<Cue>("not a cue file: a " + quote(kindIt->get_ref<const std::string&>()) + " file");
  auto versionIt = doc.find("formatVersion");
  if (versionIt == doc.end() || !versionIt->is_number_integer()) return failure<Cue>("not a cue file: no formatVersion");
  const auto version = static_cast<std::int32_t>(versionIt->is_number_unsigned()
                                                     ? static_cast<std::int64_t>(versionIt->get<std::uint64_t>())
                                                     : versionIt->get<std::int64_t>());
  if (version != 1) return failure<Cue>("cue formatVersion " + std::to_string(version) + " is not 1");
  return cueFromJson(doc);
}

std::string writeCueFile(const Cue& cue) {
  json doc = cueToJson(cue);
  doc["kind"] = "cue";
  doc["formatVersion"] = 1;
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace cues
}  // namespace ovrak
