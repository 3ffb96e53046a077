#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ovrak/isf/Document.h"
#include "ovrak/isf/Glsl.h"

namespace {

using namespace ovrak::isf;

Document doc(const std::string& text, const std::string& vertex = {}) {
  auto r = parseDocument(text, vertex);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? r.document() : Document{};
}

TEST(IsfGlsl, BindingOrderIsInputsImportedBuffers) {
  Document d = doc(R"(/*{"ISFVSN": 2, "PASSES": [{"TARGET": "buf"}, {}],
    "IMPORTED": {"logo": {"PATH": "l.png"}},
    "INPUTS": [{"NAME": "f", "TYPE": "float"}, {"NAME": "wave", "TYPE": "audio"}, {"NAME": "InputImage", "TYPE": "image"},
               {"NAME": "inputImage", "TYPE": "image"}, {"NAME": "fft", "TYPE": "audioFFT"}]}*/
)");
  auto b = textureBindings(d);
  ASSERT_EQ(b.size(), 6u);
  const std::pair<const char*, int> expected[] = {{"wave", AudioBinding}, {"InputImage", ImageBinding},
                                                  {"inputImage", InputImage}, {"fft", AudioFFTBinding},
                                                  {"logo", Imported}, {"buf", Buffer}};
  for (std::size_t i = 0; i < b.size(); ++i) {
    EXPECT_EQ(b[i].name, expected[i].first);
    EXPECT_EQ(b[i].kind, expected[i].second);
    EXPECT_EQ(b[i].unit, int(i));
  }
  EXPECT_EQ(b[1].index, 2);
  EXPECT_EQ(b[4].index, 0);
  EXPECT_TRUE(textureBindings(doc("/*{}*/")).empty());
  EXPECT_EQ(uniformDeclarations(doc(R"(/*{"INPUTS": [{"NAME": "e", "TYPE": "event"}, {"NAME": "c", "TYPE": "color"}]}*/)"),
                                {}),
            "uniform bool e;\nuniform vec4 c;\n");
}

TEST(IsfGlsl, DirectivesKeepLineNumbers) {
  const DirectiveSplit s = splitDirectives(" # version 330\n#extension GL_X : enable\n#versionX\r\nlast\r#extension Y");
  EXPECT_EQ(s.body, "\n\n#versionX\r\nlast\r");
  EXPECT_EQ(s.extensions, "#extension GL_X : enable\n#extension Y\n");
}

TEST(IsfGlsl, SourcesAreStableAndNumberTheUsersLines) {
  Document d = doc("/*{\n}*/\n#version 120\n#extension GL_OES_standard_derivatives : enable\nvoid main() {}");
  const ShaderSources a = buildFragmentSource(d, textureBindings(d));
  const ShaderSources b = buildFragmentSource(d, textureBindings(d));
  EXPECT_EQ(a.fragmentSource, b.fragmentSource);
  EXPECT_EQ(a.fragmentSource.rfind("#version 410 core\n#extension GL_OES_standard_derivatives : enable\n#define gl_FragColor", 0), 0u);
  EXPECT_NE(a.fragmentSource.find("#line 3 1\n\n\nvoid main() {}\n"), std::string::npos);
  EXPECT_EQ(a.fragmentSource.back(), '\n');
  EXPECT_TRUE(a.vertexSource.ends_with("}\nvoid main(void) { isf_vertShaderInit(); }\n"));
  EXPECT_EQ(a.vertexSource.find("#line"), std::string::npos);

  Document v = doc("/*{}*/\n", "void main() { isf_vertShaderInit(); }");
  const ShaderSources withVertex = buildFragmentSource(v, {});
  EXPECT_TRUE(withVertex.vertexSource.ends_with("#line 1 2\nvoid main() { isf_vertShaderInit(); }\n"));
  EXPECT_TRUE(withVertex.fragmentSource.ends_with("#line 2 1\n"));
}

// Every input kind, passes, buffers and imported images, wrapped and checked
// by the reference GLSL front end when it is installed.
TEST(IsfGlsl, WrappedSourcesCompileWithTheReferenceFrontEnd) {
  if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools)";
  Document d = doc(R"(/*{"ISFVSN": 2, "PASSES": [{"TARGET": "trail", "PERSISTENT": true, "FLOAT": true}, {"TARGET": "halfSize", "WIDTH": "$WIDTH/2"}, {}],
    "IMPORTED": {"logo": {"PATH": "logo.png"}},
    "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}, {"NAME": "level", "TYPE": "float"}, {"NAME": "on", "TYPE": "bool"},
      {"NAME": "hit", "TYPE": "event"}, {"NAME": "mode", "TYPE": "long", "VALUES": [0, 1]}, {"NAME": "spot", "TYPE": "point2D"},
      {"NAME": "tint", "TYPE": "color"}, {"NAME": "wave", "TYPE": "audio"}, {"NAME": "fft", "TYPE": "audioFFT"}]}*/
varying vec2 uv;
void main() {
  vec4 c = IMG_THIS_PIXEL(inputImage) * level + IMG_NORM_PIXEL(logo, isf_FragNormCoord) + texture2D(wave, vec2(0.5));
  if (PASSINDEX == 0) c += IMG_PIXEL(trail, gl_FragCoord.xy) + IMG_NORM_PIXEL(fft, uv, 0.0);
  else if (PASSINDEX == 1) c += IMG_THIS_NORM_PIXEL(trail) * float(mode) + vec4(spot / RENDERSIZE, TIME, TIMEDELTA);
  else c += IMG_NORM_THIS_PIXEL(halfSize) * tint + DATE * float(FRAMEINDEX) + (on && hit ? vec4(1.0) : vec4(0.0));
  c.xy += _logo_imgSize;
  gl_FragColor = c;
}
)", R"(varying vec2 uv;
void main() { isf_vertShaderInit(); uv = isf_FragNormCoord; }
)");
  const ShaderSources s = buildFragmentSource(d, textureBindings(d));
  const auto dir = std::filesystem::temp_directory_path() / ("isf-glsl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "s.vert") << s.vertexSource;
  std::ofstream(dir / "s.frag") << s.fragmentSource;
  const std::string command = "glslangValidator -l " + (dir / "s.vert").string() + " " + (dir / "s.frag").string() +
                              " > " + (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream out(dir / "out.txt");
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rc, 0) << text;
}

}  // namespace
