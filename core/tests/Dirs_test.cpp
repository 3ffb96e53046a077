#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "EnvScope.h"
#include "ovrak/Dirs.h"

using namespace ovrak;

using test::EnvScope;

TEST(Dirs, ConfigFolderFallbackOrder) {
  using O = std::optional<std::string>;
  const std::string temp = std::filesystem::temp_directory_path().string();
  struct Case {
    const char* commandLine;
    O configDir, appData, home;
    std::string expected;
  } cases[] = {
      {"/from/cli/", O("/env"), O("/appdata"), O("/home/u"), "/from/cli"},
      {"", O("/env/dir//"), O("/appdata"), O("/home/u"), "/env/dir"},
      {"", O("~"), std::nullopt, O("/home/u"), "/home/u"},
      {"", O("~/shows/ovrak"), std::nullopt, O("/home/u/"), "/home/u/shows/ovrak"},
      {"", O("~other/x"), std::nullopt, O("/home/u"), "~other/x"},
      {"", O(""), O("/appdata"), O("/home/u"), "/appdata/ovrak"},
      {"", std::nullopt, std::nullopt, O("/home/u"), "/home/u/.ovrak"},
      {"", std::nullopt, std::nullopt, std::nullopt, (std::filesystem::path(temp) / "ovrak").string()},
  };
  for (const Case& c : cases) {
    EnvScope env;
    env.set("OVRAK_CONFIG_DIR", c.configDir);
    env.set("APPDATA", c.appData);
    env.set("HOME", c.home);
    env.set("USERPROFILE", std::nullopt);
    EXPECT_EQ(dirs::resolveConfigDir(c.commandLine), c.expected) << c.commandLine << " " << c.configDir.value_or("-");
  }
}

TEST(Dirs, ConfigFolderIsKeptUntilTheProgramSetsOne) {
  EnvScope env;
  env.set("OVRAK_CONFIG_DIR", "/first");
  dirs::setConfigDir({});
  EXPECT_EQ(dirs::configDir(), "/first");
  ::setenv("OVRAK_CONFIG_DIR", "/second", 1);
  EXPECT_EQ(dirs::configDir(), "/first");  // cached
  dirs::setConfigDir("/given");
  EXPECT_EQ(dirs::configDir(), "/given");
  dirs::setConfigDir({});
  EXPECT_EQ(dirs::configDir(), "/second");
}
