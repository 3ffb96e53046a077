#include <gtest/gtest.h>

#include <unistd.h>

#include "GenFiles.h"
#include "ovrak/generators/Scans.h"

namespace {

using namespace ovrak::generators;
using ovrak::test::genGoodShader;
using ovrak::test::genWrite;
using ovrak::test::TempFolder;

TEST(GeneratorScans, ShadersFirstFolderWinsAndCompanionsAreRead) {
  TempFolder t;
  const auto a = t.path() / "a", b = t.path() / "b";
  genWrite(a / "wave.fs", genGoodShader());
  genWrite(a / "wave.vs", "void main() { isf_vertShaderInit(); }\n");
  genWrite(a / "wave.vert", "ignored");
  genWrite(a / "Loud.FS", genGoodShader());
  genWrite(a / "broken.fs", "/*{ \"INPUTS\": [ }*/\nvoid main() {}\n");
  genWrite(b / "wave.fs", genGoodShader());
  genWrite(b / "zed.fs", genGoodShader());
  std::filesystem::create_directories(a / "sub.fs");  // a folder is not a shader

  testing::internal::CaptureStdout();
  const auto found = scanIsfFolders({a.string(), "", (t.path() / "absent").string(), b.string()});
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0]->fileName, "broken.fs");
  EXPECT_FALSE(found[0]->document);
  EXPECT_EQ(found[0]->headerError.rfind("broken.fs:", 0), 0u) << found[0]->headerError;
  EXPECT_EQ(found[1]->fileName, "wave.fs");
  EXPECT_EQ(found[1]->vertexPath, (a / "wave.vs").string());
  EXPECT_NE(found[1]->modified, 0);
  EXPECT_NE(found[1]->vertexModified, 0);
  EXPECT_TRUE(found[1]->document);
  EXPECT_EQ(found[2]->path, (b / "zed.fs").string());
  EXPECT_NE(out.find("IsfCatalog: wave.fs in \"" + b.string() + "\" is shadowed by \"" + (a / "wave.fs").string() +
                     "\" (earlier directory wins)"),
            std::string::npos)
      << out;
}

TEST(GeneratorScans, UnchangedShadersKeepTheirRecords) {
  TempFolder t;
  const std::string a = genWrite(t.path() / "a.fs", genGoodShader());
  const std::string b = genWrite(t.path() / "b.fs", genGoodShader());
  const std::string c = genWrite(t.path() / "c.fs", genGoodShader());
  const auto first = scanIsfFolders({t.path().string()});
  ASSERT_EQ(first.size(), 3u);
  ovrak::test::genSetTime(b, 1000);
  genWrite(t.path() / "c.vs", "void main() {}");  // a new companion changes the shader
  const auto second = scanIsfFolders({t.path().string()}, first);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]);
  EXPECT_NE(second[2], first[2]);
  EXPECT_FALSE(second[2]->vertexPath.empty());
  // A forced name is read again even when nothing changed on disk.
  const auto third = scanIsfFolders({t.path().string()}, second, {"a.fs"});
  EXPECT_NE(third[0], second[0]);
  EXPECT_EQ(third[1], second[1]);
}

TEST(GeneratorScans, ComponentsByExactExtensionWithDisplayNames) {
  TempFolder t;
  const auto a = t.path() / "a", b = t.path() / "b";
  genWrite(a / "my_comp.tox", "x");
  genWrite(a / "Orbit.TOX", "x");
  genWrite(b / "my_comp.tox", "x");
  testing::internal::CaptureStdout();
  const auto found = scanToxFolders({a.string(), b.string()});
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fileName, "my_comp.tox");
  EXPECT_EQ(toxDisplayName(found[0].fileName), "my comp");
  EXPECT_NE(out.find("ToxCatalog: my_comp.tox in \"" + b.string() + "\""), std::string::npos) << out;
}

TEST(GeneratorScans, ClipsWalkSubfoldersNeverLoopAndSkipHiddenFiles) {
  TempFolder t;
  const auto a = t.path() / "a", b = t.path() / "b";
  genWrite(a / "one.mp4", "x");
  genWrite(a / "deep" / "er" / "two.MOV", "x");
  genWrite(a / ".hidden.mp4", "x");
  genWrite(a / "notes.txt", "x");
  genWrite(b / "one.mp4", "x");
  // A link back to the top: a walk that followed it would never end.
  std::filesystem::create_directory_symlink(a, a / "deep" / "loop");
  const auto found = scanClipFolders({a.string(), b.string(), a.string()});
  std::vector<std::string> paths;
  for (const auto& c : found) paths.push_back(c->path);
  EXPECT_EQ(paths, (std::vector<std::string>{(a / "deep" / "er" / "two.MOV").string(), (a / "one.mp4").string(),
                                             (b / "one.mp4").string()}));
  for (const auto& c : found) EXPECT_TRUE(c->listed);
  // Found by path, a hidden clip still has an entry.
  EXPECT_TRUE(ovrak::video::makeClipEntry((a / ".hidden.mp4").string(), false));
}

TEST(GeneratorScans, ClipKeysAreAbsoluteAndNormal) {
  TempFolder t;
  const auto clip = genWrite(t.path() / "x" / "c.mp4", "x");
  const std::string spelled = (t.path() / "x" / ".." / "x" / "." / "c.mp4").string();
  EXPECT_EQ(ovrak::video::clipPathKey(spelled), clip);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(ovrak::video::clipPathKey("rel/./c.mp4"), cwd + "/rel/c.mp4");
  EXPECT_FALSE(ovrak::video::makeClipEntry((t.path() / "x" / "absent.mp4").string(), false));
  EXPECT_FALSE(ovrak::video::makeClipEntry(genWrite(t.path() / "x" / "c.txt", "x"), false));
  const auto entry = ovrak::video::makeClipEntry(spelled, true);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->fileName, "c.mp4");
  EXPECT_EQ(entry->name, "c");
}

TEST(GeneratorScans, UnreadableFolderIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempFolder t;
  const auto a = t.path() / "locked";
  genWrite(a / "wave.fs", genGoodShader());
  std::filesystem::permissions(a, std::filesystem::perms::none);
  EXPECT_TRUE(scanIsfFolders({a.string()}).empty());
  std::filesystem::permissions(a, std::filesystem::perms::owner_all);
}

}  // namespace
