// Background compiles of changed shaders that no slot plays.
#include <gtest/gtest.h>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/engine/ShaderPrecompile.h"

namespace ovrak::engine {
namespace {

TEST(ShaderPrecompile, VertexShaderNameFromTheCompanionFileOrTheStem) {
  IsfInfo info;
  info.path = "a/b/wave.fs";
  info.stem = "wave";
  info.fragmentSource = "frag";
  info.vertexSource = "vert";
  IsfCompileJob job = makePrecompileJob(info);
  EXPECT_EQ(job.vertexName, "wave.vs");
  EXPECT_EQ(job.identity, "a/b/wave.fs");
  EXPECT_EQ(job.secondIdentity, "a/b/wave.fs");
  EXPECT_EQ(job.fragmentSource, "frag");
  EXPECT_TRUE(job.noTicket);
  EXPECT_FALSE(job.workbench);
  EXPECT_FALSE(job.noResult);
  info.vertexPath = "a/b/wave.vert";
  EXPECT_EQ(makePrecompileJob(info).vertexName, "wave.vert");
  info.vertexPath = "c:\\shaders\\wave.vert";
  EXPECT_EQ(makePrecompileJob(info).vertexName, "wave.vert");
}

TEST(ShaderPrecompile, BadHeaderIsAnsweredOnceWithoutACompile) {
  IsfCompiler compiler(nullptr);  // without a context every queued job fails at once
  auto bad = std::make_shared<IsfInfo>();
  bad->path = "a/b/broken.fs";
  bad->headerOk = false;
  bad->headerError = "missing INPUTS bracket";
  requestShaderPrecompile(&compiler, bad);
  requestShaderPrecompile(&compiler, nullptr);
  std::vector<IsfCompileResult> results = compiler.takeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].identity, "a/b/broken.fs");
  EXPECT_EQ(results[0].error, "missing INPUTS bracket");
  EXPECT_FALSE(results[0].ok);
  EXPECT_FALSE(results[0].workbench);

  auto good = std::make_shared<IsfInfo>();
  good->path = "a/b/wave.fs";
  good->stem = "wave";
  requestShaderPrecompile(&compiler, good);  // queued: the compiler answers it
  results = compiler.takeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].identity, "a/b/wave.fs");
  EXPECT_NE(results[0].error, "");
}

}  // namespace
}  // namespace ovrak::engine
