#include <gtest/gtest.h>

#include <GL/glew.h>

#include "GlTestContext.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/isf/Document.h"
#include "ovrak/isf/Glsl.h"

namespace {

// The driver's own log of a wrapped shader, as the user reads it.
std::string driverLog(const char* fragment, const char* vertex) {
  auto parsed = ovrak::isf::parseDocument(fragment, vertex);
  EXPECT_TRUE(parsed.ok());
  if (!parsed.ok()) return {};
  const auto sources = ovrak::isf::buildFragmentSource(parsed.document(), ovrak::isf::textureBindings(parsed.document()));
  std::string raw;
  ovrak::gl::StageLogs stages;
  const unsigned program = ovrak::gl::compileProgram(sources.vertexSource, sources.fragmentSource, raw, false, &stages);
  EXPECT_EQ(program, 0u);
  if (program) glDeleteProgram(program);
  return ovrak::engine::formatShaderLog(raw, stages, ovrak::gl::honoursSourceNumbers(), vertex[0] != '\0', "a.fs",
                                        "a.vs");
}

TEST(IsfDriverLog, BrokenShadersNameTheUsersFileAndLine) {
  OVRAK_REQUIRE_GL();
  std::string log = driverLog("/*{\n}*/\nvoid main() {\n  gl_FragColor = vec4(nothing);\n}\n", "");
  EXPECT_EQ(log.rfind("a.fs:4: error: ", 0), 0u) << log;
  EXPECT_NE(log.find("nothing"), std::string::npos) << log;
  EXPECT_EQ(log.find("(ISF wrapper)"), std::string::npos) << log;

  log = driverLog("/*{}*/\nvoid main() { gl_FragColor = vec4(1.0); }\n", "void main() {\n  oops;\n}\n");
  EXPECT_EQ(log.rfind("a.vs:2: error: ", 0), 0u) << log;

  // A buffer the header never declared is the driver's undeclared name, on its line.
  log = driverLog("/*{\"ISFVSN\": 2, \"PASSES\": [{\"TARGET\": \"known\"}, {}]}*/\nvoid main() {\n"
                  "  gl_FragColor = IMG_NORM_PIXEL(unknownBuffer, isf_FragNormCoord);\n}\n",
                  "");
  EXPECT_EQ(log.rfind("a.fs:3: error: ", 0), 0u) << log;
  EXPECT_NE(log.find("unknownBuffer"), std::string::npos) << log;

  // CRLF line ends keep the file's line numbers.
  log = driverLog("/*{\r\n}*/\r\nvoid main() {\r\n\r\n  gl_FragColor = vec4(nothing);\r\n}\r\n", "");
  EXPECT_EQ(log.rfind("a.fs:5: error: ", 0), 0u) << log;
}

}  // namespace
