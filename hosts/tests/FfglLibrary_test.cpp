// Opening plug-in libraries into records and listing plug-in folders, with
// the fixture plug-ins built from the interface header.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "FfglFixtures.h"
#include "ovrak/hosts/FfglLibrary.h"

namespace ovrak::test {
namespace {

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

TEST(FfglLibrary, LoadsTheInformationAndTheThumbnail) {
  const auto info = loadPlugin(fixturePlugin("ffgl_fixture_source"));
  ASSERT_TRUE(info->loaded) << info->error;
  EXPECT_TRUE(info->error.empty());
  EXPECT_EQ(info->fileName, "ffgl_fixture_source.so");
  EXPECT_EQ(info->path, fixturePlugin("ffgl_fixture_source"));
  EXPECT_NE(info->module, nullptr);
  EXPECT_NE(info->entry, nullptr);
  EXPECT_EQ(info->name, "Fixture Source");
  EXPECT_EQ(info->pluginId, "FxSr");
  EXPECT_EQ(info->type, 1);
  EXPECT_GT(info->modified, 0);
  ASSERT_EQ(info->thumbnailWidth, 2);
  ASSERT_EQ(info->thumbnailHeight, 1);
  // Each 32-bit pixel most significant byte first.
  const std::vector<std::uint8_t> want{0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(info->thumbnail, want);
}

TEST(FfglLibrary, NamesOfSixteenBytesAndDoubtfulThumbnails) {
  struct Case {
    const char* stem;
    const char* name;
    int type;
  };
  // The rude one has an unterminated 16-byte name and a 5000 x 10 thumbnail;
  // the broken one reports another thumbnail size on the second call.
  for (const Case c : {Case{"ffgl_fixture_rude", "RudeFixtureName!", 1}, Case{"ffgl_fixture_broken", "Broken", 1},
                       Case{"ffgl_fixture_effect", "Fixture Effect", 0}}) {
    SCOPED_TRACE(c.stem);
    const auto info = loadPlugin(fixturePlugin(c.stem));
    ASSERT_TRUE(info->loaded);
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->type, c.type);
    EXPECT_TRUE(info->thumbnail.empty());
    EXPECT_EQ(info->thumbnailWidth, 0);
    EXPECT_EQ(info->thumbnailHeight, 0);
  }
}

TEST(FfglLibrary, APluginWithoutInformationLoadsWithEmptyFacts) {
  const auto info = loadPlugin(fixturePlugin("ffgl_fixture_noinfo"));
  EXPECT_TRUE(info->loaded);
  EXPECT_TRUE(info->name.empty());
  EXPECT_TRUE(info->pluginId.empty());
}

TEST(FfglLibrary, ALibraryThatIsNoPluginIsRefusedInWords) {
  const std::string path = fixturePlugin("ffgl_fixture_notplugin");
  testing::internal::CaptureStderr();
  const auto info = loadPlugin(path);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(info->loaded);
  EXPECT_EQ(info->module, nullptr);
  EXPECT_EQ(info->entry, nullptr);
  EXPECT_EQ(info->error.rfind("Failed to find plugMain: ", 0), 0u) << info->error;
  EXPECT_NE(info->error.find(" Path: " + path), std::string::npos) << info->error;
  EXPECT_NE(err.find(info->error), std::string::npos);
}

TEST(FfglLibrary, AFileThatIsNoLibraryIsRefusedWithTheLoadersText) {
  TempFolder dir;
  const auto fake = dir.path() / "fake.so";
  touch(fake);
  testing::internal::CaptureStderr();
  const auto info = loadPlugin(fake.string());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(info->loaded);
  EXPECT_EQ(info->fileName, "fake.so");
  EXPECT_EQ(info->error.rfind("Failed to load plugin: ", 0), 0u) << info->error;
  EXPECT_GT(info->error.size(), std::string("Failed to load plugin: ").size());
  EXPECT_NE(err.find("Failed to load plugin: "), std::string::npos);
  // A missing file too.
  EXPECT_FALSE(loadPlugin((dir.path() / "missing.so").string())->loaded);
}

TEST(FfglLibrary, ScanListsSharedLibrariesAndDescendsOnlyWhenAsked) {
  TempFolder dir;
  touch(dir.path() / "a.so");
  touch(dir.path() / "B.SO");  // the test is case-sensitive
  touch(dir.path() / ".so");   // too short
  touch(dir.path() / "notes.txt");
  std::filesystem::create_directories(dir.path() / "sub");
  touch(dir.path() / "sub" / "c.so");
  const std::string root = dir.path().string();

  EXPECT_EQ(scanPluginFolder(root, false), std::vector<std::string>{root + "/a.so"});
  auto deep = scanPluginFolder(root, true);
  std::sort(deep.begin(), deep.end());
  EXPECT_EQ(deep, (std::vector<std::string>{root + "/a.so", root + "/sub/c.so"}));
}

TEST(FfglLibrary, AFolderThatCannotBeOpenedListsNothing) {
  TempFolder dir;
  const std::string missing = (dir.path() / "gone").string();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(scanPluginFolder(missing, true).empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open directory: " + missing), std::string::npos);
}

TEST(FfglLibrary, ModifiedTimeIsZeroForAMissingFile) {
  TempFolder dir;
  touch(dir.path() / "x.so");
  EXPECT_GT(fileModifiedTime((dir.path() / "x.so").string()), 0);
  EXPECT_EQ(fileModifiedTime((dir.path() / "y.so").string()), 0);
}

}  // namespace
}  // namespace ovrak::test
