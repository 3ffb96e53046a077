// Parsing and wrapping an ISF shader of 20 inputs and 4 passes, against the
// plainest baseline doing part of the same work: parsing its header JSON
// alone with nlohmann-json (ordered objects, as the parser reads it).
// Target: the full parse and translation within 3x the baseline.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "ovrak/isf/Document.h"
#include "ovrak/isf/Glsl.h"

namespace {

std::string makeShader() {
  static const char* kTypes[] = {"float", "bool", "event", "long", "point2D", "color", "image", "audio"};
  std::string inputs;
  for (int i = 0; i < 20; ++i) {
    const std::string type = kTypes[i % 8];
    std::string entry = "{\"NAME\": \"in" + std::to_string(i) + "\", \"TYPE\": \"" + type + "\", \"LABEL\": \"Input " +
                        std::to_string(i) + "\"";
    if (type == "float") entry += ", \"MIN\": 0.0, \"MAX\": 4.0, \"DEFAULT\": 1.5";
    if (type == "long") entry += ", \"VALUES\": [0, 1, 2], \"LABELS\": [\"a\", \"b\", \"c\"], \"DEFAULT\": 1";
    if (type == "point2D") entry += ", \"DEFAULT\": [0.5, 0.5], \"MIN\": [0, 0], \"MAX\": [1, 1]";
    if (type == "color") entry += ", \"DEFAULT\": [1.0, 0.5, 0.25, 1.0]";
    inputs += (i ? ",\n    " : "") + entry + "}";
  }
  std::string text = "/*{\n  \"ISFVSN\": \"2\",\n  \"DESCRIPTION\": \"benchmark shader\",\n  \"CATEGORIES\": [\"Test\"],\n"
                     "  \"INPUTS\": [\n    " + inputs + "\n  ],\n"
                     "  \"PASSES\": [{\"TARGET\": \"a\", \"PERSISTENT\": true, \"FLOAT\": true},\n"
                     "             {\"TARGET\": \"b\", \"WIDTH\": \"$WIDTH/2\", \"HEIGHT\": \"$HEIGHT/2\"},\n"
                     "             {\"TARGET\": \"c\", \"WIDTH\": \"max(64, $in0*100)\"}, {}]\n}*/\n";
  for (int i = 0; i < 100; ++i)
    text += "float f" + std::to_string(i) + "(vec2 p) { return sin(p.x * " + std::to_string(i) + ".0) + TIME; }\n";
  text += "void main() { gl_FragColor = IMG_NORM_PIXEL(a, isf_FragNormCoord) + vec4(f1(isf_FragNormCoord)); }\n";
  return text;
}

const std::string& shader() {
  static const std::string text = makeShader();
  return text;
}

void BM_ParseAndTranslate(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = ovrak::isf::parseDocument(shader(), "");
    auto sources = ovrak::isf::buildFragmentSource(parsed.document(), ovrak::isf::textureBindings(parsed.document()));
    benchmark::DoNotOptimize(sources);
  }
}
BENCHMARK(BM_ParseAndTranslate);

void BM_HeaderJsonOnly(benchmark::State& state) {
  const std::string& text = shader();
  const std::size_t start = text.find("/*") + 2;
  const std::size_t end = text.find("*/", start);
  for (auto _ : state) {
    auto json = nlohmann::ordered_json::parse(std::string_view(text).substr(start, end - start));
    benchmark::DoNotOptimize(json);
  }
}
BENCHMARK(BM_HeaderJsonOnly);

}  // namespace
