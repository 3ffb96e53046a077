#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ovrak/schema/ExecutableDir.h"

using namespace ovrak::dirs;

TEST(ExecutableDir, FolderOfAFullPath) {
  struct Row {
    const char* path;
    const char* want;
  };
  for (Row r : {Row{"C:\\Tools\\prog.exe", "C:/Tools"}, {"C:\\prog.exe", "C:/"}, {"/usr/bin/ovrak", "/usr/bin"},
                {"/ovrak", "/"}, {"  D:\\a b\\c\\x.exe\r\n", "D:/a b/c"}, {"prog.exe", ""}, {"", ""}})
    EXPECT_EQ(ovrak::dirs::detail::executableFolderOf(r.path), r.want) << r.path;
}

TEST(ExecutableDir, LongNamesAreReadThroughTheGrowingBuffer) {
  const std::string longName = "C:\\" + std::string(600, 'x') + "\\prog.exe";
  int calls = 0;
  auto fake = [&](char* buf, std::size_t cap) -> std::size_t {
    ++calls;
    const std::size_t n = longName.size() < cap ? longName.size() : cap;  // cut like the system call
    longName.copy(buf, n);
    return n;
  };
  EXPECT_EQ(ovrak::dirs::detail::readGrowing<std::string>(fake), longName);
  EXPECT_EQ(calls, 3);  // 260, 520, 1040
  // Still cut at the largest buffer, or a failing query: empty.
  EXPECT_EQ(ovrak::dirs::detail::readGrowing<std::string>([](char*, std::size_t cap) { return cap; }), "");
  EXPECT_EQ(ovrak::dirs::detail::readGrowing<std::string>([](char*, std::size_t) { return std::size_t(0); }), "");
}

TEST(ExecutableDir, FindsTheRunningProgram) {
  const std::string dir = executableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(dir, std::filesystem::canonical("/proc/self/exe").parent_path().string());
}
