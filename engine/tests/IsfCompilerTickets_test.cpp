#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <thread>

#include "EngineTestSupport.h"
#include "ovrak/engine/IsfCompiler.h"

using namespace ovrak;
using namespace ovrak::engine;

namespace {

const char* kTicketVertex = "#version 410 core\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
const char* kTicketFragment =
    "#version 410 core\nuniform sampler2D wave;\nuniform sampler2D trail;\nout vec4 c;\n"
    "void main() { c = texture(wave, vec2(0.5)) + texture(trail, vec2(0.5)); }\n";

// Waits for `n` reports; the deadline only guards against a hang.
std::vector<IsfCompileResult> waitReports(IsfCompiler& c, std::size_t n) {
  std::vector<IsfCompileResult> all;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (all.size() < n && std::chrono::steady_clock::now() < end) {
    for (IsfCompileResult& r : c.takeResults()) all.push_back(std::move(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(IsfCompilerTickets, AFailedCompilerAnswersAtOnce) {
  IsfCompiler compiler(nullptr);
  EXPECT_TRUE(compiler.failed());
  IsfCompileJob job;
  job.identity = "a.fs";
  EXPECT_EQ(compiler.request(job), 1u);
  IsfCompileOutcome out;
  ASSERT_TRUE(compiler.take(1, out));
  EXPECT_EQ(out.ok, 0);
  EXPECT_EQ(out.log, "no shader compiler context");
  EXPECT_FALSE(compiler.take(1, out));
  job.noTicket = true;
  EXPECT_EQ(compiler.request(job), 2u);
  EXPECT_FALSE(compiler.take(2, out));
  job.noTicket = false;
  job.noResult = true;
  EXPECT_EQ(compiler.request(job), 3u);
  compiler.cancel(3);
  EXPECT_FALSE(compiler.take(3, out));
  EXPECT_EQ(compiler.takeResults().size(), 2u);  // the silent one made no report
}

TEST(IsfCompilerTickets, OutcomesCarryTheBinaryAndTheFormattedLog) {
  OVRAK_REQUIRE_GL();
  test::releaseContext();
  test::TestContextWindow window;
  {
    IsfCompiler compiler(&window);
    ASSERT_TRUE(compiler.usable());
    IsfCompileJob good;
    good.identity = good.secondIdentity = "good.fs";
    good.vertexName = "good.vs";
    good.vertexSource = kTicketVertex;
    good.fragmentSource = kTicketFragment;
    good.passFormats = {GL_RGBA32F, GL_RGBA8, GL_RGBA32F};
    good.samplerFormats = {{"wave", GL_R32F}, {"trail", GL_RGBA32F}, {"absent", GL_RGBA8}};
    IsfCompileJob bad = good;
    bad.identity = bad.secondIdentity = "bad.fs";
    bad.fragmentSource = "#version 410 core\n#line 5 1\nvoid main() { nonsense; }\n";
    const std::uint64_t a = compiler.request(good);
    const std::uint64_t b = compiler.request(bad);
    const std::uint64_t c = compiler.request(good);
    EXPECT_EQ(b, a + 1);
    ASSERT_EQ(waitReports(compiler, 3).size(), 3u);
    IsfCompileOutcome out;
    ASSERT_TRUE(compiler.take(a, out));
    EXPECT_EQ(out.ok, 1);
    EXPECT_GE(out.compileMs, 0.f);
    if (compiler.binaryFormatCount() > 0) {
      EXPECT_FALSE(out.binary.empty());
    }
    ASSERT_TRUE(compiler.take(b, out));
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.log.rfind("bad.fs:5: error: ", 0), 0u) << out.log;
    compiler.cancel(c);
    EXPECT_FALSE(compiler.take(c, out));
    compiler.stop();
  }
  EXPECT_TRUE(test::makeContextCurrent());
}

}  // namespace
