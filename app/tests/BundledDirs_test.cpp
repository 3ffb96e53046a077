#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "ovrak/app/BundledDirs.h"

namespace ovrak::generators {
namespace {

namespace fs = std::filesystem;

TEST(BundledDirsTest, FoldersBesideTheProgramWinElseTheBuildTree) {
  const fs::path root = fs::temp_directory_path() / ("ovrak-bundled-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path app = root / "app", build = root / "build";
  fs::create_directories(app / "isf");
  fs::create_directories(app / "toxes");
  fs::create_directories(build / "isf");

  const BundledDirs beside = bundledDirsFrom(app.string(), (build / "isf").string(), (build / "plugins").string());
  EXPECT_EQ(beside.isf, (app / "isf").string());
  EXPECT_EQ(beside.toxes, (app / "toxes").string());
  // No plug-in folder beside the program: the build's output folder, existing or not.
  EXPECT_EQ(beside.plugins, (build / "plugins").string());

  const BundledDirs none = bundledDirsFrom("", (build / "missing").string(), "");
  EXPECT_EQ(none.isf, "");
  EXPECT_EQ(none.toxes, "");
  EXPECT_EQ(none.plugins, "");

  const BundledDirs dev = bundledDirsFrom("", (build / "isf").string(), "");
  EXPECT_EQ(dev.isf, (build / "isf").string());
  fs::remove_all(root);
}

}  // namespace
}  // namespace ovrak::generators
