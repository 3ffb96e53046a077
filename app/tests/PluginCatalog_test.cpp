// The plug-in catalogue's replace and remove: by file name and by identity.
#include <gtest/gtest.h>

#include "ovrak/app/GeneratorCatalogs.h"

namespace ovrak {
namespace {

std::shared_ptr<const PluginInfo> pluginRecord(const std::string& fileName, const std::string& path) {
  auto r = std::make_shared<PluginInfo>();
  r->path = path;
  r->fileName = fileName;
  return r;
}

TEST(PluginCatalog, ReplaceTakesThePlaceOfTheFirstEntryOfThatName) {
  PluginCatalog c;
  const auto wave = pluginRecord("wave.so", "/a/wave.so");
  const auto tunnel = pluginRecord("tunnel.so", "/a/tunnel.so");
  c.add(wave);
  c.add(tunnel);
  const auto newer = pluginRecord("wave.so", "/b/wave.so");
  EXPECT_EQ(c.replace(newer), wave);
  EXPECT_EQ(c.entries, (std::vector<PluginCatalog::Ptr>{newer, tunnel}));
  EXPECT_EQ(c.find("wave.so"), newer);

  // A name the catalogue does not hold, or no record: nothing changes.
  EXPECT_EQ(c.replace(pluginRecord("other.so", "/a/other.so")), nullptr);
  EXPECT_EQ(c.replace(nullptr), nullptr);
  EXPECT_EQ(c.entries.size(), 2u);
}

TEST(PluginCatalog, RemoveTakesOutThatVeryRecordAndSaysSo) {
  PluginCatalog c;
  const auto a = pluginRecord("a.so", "/a/a.so");
  const auto b = pluginRecord("b.so", "/a/b.so");
  const auto twin = pluginRecord("a.so", "/a/a.so");  // same name, another record
  c.add(a);
  c.add(b);
  c.add(twin);
  c.add(a);
  testing::internal::CaptureStdout();
  c.remove(a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unloaded plugin: a.so\n");
  EXPECT_EQ(c.entries, (std::vector<PluginCatalog::Ptr>{b, twin}));

  // A record that is not in the catalogue still gets its line; no record does nothing.
  testing::internal::CaptureStdout();
  c.remove(pluginRecord("gone.so", "/a/gone.so"));
  c.remove(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unloaded plugin: gone.so\n");
  EXPECT_EQ(c.entries.size(), 2u);
}

}  // namespace
}  // namespace ovrak
