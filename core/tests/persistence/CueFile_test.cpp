#include <gtest/gtest.h>

#include "ovrak/persistence/CueFile.h"

namespace ovrak::cues {
namespace {

using Json = nlohmann::json;

TEST(CueFileTest, CueNumbers) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"12", 12000},       {"12.5", 12500},     {"0.001", 1},         {"999999.999", 999999999}, {"007.05", 7050},
      {"1000000", {}},     {"1.2345", {}},      {"1.", {}},           {".5", {}},                {"-1", {}},
      {"1e3", {}},         {"", {}},            {"+1", {}},           {"1.5x", {}},              {"1 ", {}},
      {"99999999999", {}}, {"1..5", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseCueNumber(text), want) << text;

  const std::pair<std::int32_t, const char*> texts[] = {
      {0, "0"}, {1500, "1.5"}, {1050, "1.05"}, {1005, "1.005"}, {12000, "12"}, {999999999, "999999.999"}};
  for (const auto& [n, text] : texts) {
    EXPECT_EQ(formatMillis(n), text);
    EXPECT_EQ(parseCueNumber(formatMillis(n)), n);
  }

  EXPECT_EQ(nextCueNumber(1500), 2000);
  EXPECT_EQ(nextCueNumber(999998500), 999999000);
  EXPECT_EQ(nextCueNumber(999999000), std::nullopt);
  EXPECT_EQ(cueNumberBetween(1000, 2000), 1500);
  EXPECT_EQ(cueNumberBetween(2000, 1000), 1500);
  EXPECT_EQ(cueNumberBetween(1000, 1001), std::nullopt);
  EXPECT_EQ(cueNumberBetween(1000, 1002), 1001);

  EXPECT_EQ(fadeSeconds(2, 0.5), 2);
  EXPECT_EQ(fadeSeconds(-2, 0.5), 1);
  EXPECT_EQ(stepKindFromName("timeline"), StepKind::Timeline);
  EXPECT_EQ(stepKindFromName("Set"), std::nullopt);
  EXPECT_EQ(stepKindName(static_cast<StepKind>(42)), "set");
  EXPECT_EQ(stepKindName(StepKind::Cue), "cue");
}

TEST(CueFileTest, FieldReaders) {
  const Json doc = Json::parse(R"({"n": 2, "u": 3000000000, "f": 0.5, "s": "x", "z": null, "b": true, "t": "1"})");
  double d = -1;
  std::string error;
  EXPECT_TRUE(readNumberField(doc, "missing", &d, &error));
  EXPECT_TRUE(readNumberField(doc, "z", &d, &error));
  EXPECT_EQ(d, -1);
  EXPECT_TRUE(readNumberField(doc, "u", &d, &error));
  EXPECT_EQ(d, 3000000000.0);
  EXPECT_TRUE(readNumberField(doc, "f", &d, &error));
  EXPECT_EQ(d, 0.5);
  EXPECT_FALSE(readNumberField(doc, "t", &d, &error));
  EXPECT_EQ(error, "\"t\" is not a number");
  EXPECT_FALSE(readNumberField(doc, "b", &d, &error));
  EXPECT_TRUE(readNumberField(Json::array(), "n", &d, &error));

  std::string s = "keep";
  EXPECT_TRUE(readStringField(doc, "missing", &s, &error));
  EXPECT_EQ(s, "keep");
  EXPECT_FALSE(readStringField(doc, "n", &s, &error));
  EXPECT_EQ(error, "\"n\" is not a string");
  EXPECT_FALSE(readStringField(doc, "b", &s, &error));
  EXPECT_TRUE(readStringField(doc, "s", &s, &error));
  EXPECT_EQ(s, "x");
}

TEST(CueFileTest, StepErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(1)", "a step is not an object"},
      {R"({})", "a step has no kind"},
      {R"({"kind": 1})", "a step has no kind"},
      {R"({"kind": "jump"})", "unknown step kind \"jump\""},
      {R"({"kind": "set", "path": 3})", "\"path\" is not a string"},
      {R"({"kind": "set", "value": "3"})", "\"value\" is not a number"},
      {R"({"kind": "set", "text": false})", "\"text\" is not a string"},
      {R"({"kind": "set", "fade": "slow"})", "\"fade\" is not a number"},
      {R"({"kind": "fire", "args": {}})", "\"args\" is not an array"},
      {R"({"kind": "fire", "args": [1]})", "an argument is not an object"},
      {R"({"kind": "fire", "args": [{"name": "a", "value": 5}]})", "\"value\" is not a string"},
      {R"({"kind": "fire", "args": [{"value": "5"}]})", "an argument has no name"},
      {R"({"kind": "fire", "args": [{"name": "", "value": "5"}]})", "an argument has no name"},
  };
  for (const auto& [text, error] : cases) {
    const Result<Step> r = stepFromJson(Json::parse(text));
    EXPECT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error, error) << text;
  }
  const Result<Step> ok = stepFromJson(Json::parse(
      R"({"kind": "fire", "path": "a/b", "fade": null, "args": [{"name": "x"}, {"name": "y", "value": "1"}], "extra": 1})"));
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_FALSE(ok.value->fade.has_value());
  EXPECT_EQ(ok.value->args, (std::vector<StepArg>{{"x", ""}, {"y", "1"}}));
}

TEST(CueFileTest, StepListsAndText) {
  Step s;
  s.kind = StepKind::Set;
  s.path = "deck/0/opacity";
  EXPECT_EQ(stepToJson(s).dump(), R"({"kind":"set","path":"deck/0/opacity"})");
  s.value = 0.5;
  s.fade = -2;
  s.args = {{"n", "v"}};
  EXPECT_EQ(stepsToText({s}), R"([{"args":[{"name":"n","value":"v"}],"fade":-2.0,"kind":"set","path":"deck/0/opacity","value":0.5}])");
  EXPECT_EQ(stepsToText({}), "[]");
  const auto back = parseSteps(stepsToText({s, s}));
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(*back.value, (std::vector<Step>{s, s}));

  EXPECT_TRUE(parseSteps("").ok());
  EXPECT_TRUE(parseSteps("").value->empty());
  EXPECT_EQ(parseSteps("   ").error, "the steps are not JSON");
  EXPECT_EQ(parseSteps("[/* c */]").error, "the steps are not JSON");
  EXPECT_EQ(parseSteps("null").error, "the steps are not an array");
  EXPECT_EQ(parseSteps(R"([{"kind":"set"},{"kind":"set"},{}])").error, "step 3: a step has no kind");

  Json many = Json::array();
  for (int i = 0; i < 64; ++i) many.push_back(Json{{"kind", "fire"}});
  EXPECT_TRUE(stepsFromJson(many).ok());
  many.push_back(Json{{"kind", "fire"}});
  EXPECT_EQ(stepsFromJson(many).error, "65 steps, more than 64");
}

TEST(CueFileTest, CueErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([])", "a cue is not an object"},
      {R"({})", "a cue has no number"},
      {R"({"number": 3})", "a cue has no number"},
      {R"({"number": "3.0001"})", "\"3.0001\" is not a cue number"},
      {R"({"number": "3", "name": 1})", "\"name\" is not a string"},
      {R"({"number": "3", "color": 1})", "\"color\" is not a string"},
      {R"({"number": "3", "fade": "1"})", "\"fade\" is not a number"},
      {R"({"number": "3", "quantize": 2})", "\"quantize\" is not a string"},
      {R"({"number": "3", "quantize": "bar"})", "unknown quantize \"bar\""},
      {R"({"number": "3", "steps": {}})", "the steps are not an array"},
      {R"({"number": "3", "steps": [{"kind":"set"},{"kind":"set"},{}]})", "step 3: a step has no kind"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(cueFromJson(Json::parse(text)).error, error) << text;
  const auto cue = cueFromJson(Json::parse(R"({"number": "3", "quantize": "", "steps": null})"));
  ASSERT_TRUE(cue.ok());
  EXPECT_EQ(cue.value->quantize, Quantize::Bar);
  EXPECT_EQ(cueFromJson(Json::parse(R"({"number": "3", "quantize": "Phrase"})")).value->quantize, Quantize::Phrase);
}

TEST(CueFileTest, CueFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not a cue file: not a JSON object"},
      {"[1]", "not a cue file: not a JSON object"},
      {R"({"kind": "cue", "formatVersion": 1, /* x */ "number": "1"})", "not a cue file: not a JSON object"},
      {R"({"formatVersion": 1})", "not a cue file: no kind"},
      {R"({"kind": "", "formatVersion": 1})", "not a cue file: no kind"},
      {R"({"kind": 7, "formatVersion": 1})", "not a cue file: no kind"},
      {R"({"kind": "timeline", "formatVersion": 1})", "not a cue file: a \"timeline\" file"},
      {R"({"kind": "cue"})", "not a cue file: no formatVersion"},
      {R"({"kind": "cue", "formatVersion": "1"})", "not a cue file: no formatVersion"},
      {R"({"kind": "cue", "formatVersion": 1.0})", "not a cue file: no formatVersion"},
      {R"({"kind": "cue", "formatVersion": 2})", "cue formatVersion 2 is not 1"},
      {R"({"kind": "cue", "formatVersion": -3})", "cue formatVersion -3 is not 1"},
      {R"({"kind": "cue", "formatVersion": 1})", "a cue has no number"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(readCueFile(text).error, error) << text;

  Cue cue;
  cue.number = 1050;
  cue.name = "Intro \xC3\xA9";
  cue.color = "#ff0000";
  cue.fade = -4;
  cue.quantize = Quantize::Beat;
  Step step;
  step.kind = StepKind::Bind;
  step.path = "a/b";
  step.text = "lfo";
  cue.steps = {step, Step{}};
  const std::string text = writeCueFile(cue);
  EXPECT_NE(text.find("\"name\": \"Intro \xC3\xA9\""), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_LT(text.find("\"color\""), text.find("\"fade\""));
  EXPECT_LT(text.find("\"formatVersion\": 1,"), text.find("\"kind\": \"cue\""));
  const auto back = readCueFile(text);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(*back.value, cue);

  Cue plain;
  const Json doc = cueToJson(plain);
  EXPECT_FALSE(doc.contains("color"));
  EXPECT_EQ(doc["name"], "");
  EXPECT_EQ(doc["quantize"], "Bar");
  EXPECT_EQ(doc["steps"], Json::array());
  EXPECT_EQ(doc["number"], "0");

  cue.steps.assign(65, Step{});
  EXPECT_EQ(readCueFile(writeCueFile(cue)).error, "65 steps, more than 64");
}

}  // namespace
}  // namespace ovrak::cues
