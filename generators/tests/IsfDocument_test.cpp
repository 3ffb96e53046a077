#include <gtest/gtest.h>

#include <string>

#include "ovrak/isf/Document.h"

namespace {

using ovrak::isf::Document;
using ovrak::isf::parseDocument;

std::string shader(const std::string& header, const std::string& body = "void main() {}\n") {
  return "/*" + header + "*/\n" + body;
}

Document parsed(const std::string& text, const std::string& vertex = {}) {
  auto r = parseDocument(text, vertex);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? r.document() : Document{};
}

struct ErrorCase {
  const char* text;
  int line;
  const char* message;
};

TEST(IsfDocument, FatalErrorsNameTheirFileLine) {
  const ErrorCase cases[] = {
      {"", 1, "no ISF header: the file must begin with a /* \xE2\x80\xA6 */ comment holding a JSON object"},
      {"void main() {}", 1, "no ISF header: the file must begin with a /* \xE2\x80\xA6 */ comment holding a JSON object"},
      {"\n\n/* {\n", 3, "the ISF header comment is never closed (no */)"},
      {"/*\n[1]\n*/", 1, "the ISF header must be a JSON object"},
      {"/*{\n\"ISFVSN\": \"v2\"}*/", 2, "ISFVSN \"v2\" is not a version number"},
      {"/*{\n\"ISFVSN\": 3}*/", 2, "unsupported ISF version 3"},
      {"/*{\n\n\"ISFVSN\": true}*/", 3, "ISFVSN must be a string or a number"},
      {"/*{\"ISFVSN\": 2,\n\"INPUTS\": {}}*/", 2, "INPUTS must be an array"},
      {"/*{\"ISFVSN\": 2,\n\"PASSES\": 4}*/", 2, "PASSES must be an array"},
      {"/*{\"ISFVSN\": 2,\n\"IMPORTED\": 4}*/", 2, "IMPORTED must be a dictionary or an array"},
      {"/*{\"ISFVSN\": 2,\n\"IMPORTED\": [{\"PATH\": \"a.png\"}]}*/", 2, "an IMPORTED entry has no NAME"},
      {"/*{\"ISFVSN\": 2,\n\"IMPORTED\": {\"a\": 3}}*/", 2, "IMPORTED entries must be objects"},
      {"/*{\"ISFVSN\": 2, \"IMPORTED\": {\n\"cubes\": {\"TYPE\": \"cube\", \"PATH\": \"x\"}}}*/", 2,
       "IMPORTED \"cubes\": cube maps are not supported"},
      {"/*{\"ISFVSN\": 2, \"IMPORTED\": {\"a\": {\"PATH\": \"\"}}}*/", 1, "IMPORTED \"a\" has no PATH"},
      {"/*{\"INPUTS\": [{\"NAME\": \"c\", \"TYPE\": \"color\", \"DEFAULT\": [1, 0]}]}*/", 1,
       "input \"c\": DEFAULT must hold 4 numbers"},
      {"/*{\"INPUTS\": [{\"NAME\": \"p\", \"TYPE\": \"point2D\", \"DEFAULT\": [1, 0, 3]}]}*/", 1,
       "input \"p\": DEFAULT must hold 2 numbers"},
      {"/*{\"INPUTS\": [{\"NAME\": \"p\", \"TYPE\": \"point2D\", \"MIN\": 3}]}*/", 1, "input \"p\": MIN must be an array"},
      {"/*{\"INPUTS\": [{\"NAME\": \"p\", \"TYPE\": \"point2D\", \"MAX\": [1, \"a\"]}]}*/", 1,
       "input \"p\": MAX must hold numbers only"},
      {"/*{\"INPUTS\": [{\"NAME\": \"l\", \"TYPE\": \"long\", \"VALUES\": [1, \"a\"]}]}*/", 1,
       "input \"l\": VALUES must hold numbers only"},
      {"/*{\"INPUTS\": [{\"NAME\": \"l\", \"TYPE\": \"long\", \"VALUES\": [1, 2], \"LABELS\": [7]}]}*/", 1,
       "input \"l\": LABELS must hold strings only"},
      {"/*{\n\"INPUTS\": [{\"NAME\": \"\", \"TYPE\": \"float\"}]}*/", 1, "input name \"\" is not a GLSL identifier"},
      {"/*{\"INPUTS\": [\n{\"NAME\": \"9a\", \"TYPE\": \"float\"}]}*/", 2, "input name \"9a\" is not a GLSL identifier"},
      {"/*{\"INPUTS\": [{\"NAME\": \"x__y\", \"TYPE\": \"float\"}]}*/", 1, "input name \"x__y\" is reserved by ISF or GLSL"},
      {"/*{\"INPUTS\": [{\"NAME\": \"TIME\", \"TYPE\": \"float\"}]}*/", 1, "input name \"TIME\" is reserved by ISF or GLSL"},
      {"/*{\"INPUTS\": [\n{\"NAME\": \"a\", \"TYPE\": \"float\"}],\n\"PASSES\": [{\"TARGET\": \"a\"}]}*/", 2,
       "the name \"a\" is declared twice"},
      {"/*{\"ISFVSN\": 2, \"PASSES\": [{\"TARGET\": \"gl_x\"}]}*/", 1, "TARGET name \"gl_x\" is reserved by ISF or GLSL"},
      {"/*{\"ISFVSN\": 2, \"IMPORTED\": {\"sampler2D\": {\"PATH\": \"p\"}}}*/", 1,
       "IMPORTED name \"sampler2D\" is reserved by ISF or GLSL"},
      {"/*{\"INPUTS\": [{\"NAME\": \"startImage\", \"TYPE\": \"image\"}, {\"NAME\": \"endImage\", \"TYPE\": \"image\"},"
       " {\"NAME\": \"progress\", \"TYPE\": \"float\"}]}*/",
       1, "ISF transitions are not supported yet"},
      {"/*{\"PERSISTENT_BUFFERS\": \n\"a\"}*/", 1, "PERSISTENT_BUFFERS must be an array of names or a dictionary"},
  };
  for (const ErrorCase& c : cases) {
    auto r = parseDocument(c.text, "");
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().line, c.line) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(IsfDocument, JsonErrorsAreReportedOnTheFileLine) {
  for (const char* text : {"// lead\n/*{\n\"A\": 1,\n}*/\n", "// lead\n/*{\n\"A\": 1 // no\n}*/\n"}) {
    auto r = parseDocument(text, "");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind("header JSON: ", 0), 0u) << r.error().message;
    EXPECT_EQ(r.error().message.find("column"), std::string::npos) << r.error().message;
    EXPECT_GE(r.error().line, 3) << text;
    EXPECT_LE(r.error().line, 4) << text;
  }
}

TEST(IsfDocument, WrongTypesAndOddTextsGiveOneWordedErrorOrNotes) {
  // BOM and CRLF: the BOM stands before the header; lines count CR LF once.
  auto r = parseDocument("\xEF\xBB\xBF/*{\r\n\"ISFVSN\": \"2\",\r\n\"INPUTS\": 5}*/\r\nvoid main() {}\r\n", "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().line, 3);
  EXPECT_EQ(ovrak::isf::formatError("a.fs", r.error()), "a.fs:3: INPUTS must be an array");
  EXPECT_EQ(ovrak::isf::formatError("a.fs", {0, "m"}), "a.fs: m");
  // A lone CR ends a line too.
  r = parseDocument("/*{\r\"ISFVSN\": 7}*/", "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().line, 2);

  Document d = parsed(shader(R"({"ISFVSN": 2, "INPUTS": [3, {"NAME": "a"}, {"NAME": "b", "TYPE": "Float"},
      {"NAME": "c", "TYPE": "float", "LABEL": 5}], "DESCRIPTION": 4, "CATEGORIES": ["x", 1, "y"]})"));
  ASSERT_EQ(d.inputs.size(), 1u);
  EXPECT_EQ(d.inputs[0].label, "");
  EXPECT_EQ(d.description, "");
  EXPECT_EQ(d.categories, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(d.notes, (std::vector<std::string>{"input 1 is not an object; skipped", "input 2 has no NAME or TYPE; skipped",
                                               "input \"b\" has unknown TYPE \"Float\"; skipped"}));
}

TEST(IsfDocument, BodyAndVersion) {
  Document d = parsed("lead text /*{\"ISFVSN\": 2.9}*/ dropped\nline2\n");
  EXPECT_EQ(d.isfVersion, 2);
  EXPECT_EQ(d.fragmentBody, "line2\n");
  EXPECT_EQ(d.bodyFirstLine, 2);
  EXPECT_EQ(d.passes.size(), 1u);
  d = parsed("/*\n{\"ISFVSN\": \" 2\"}\n*/");
  EXPECT_EQ(d.fragmentBody, "");
  EXPECT_EQ(d.bodyFirstLine, 4);
  EXPECT_EQ(parsed("/*{\"ISFVSN\": \"2.0\"}*/\n").isfVersion, 2);
  EXPECT_EQ(parsed("/*{}*/\n").isfVersion, 1);
  EXPECT_EQ(parsed("/*{\"ISFVSN\": null}*/\n").isfVersion, 1);
  d = parsed("/*{}*/\r\nx", "vert");
  EXPECT_EQ(d.fragmentBody, "x");
  EXPECT_EQ(d.vertexSource, "vert");
}

TEST(IsfDocument, EveryInputKind) {
  Document d = parsed(shader(R"({"ISFVSN": "2", "INPUTS": [
    {"NAME": "f1", "TYPE": "float", "MIN": 5, "MAX": 1, "DEFAULT": 9, "IDENTITY": 2},
    {"NAME": "f2", "TYPE": "float", "MIN": 5, "DEFAULT": "x"},
    {"NAME": "b1", "TYPE": "bool"},
    {"NAME": "b2", "TYPE": "bool", "DEFAULT": -1, "IDENTITY": true},
    {"NAME": "e", "TYPE": "event", "DEFAULT": 1},
    {"NAME": "l1", "TYPE": "long", "VALUES": [1, 2.5], "LABELS": ["a"], "DEFAULT": 7},
    {"NAME": "l2", "TYPE": "long", "MIN": 9.5, "MAX": 2},
    {"NAME": "l3", "TYPE": "long", "DEFAULT": 2.5},
    {"NAME": "p", "TYPE": "point2D", "DEFAULT": [300, 2], "MIN": [4, 0], "MAX": [1, 5]},
    {"NAME": "c1", "TYPE": "color"},
    {"NAME": "c2", "TYPE": "color", "DEFAULT": [1, 0, 0], "IDENTITY": [0.5, 0.5, 0.5, 0.5]},
    {"NAME": "inputImage", "TYPE": "image"},
    {"NAME": "a", "TYPE": "audio", "MAX": 4096.7},
    {"NAME": "fft", "TYPE": "audioFFT", "MAX": 0.5}]})"));
  ASSERT_EQ(d.inputs.size(), 14u);
  auto& in = d.inputs;
  EXPECT_EQ(in[0].minValue[0], 1.f);
  EXPECT_EQ(in[0].maxValue[0], 5.f);
  EXPECT_EQ(in[0].defaultValue[0], 5.f);
  EXPECT_TRUE(in[0].hasIdentity);
  EXPECT_EQ(in[1].minValue[0], 0.f);
  EXPECT_EQ(in[1].maxValue[0], 1.f);
  EXPECT_EQ(in[1].defaultValue[0], 0.5f);
  EXPECT_EQ(in[2].defaultValue[0], 1.f);
  EXPECT_EQ(in[3].defaultValue[0], 0.f);
  EXPECT_EQ(in[3].identity[0], 1.f);
  EXPECT_EQ(in[4].defaultValue[0], 0.f);
  EXPECT_EQ(in[5].values, (std::vector<int>{1, 3}));
  EXPECT_EQ(in[5].labels, (std::vector<std::string>{"a", "3"}));
  EXPECT_EQ(in[5].defaultValue[0], 7.f);
  EXPECT_EQ(in[6].minValue[0], 2.f);
  EXPECT_EQ(in[6].maxValue[0], 10.f);
  EXPECT_EQ(in[6].defaultValue[0], 2.f);
  EXPECT_FALSE(in[7].hasRange);
  EXPECT_EQ(in[7].defaultValue[0], 3.f);
  EXPECT_EQ(in[8].defaultValue[0], 300.f);
  EXPECT_EQ(in[8].minValue[0], 1.f);
  EXPECT_EQ(in[8].maxValue[0], 4.f);
  EXPECT_EQ(in[8].maxValue[1], 5.f);
  EXPECT_EQ(in[9].defaultValue, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(in[10].defaultValue, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(in[12].audioMax, 4096);
  EXPECT_EQ(in[13].audioMax, 0);
  EXPECT_TRUE(d.isFilter);
  ASSERT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(d.notes[0], "input \"l1\": LABELS and VALUES differ in length; a missing label reads as its value");
}

TEST(IsfDocument, PassesBuffersAndImported) {
  Document d = parsed(shader(R"({"ISFVSN": 2,
    "PASSES": [{"TARGET": "a", "PERSISTENT": "Yes", "WIDTH": 512.0, "HEIGHT": "$HEIGHT/2"},
               {"TARGET": "a", "FLOAT": 1, "WIDTH": 7},
               {"TARGET": "b", "FLOAT": "0.5", "HEIGHT": 0.25}, 5, {}],
    "IMPORTED": {"logo": {"PATH": "logo.png"}, "k": {"NAME": "other", "PATH": "o.png"}}})"));
  ASSERT_EQ(d.passes.size(), 5u);
  ASSERT_EQ(d.buffers.size(), 2u);
  EXPECT_EQ(d.buffers[0].target, "a");
  EXPECT_TRUE(d.buffers[0].persistent);
  EXPECT_TRUE(d.buffers[0].floatTarget);
  EXPECT_EQ(d.buffers[0].width, "512");
  EXPECT_EQ(d.buffers[0].height, "$HEIGHT/2");
  EXPECT_TRUE(d.passes[1].persistent);
  EXPECT_EQ(d.passes[1].width, "7");
  EXPECT_TRUE(d.buffers[1].floatTarget);
  EXPECT_EQ(d.buffers[1].height, "0.25");
  EXPECT_TRUE(d.passes[3].target.empty());
  ASSERT_EQ(d.imported.size(), 2u);
  EXPECT_EQ(d.imported[0].name, "logo");
  EXPECT_EQ(d.imported[1].name, "other");
  EXPECT_EQ(d.imported[1].path, "o.png");
}

TEST(IsfDocument, VersionOneBuffersAndSpellings) {
  Document d = parsed(shader(R"({"PERSISTENT_BUFFERS": ["a"], "PASSES": [{"TARGET": "a", "WIDTH": "$WIDTH/2"}, {}]})",
                             "vec2 p = vv_FragNormCoord.xy; float vv_FragNormCoordX; float my_vv_FragNormCoord;\n"),
                      "void main() { vv_vertShaderInit(); }");
  ASSERT_EQ(d.buffers.size(), 1u);
  EXPECT_TRUE(d.buffers[0].persistent);
  EXPECT_EQ(d.buffers[0].width, "$WIDTH/2");
  EXPECT_TRUE(d.passes[0].persistent);
  EXPECT_EQ(d.fragmentBody,
            "vec2 p = isf_FragNormCoord.xy; float vv_FragNormCoordX; float my_vv_FragNormCoord;\n");
  EXPECT_EQ(d.vertexSource, "void main() { isf_vertShaderInit(); }");
  EXPECT_TRUE(d.notes.empty());

  d = parsed(shader(R"({"PERSISTENT_BUFFERS": {"b": {"FLOAT": true, "WIDTH": 256}, "c": 3}})"));
  ASSERT_EQ(d.buffers.size(), 2u);
  EXPECT_TRUE(d.buffers[0].floatTarget);
  EXPECT_EQ(d.buffers[0].width, "256");
  EXPECT_TRUE(d.buffers[1].persistent);

  d = parsed(shader(R"({"ISFVSN": 2, "PERSISTENT_BUFFERS": "a"})", "vv_FragNormCoord; vv_FragNormCoord; vv_vertShaderInit"));
  EXPECT_EQ(d.notes.size(), 2u);
  EXPECT_TRUE(d.buffers.empty());

  auto r = parseDocument(shader(R"({"PERSISTENT_BUFFERS": ["a", "a"]})"), "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "the name \"a\" is declared twice");
}

TEST(IsfDocument, ReservedNamesAndWholeWords) {
  for (const char* name : {"x__y", "gl_Pos", "isf_x", "vv_x", "TIME", "sampler2D", "main", "row_major"})
    EXPECT_TRUE(ovrak::isf::isReservedName(name)) << name;
  for (const char* name : {"Time", "_x", "gl", "isf", "level"}) EXPECT_FALSE(ovrak::isf::isReservedName(name)) << name;
  std::string text = "aa a_a a a";
  EXPECT_EQ(ovrak::isf::replaceWholeWord(text, "a", "aa"), 2);
  EXPECT_EQ(text, "aa a_a aa aa");
}

}  // namespace
