#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EngineTestSupport.h"
#include "ovrak/engine/IsfCompiler.h"

using namespace ovrak;
using namespace ovrak::engine;
using namespace std::chrono_literals;

namespace {

const char* kVertex = R"(#version 410 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
const char* kFragment = R"(#version 410 core
out vec4 colour;
void main() { colour = vec4(1.0, 0.5, 0.0, 1.0); }
)";

std::vector<IsfCompileResult> waitResults(IsfCompiler& c, std::size_t n) {
  std::vector<IsfCompileResult> all;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (all.size() < n && std::chrono::steady_clock::now() < end) {
    for (IsfCompileResult& r : c.takeResults()) all.push_back(std::move(r));
    std::this_thread::sleep_for(1ms);
  }
  return all;
}

}  // namespace

TEST(IsfCompiler, WithoutAContextEveryJobFailsAtOnce) {
  IsfCompiler compiler(nullptr);
  EXPECT_FALSE(compiler.usable());
  IsfCompileJob job;
  job.identity = "/a.fs";
  job.workbench = true;
  const std::uint64_t first = compiler.request(job);
  job.noResult = true;
  EXPECT_EQ(compiler.request(job), first + 1);
  std::vector<IsfCompileResult> results = compiler.takeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].identity, "/a.fs");
  EXPECT_FALSE(results[0].ok);
  EXPECT_TRUE(results[0].workbench);
  EXPECT_EQ(results[0].error, "no shader compiler context");
  EXPECT_TRUE(compiler.takeResults().empty());
}

TEST(IsfCompiler, CompilesOnItsOwnThreadAndContext) {
  OVRAK_REQUIRE_GL();
  test::releaseContext();
  test::TestContextWindow window;
  {
    IsfCompiler compiler(&window);
    ASSERT_TRUE(compiler.usable());
    IsfCompileJob good;
    good.identity = "good";
    good.vertexSource = kVertex;
    good.fragmentSource = kFragment;
    IsfCompileJob bad = good;
    bad.identity = "bad";
    bad.fragmentSource = "#version 410 core\nvoid main() { nonsense; }\n";
    compiler.request(good);
    compiler.request(bad);
    std::vector<IsfCompileResult> results = waitResults(compiler, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].identity, "good");
    EXPECT_TRUE(results[0].ok);
    EXPECT_TRUE(results[0].error.empty());
    EXPECT_EQ(results[1].identity, "bad");
    EXPECT_FALSE(results[1].ok);
    EXPECT_FALSE(results[1].error.empty());
    compiler.stop();
    EXPECT_FALSE(compiler.usable());
    // After the stop a job fails at once.
    compiler.request(good);
    ASSERT_EQ(compiler.takeResults().size(), 1u);
  }
  EXPECT_TRUE(test::makeContextCurrent());
}
