#include <gtest/gtest.h>

#include "GenFiles.h"
#include "ovrak/Dirs.h"
#include "ovrak/generators/Folders.h"

namespace {

using namespace ovrak::generators;
using ovrak::test::TempFolder;

TEST(GeneratorFolders, DeliveredFolderComesFirstAndOnce) {
  TempFolder t;
  const std::string delivered = t.path().string() + "/isf";
  const std::string user = t.path().string() + "/mine";
  // Written with a backslash and a trailing blank, it is still the delivered folder.
  std::string spelled = delivered;
  spelled[spelled.rfind('/')] = '\\';
  const GeneratorDirs d = formGeneratorDirs("", "", user + "\n" + spelled + " \n", "", "", {"", "", delivered});
  EXPECT_EQ(d.isf, (std::vector<std::string>{delivered, user}));
}

TEST(GeneratorFolders, PluginOptionKeepsTheUsersPositionWhenListed) {
  const std::string a = "/tmp/ovrak-a", b = "/tmp/ovrak-b", bundled = "/tmp/ovrak-bundled";
  EXPECT_EQ(formGeneratorDirs(a + "\n" + b, "", "", "", b, {bundled, "", ""}).plugins,
            (std::vector<std::string>{bundled, a, b}));
  EXPECT_EQ(formGeneratorDirs(a, "", "", "", b, {bundled, "", ""}).plugins,
            (std::vector<std::string>{b, bundled, a}));
}

TEST(GeneratorFolders, BlankTextsGiveNothing) {
  EXPECT_TRUE(formGeneratorDirs("\n  \n", "", "", "\n", "", {}).plugins.empty());
  EXPECT_EQ(dirFlags("\n  \n\t\n"), "");
}

TEST(GeneratorFolders, MaskMarksExistingFoldersAndRepeatsCount) {
  TempFolder t;
  const std::string here = t.path().string();
  EXPECT_EQ(dirFlags(here + "\n" + here + "/absent\n\n" + here), "101");
  EXPECT_EQ(existingDirs({here, here + "/absent"}), std::vector<std::string>{here});
}

TEST(GeneratorFolders, EarlierFolderWinsByExactName) {
  const Resolution r = resolveAcrossFolders({{"/a", {"/a/blur.so", "/a/Glow.so"}}, {"/b", {"/b/blur.so", "/b/glow.so"}}});
  EXPECT_EQ(r.winners, (std::vector<std::string>{"/a/blur.so", "/a/Glow.so", "/b/glow.so"}));
  ASSERT_EQ(r.shadowed.size(), 1u);
  EXPECT_EQ(r.shadowed[0].fileName, "blur.so");
  EXPECT_EQ(r.shadowed[0].dir, "/b");
  EXPECT_EQ(r.shadowed[0].winnerPath, "/a/blur.so");
  EXPECT_EQ(shadowLine("Generator ", "blur.so", "/b", "/a/blur.so"),
            "Generator blur.so in \"/b\" is shadowed by \"/a/blur.so\" (earlier directory wins)");
}

TEST(GeneratorFolders, ChangesOfKnownPlugins) {
  const std::vector<PluginStamp> known = {
      {"moved.so", "/b/moved.so", 5}, {"gone.so", "/a/gone.so", 5}, {"same.so", "/a/same.so", 5},
      {"touched.so", "/a/touched.so", 5}, {"unreadable.so", "/a/unreadable.so", 5}};
  const std::vector<std::string> winners = {"/a/moved.so", "/a/same.so", "/a/touched.so", "/a/unreadable.so"};
  const auto stamp = [](const std::string& p) -> std::int64_t {
    if (p == "/a/touched.so") return 9;
    if (p == "/a/unreadable.so") return 0;
    return 5;
  };
  const std::vector<GeneratorChange> c = detectChanges(known, winners, stamp);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].kind, ChangeKind::Moved);
  EXPECT_EQ(c[0].newPath, "/a/moved.so");
  EXPECT_EQ(c[1].kind, ChangeKind::Missing);
  EXPECT_EQ(c[1].index, 1u);
  EXPECT_EQ(c[2].kind, ChangeKind::Changed);
  EXPECT_EQ(c[2].name, "touched.so");
  EXPECT_EQ(detectChanges(known, winners, {}).size(), 2u);  // no stamp function: nothing is Changed
}

TEST(GeneratorFolders, SmallUtilities) {
  EXPECT_EQ(fileNameOf("wave.fs"), "wave.fs");
  EXPECT_EQ(fileNameOf("/a/b/"), "");
  EXPECT_EQ(fileNameOf("c:\\x\\wave.fs"), "wave.fs");
  EXPECT_TRUE(dirIsListed("/a/b/x.so", {"/a", "/a/b"}));
  EXPECT_FALSE(dirIsListed("/a/b/c/x.so", {"/a/b"}));
  EXPECT_EQ(changedByStamp({{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}, {"c", 9}}), std::vector<std::string>{"b"});
  EXPECT_EQ(ovrak::fs::modifiedTime(std::string("/nonexistent/ovrak")), 0);
  std::string out = "kept";
  EXPECT_FALSE(ovrak::fs::readWholeFile("/nonexistent/ovrak", out));
  EXPECT_EQ(out, "kept");
}

}  // namespace
