#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ovrak/isf/Document.h"
#include "ovrak/isf/ShaderRecord.h"

namespace {

class IsfShaderRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("ovrak-isf-records-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(IsfShaderRecordTest, VertexCompanionsAndRecords) {
  const std::string a = write("a.fs", "\xEF\xBB\xBF/*{\r\n\"ISFVSN\": 2,\r\n\"INPUTS\": [{\"NAME\": \"inputImage\", "
                                      "\"TYPE\": \"image\"}]}*/\r\nvoid main() {}\r\n");
  EXPECT_EQ(ovrak::isf::findVertexCompanion(a), "");
  write("a.vert", "void main() { isf_vertShaderInit(); }\n");
  EXPECT_EQ(ovrak::isf::findVertexCompanion(a), (dir_ / "a.vert").string());
  write("a.vs", "void main() { isf_vertShaderInit(); }\n");
  EXPECT_EQ(ovrak::isf::findVertexCompanion(a), (dir_ / "a.vs").string());

  auto record = ovrak::isf::loadIsf(a);
  ASSERT_TRUE(record->headerOk) << record->headerError;
  EXPECT_EQ(record->fileName, "a.fs");
  EXPECT_EQ(record->stem, "a");
  EXPECT_EQ(record->isfKind, 1);
  ASSERT_TRUE(record->document);
  EXPECT_EQ(record->document->bodyFirstLine, 4);
  EXPECT_NE(record->fragmentSource.find("#line 4 1\nvoid main() {}\r\n"), std::string::npos);
  EXPECT_NE(record->vertexSource.find("#line 1 2\n"), std::string::npos);

  auto broken = ovrak::isf::loadIsf(write("b.fs", "/*{\n\"INPUTS\": [\n{\"NAME\": \"x\", \"TYPE\": \"color\", \"DEFAULT\": 1}]}*/\n"));
  EXPECT_FALSE(broken->headerOk);
  EXPECT_FALSE(broken->document);
  EXPECT_EQ(broken->headerError, "b.fs:3: input \"x\": DEFAULT must be an array");
  EXPECT_EQ(ovrak::isf::loadIsf((dir_ / "none.fs").string())->headerError, "none.fs: the file could not be read");
}

}  // namespace
