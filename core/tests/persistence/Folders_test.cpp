#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "EnvScope.h"
#include "ovrak/Dirs.h"
#include "ovrak/FolderPath.h"
#include "ovrak/persistence/Files.h"
#include "persistence/TempFolder.h"

namespace ovrak {
namespace {

using Env = test::EnvScope;

TEST(FoldersTest, CleanAndExpand) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\", "C:/"}, {"/", "/"}, {"x/y///", "x/y"}, {"C://", "C:/"}, {"a//", "a"},
      {" \t/a/b \r\n", "/a/b"}, {"\\\\srv\\share\\", "//srv/share"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dirs::cleanPath(c.in), c.out) << c.in;

  Env env;
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", "/home/a/");
  EXPECT_EQ(dirs::homeDir(), "/home/a");
  EXPECT_EQ(dirs::expandUserPath("~"), "/home/a");
  EXPECT_EQ(dirs::expandUserPath("~/x/"), "/home/a/x");
  EXPECT_EQ(dirs::expandUserPath("~name/x"), "~name/x");
  env.set("USERPROFILE", "C:\\Users\\a");
  EXPECT_EQ(dirs::homeDir(), "C:/Users/a");  // USERPROFILE comes first
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(dirs::expandUserPath("~"), "~");
}

TEST(FoldersTest, ConfigFolderResolution) {
  Env env;
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", "/home/a");
  env.set("APPDATA", std::nullopt);
  env.set("OVRAK_CONFIG_DIR", " ~/show cfg/ ");
  EXPECT_EQ(dirs::resolveConfigDir(), "/home/a/show cfg");
  env.set("APPDATA", "C:\\Users\\a\\AppData\\Roaming\\");
  env.set("OVRAK_CONFIG_DIR", " \t ");
  EXPECT_EQ(dirs::resolveConfigDir(), "C:/Users/a/AppData/Roaming/ovrak");
  env.set("APPDATA", std::nullopt);
  env.set("OVRAK_CONFIG_DIR", std::nullopt);
  EXPECT_EQ(dirs::resolveConfigDir(), "/home/a/.ovrak");
  env.set("HOME", std::nullopt);
  std::error_code ec;
  const std::string temp = dirs::tempDir(ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(dirs::resolveConfigDir(), dirs::cleanPath(temp) + "/ovrak");

  // The process-wide folder: resolved once, replaced only by a usable override.
  env.set("OVRAK_CONFIG_DIR", "/first");
  dirs::setConfigDir({});
  EXPECT_EQ(dirs::configDir(), "/first");
  ::setenv("OVRAK_CONFIG_DIR", "/second", 1);
  EXPECT_EQ(dirs::configDir(), "/first");
  for (const char* bad : {"", " ", "\t", "\r\n"}) EXPECT_FALSE(dirs::setConfigDirOverride(bad));
  EXPECT_EQ(dirs::configDir(), "/first");
  EXPECT_TRUE(dirs::setConfigDirOverride("~"));  // no home: kept as given
  EXPECT_EQ(dirs::configDir(), "~");
  EXPECT_TRUE(dirs::setConfigDirOverride("/given/"));
  EXPECT_EQ(dirs::configDir(), "/given");
}

TEST(FoldersTest, ApplicationFolder) {
  EXPECT_EQ(dirs::appDirFrom("/Applications/Ovrak.app/Contents/MacOS", "", ""),
            "/Applications/Ovrak.app/Contents/Resources");
  EXPECT_EQ(dirs::appDirFrom("/.app/Contents/MacOS", "", ""), "/.app/Contents/MacOS");
  EXPECT_EQ(dirs::appDirFrom("/tmp/.mount_x/usr/bin", "/home/a/Apps/Ovrak.AppImage", "/tmp/.mount_x"), "/home/a/Apps");
  EXPECT_EQ(dirs::appDirFrom("/tmp/.mount_xy/usr/bin", "/home/a/Apps/Ovrak.AppImage", "/tmp/.mount_x"),
            "/tmp/.mount_xy/usr/bin");
  EXPECT_EQ(dirs::appDirFrom("/tmp/.mount_x/usr/bin", "/Ovrak.AppImage", "/tmp/.mount_x/"), "/");
  EXPECT_EQ(dirs::appDirFrom("/opt/bin", "", "/opt"), "/opt/bin");  // APPIMAGE not set

  // The executable folder of this test program holds the program itself.
  const std::string exe = dirs::executableDir();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(files::kindOf(exe), files::Kind::Folder);
  EXPECT_EQ(files::executablePath().rfind(exe + "/", 0), 0u);
}

TEST(FoldersTest, UserFoldersAndLists) {
  Env env;
  // Run "inside" an image so that the application folder is /opt/x.
  env.set("APPDIR", "/");
  env.set("APPIMAGE", "/opt/x/Ovrak.AppImage");
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", "/home/a");
  ASSERT_EQ(dirs::appDir(), "/opt/x");
  EXPECT_EQ(dirs::normalizeUserPath("plugins"), "/opt/x/plugins");
  EXPECT_EQ(dirs::normalizeUserPath("../shared/"), "/opt/shared");
  EXPECT_EQ(dirs::normalizeUserPath("/a/./b"), "/a/./b");
  EXPECT_EQ(dirs::normalizeUserPath("~x"), "/home/ax");
  EXPECT_EQ(dirs::normalizeUserPath("~/x"), "/home/a/x");
  EXPECT_EQ(dirs::normalizeUserPath("D:\\media\\"), "D:/media");

  EXPECT_EQ(dirs::lexicalNormal("/a/./b/../c//d/"), "/a/c/d");
  EXPECT_EQ(dirs::joinLines({"a", "b"}), "a\nb\n");
  EXPECT_EQ(dirs::joinLines({}), "");
  EXPECT_EQ(dirs::splitLines(" a \r\n\n b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dirs::parseDirList("/x\n/x/\n\\x\n\n/y"), (std::vector<std::string>{"/x", "/y"}));

  testing::TempFolder dir;
  files::createFolders(dir / "one");
  files::createFolders(dir / "two/name.txt");
  std::ofstream(dir / "three/name.txt");  // the folder does not exist: no file
  std::ofstream(dir / "one/other.txt") << "x";
  const std::string list = dir / "missing" + "\n" + dir / "one" + "\n" + dir / "two" + "\n";
  EXPECT_EQ(dirs::findInSearchPath(list, "name.txt"), dir / "two/name.txt");
  EXPECT_EQ(dirs::findInSearchPath(list, "other.txt"), dir / "one/other.txt");
  EXPECT_EQ(dirs::findInSearchPath(list, "none"), "");
  EXPECT_EQ(dirs::findInSearchPath(list, ""), "");
}

TEST(FoldersTest, BuiltinFolders) {
  auto none = std::function<std::string(const std::string&)>();
  struct Case {
    const char* folder;
    const char* name;
    const char* app;
    bool expected;
  } cases[] = {
      {"/Applications/Ovrak.app/Contents/PlugIns", "plugins", "", true},
      {"D:/tools/ovrak-2026.11.11-beta/toxes", "toxes", "", true},
      {"D:\\tools\\OVRAK-2026.1.0-rc_1\\toxes\\", "toxes", "", true},
      {"audio", "audio", "", true},
      {"./audio/", "audio", "", true},
      {"D:/tools/ovrak-26.11.11-beta/toxes", "toxes", "", false},
      {"D:/tools/ovrak-2026.11.11/toxes", "toxes", "", false},
      {"D:/tools/ovrak-2026.11.11-be ta/toxes", "toxes", "", false},
      {"/Applications/Ovrak Old.app/Contents/Resources/isf", "isf", "", true},
      {"/Applications/Ovr.app/Contents/Resources/isf", "isf", "", false},
      {"/opt/x/ISF", "isf", "/opt/x", true},
      {"isf", "isf", "/opt/x", true},
      {"../x/isf", "isf", "/opt/y", false},
      {"/opt/x/lib/../isf", "isf", "/opt/x", true},
      {"/home/a/isf", "isf", "/opt/x", false},
      {"  ", "isf", "/opt/x", false},
      {"/opt/x/isf", "", "/opt/x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dirs::isBuiltinFolderIn(c.folder, c.name, c.app, none), c.expected) << c.folder << " " << c.name;

  // A link to the built-in folder counts through the canonical form.
  testing::TempFolder dir;
  files::createFolders(dir / "app/toxes");
  ASSERT_EQ(::symlink((dir / "app/toxes").c_str(), (dir / "link").c_str()), 0);
  auto canon = [](const std::string& p) { return dirs::canonicalText(p); };
  EXPECT_TRUE(dirs::isBuiltinFolderIn(dir / "link", "toxes", dir / "app", canon));
  EXPECT_FALSE(dirs::isBuiltinFolderIn(dir / "link", "toxes", dir / "app", none));
  EXPECT_EQ(ovrak::trimmed(" \t\v x y \f\n"), "x y");
  EXPECT_EQ(ovrak::trimmed(" \n"), "");
}

}  // namespace
}  // namespace ovrak
