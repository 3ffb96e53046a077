#include <gtest/gtest.h>

#include <fstream>

#include "GlTestContext.h"
#include "IsfTestSupport.h"
#include "PictureFiles.h"
#include "ovrak/engine/Generators.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/hosts/Hosts.h"
#include "ovrak/isf/ShaderRecord.h"

namespace {

// A shader file on disk played by a layer's player through the installed
// makers, and edited in place while it plays.
TEST(IsfSource, ALayerPlaysAShaderFileAndReloadsItInPlace) {
  ovrak::test::CompileRig rig;
  if (std::string why = rig.start(); !why.empty()) GTEST_SKIP() << why;
  ovrak::hosts::installHostMakers();
  ovrak::test::TempFolder folder;
  const std::string path = folder.file("tint.fs");
  std::ofstream(path) << "/*{\"ISFVSN\": \"2\", \"INPUTS\": [{\"NAME\": \"tint\", \"TYPE\": \"color\", "
                         "\"DEFAULT\": [0.0, 0.0, 1.0]}]}*/\nvoid main() { gl_FragColor = tint; }\n";
  std::ofstream(folder.file("tint.vs")) << "void main() { isf_vertShaderInit(); }\n";
  auto record = ovrak::isf::loadIsf(path);
  ASSERT_TRUE(record->headerOk) << record->headerError;
  EXPECT_EQ(record->vertexPath, folder.file("tint.vs"));
  EXPECT_EQ(ovrak::isf::loadIsf(folder.file("absent.fs"))->headerError, "absent.fs: the file could not be read");

  ovrak::engine::ShaderHandover handover;
  handover.compiler = rig.compiler.get();
  {
    ovrak::engine::Source source;
    ASSERT_TRUE(source.play(record, 4, 4, handover));
    ovrak::engine::GeneratorHost* host = source.host();
    ASSERT_TRUE(ovrak::test::driveFrames([&] {
      if (host->pollLoad()) host->finishLoad();
      return !host->isLoading();
    }));
    ASSERT_TRUE(source.isReady()) << host->errorText();
    EXPECT_EQ(host->identifier(), "isf:tint.fs");
    EXPECT_EQ(host->name(), "tint");
    ASSERT_EQ(host->parameters().size(), 5u);  // tint.1 .. tint.4, render scale
    host->setParameter(0, 1.f);
    unsigned out = 0;
    ASSERT_TRUE(host->render({}, out));
    std::vector<std::uint8_t> px = ovrak::test::readTexture(out);
    ASSERT_EQ(px.size(), 64u);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 255);

    std::ofstream(path) << "/*{\"ISFVSN\": \"2\"}*/\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    ASSERT_TRUE(ovrak::engine::hostMakers().shaderReload(*host, *ovrak::isf::loadIsf(path)));
    ASSERT_TRUE(ovrak::test::driveFrames([&] {
      if (host->pollLoad()) host->finishLoad();
      return !host->isLoading();
    }));
    EXPECT_FALSE(host->hasFailed()) << host->errorText();
    EXPECT_EQ(host->parameters().size(), 1u);
    ASSERT_TRUE(host->render({}, out));
    px = ovrak::test::readTexture(out);
    EXPECT_EQ(px[1], 255);
    source.clear();
  }
  ovrak::engine::hostMakers() = {};
}

// Played again under the same file name, a shader reloads in its running host,
// also when the new header is broken (the last good program plays on).
TEST(IsfSource, PlayingTheSameShaderAgainReloadsInPlace) {
  ovrak::test::CompileRig rig;
  if (std::string why = rig.start(); !why.empty()) GTEST_SKIP() << why;
  ovrak::hosts::installHostMakers();
  ovrak::engine::ShaderHandover handover;
  handover.compiler = rig.compiler.get();
  const auto colour = [](const char* rgba) {
    return ovrak::isf::makeShaderRecord("/shaders/live.fs",
                                        std::string("/*{\"ISFVSN\": 2}*/\nvoid main() { gl_FragColor = vec4(") +
                                            rgba + "); }\n",
                                        "", "");
  };
  {
    ovrak::engine::Source source;
    const auto settle = [&] {
      ovrak::engine::GeneratorHost* host = source.host();
      return ovrak::test::driveFrames([&] {
        if (host->pollLoad()) host->finishLoad();
        return !host->isLoading();
      });
    };
    const auto red = [&] {
      unsigned out = 0;
      if (!source.host()->render({}, out)) return -1;
      return int(ovrak::test::readTexture(out)[0]);
    };
    ASSERT_TRUE(source.play(colour("1.0, 0.0, 0.0, 1.0"), 2, 2, handover));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(source.isReady()) << source.host()->errorText();
    ovrak::engine::GeneratorHost* first = source.host();

    testing::internal::CaptureStdout();
    ASSERT_TRUE(source.play(colour("0.0, 1.0, 0.0, 1.0"), 2, 2, handover));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Source reloading shader: live.fs\n");
    EXPECT_EQ(source.host(), first);
    EXPECT_EQ(red(), 255) << "the old program plays while the new one compiles";
    ASSERT_TRUE(settle());
    EXPECT_EQ(red(), 0);

    const auto broken = ovrak::isf::makeShaderRecord("/shaders/live.fs", "/*{\n\"INPUTS\": 3}*/\n", "", "");
    EXPECT_TRUE(source.play(broken, 2, 2, handover));
    EXPECT_EQ(source.host(), first);
    EXPECT_EQ(source.shader(), broken);
    EXPECT_EQ(source.host()->errorText(), "live.fs:2: INPUTS must be an array");
    EXPECT_TRUE(source.isReady());
    EXPECT_EQ(red(), 0);
    source.reset();
  }
  ovrak::engine::hostMakers() = {};
}

}  // namespace
