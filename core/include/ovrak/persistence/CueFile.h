#pragma once
// Cues as data: the JSON field readers with their error texts, cue number
// texts, step kinds and quantize names, the JSON form of steps and cues, the
// steps text kept in the tree, and the cue file of import and export. Pure
// functions; every reader answers a value or its first error text, never throws.
// Include only where JSON is handled.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrak {

// A missing or null field keeps *out; a field of another type fails with its error text.
bool readNumberField(const nlohmann::json& value, const char* key, double* out, std::string* error);
bool readStringField(const nlohmann::json& value, const char* key, std::string* out, std::string* error);
// The cue number's text: 1500 is "1.5", 1005 is "1.005", 12000 is "12".
std::string formatMillis(const std::int32_t& thousandths);

namespace cues {

inline constexpr int kMaxSteps = 64;
inline constexpr std::int32_t kMaxCueNumber = 999999999;

enum class StepKind : std::int32_t { Set = 0, Fire = 1, Bind = 2, Unbind = 3, Clock = 4, Timeline = 5, Cue = 6 };
enum class Quantize : std::int32_t { Off = 0, Beat = 1, Bar = 2, Phrase = 3 };

struct StepArg {
  std::string name;
  std::string value;
  friend bool operator==(const StepArg&, const StepArg&) = default;
};

struct Step {
  StepKind kind = StepKind::Set;
  std::string path;
  double value = 0.0;
  std::string text;
  std::optional<double> fade;  // none: the cue's fade applies
  std::vector<StepArg> args;
  friend bool operator==(const Step&, const Step&) = default;
};

struct Cue {
  std::int32_t number = 0;  // thousandths
  std::string name;
  std::string color;
  double fade = 0.0;  // seconds, or beats when negative
  std::vector<Step> steps;
  Quantize quantize = Quantize::Bar;
  friend bool operator==(const Cue&, const Cue&) = default;
};

// The value, or the error text of the first failure.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string error;
  bool ok() const { return value.has_value(); }
};

std::optional<std::int32_t> parseCueNumber(std::string_view text);
std::optional<std::int32_t> nextCueNumber(std::int32_t number);
std::optional<std::int32_t> cueNumberBetween(std::int32_t a, std::int32_t b);
std::optional<StepKind> stepKindFromName(std::string_view name);
std::string_view stepKindName(StepKind kind);
// Seconds of a fade: itself when not negative, else -fade beats.
double fadeSeconds(double fade, double secondsPerBeat);

Result<Step> stepFromJson(const nlohmann::json& value);
nlohmann::json stepToJson(const Step& step);
Result<std::vector<Step>> stepsFromJson(const nlohmann::json& value);
Result<std::vector<Step>> parseSteps(std::string_view text);
std::string stepsToText(const std::vector<Step>& steps);
Result<Cue> cueFromJson(const nlohmann::json& value);
nlohmann::json cueToJson(const Cue& cue);
Result<Cue> readCueFile(std::string_view text);
std::string writeCueFile(const Cue& cue);

}  // namespace cues
}  // namespace ovrak
