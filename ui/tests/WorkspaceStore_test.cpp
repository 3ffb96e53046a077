// The workspace store's window list file in a real configuration folder: the
// factory template line read back on load and written again, old files
// without it, and lines that name no template.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak {
namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WorkspaceStore, TemplateLineSurvivesLoadAndSave) {
  struct Row {
    const char* name;
    const char* file;
    int kind;
    std::vector<std::string> windows;
    const char* written;  // the file after the store saves it
  };
  const Row rows[] = {
      {"debug template", "factory:debug\nstateTree\nlog\n", WorkspaceStore::debugKind, {"stateTree", "log"},
       "factory:debug\nstateTree\nlog\n"},
      {"old file", "notepad\nmacros\n", 0, {"notepad", "macros"}, "notepad\nmacros\n"},
      {"template after the windows, CRLF", "stateTree\r\nfactory:rundown\r\n", 13, {"stateTree"},
       "factory:rundown\nstateTree\n"},
      {"no final newline", "factory:shaderEditor\nlog", 9, {"log"}, "factory:shaderEditor\nlog\n"},
      {"broken lines skipped",
       "factory:bogus\nfactory:\nuser:mine\nfactory:Debug\nfactory:none\n:\nlog\n",
       0,
       {"log"},
       "log\n"},
      {"a broken line before a good one", "factory:bogus\nfactory:led\nlog\n", 12, {"log"}, "factory:led\nlog\n"},
      {"first template wins", "factory:play\nfactory:debug\nlog\n", 2, {"log"}, "factory:play\nlog\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::TempFolder tmp;
    const std::filesystem::path file = tmp.path() / "workspaces" / "Mine.windows";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << r.file;

    WorkspaceStore store;
    ASSERT_TRUE(store.load(tmp.path().string(), "Mine"));
    EXPECT_EQ(store.kind(), r.kind);
    EXPECT_EQ(store.windows(), r.windows);

    store.saveOnExit();
    EXPECT_EQ(readAll(file), r.written);
    WorkspaceStore again;
    again.load(tmp.path().string(), "Mine");
    EXPECT_EQ(again.kind(), r.kind);
    EXPECT_EQ(again.windows(), r.windows);
  }
}

// A window opened or closed rewrites the list through the frame's tick; the
// template line must not be lost on the way.
TEST(WorkspaceStore, WindowEditsKeepTheTemplate) {
  test::TempFolder tmp;
  const std::filesystem::path file = tmp.path() / "workspaces" / "Debug.windows";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "factory:debug\nstateTree\n";
  WorkspaceStore store;
  store.load(tmp.path().string(), "Debug");
  FeaturePanel log;
  log.id = "log";
  log.title = "Log";
  store.registerWindows({log}, false);
  store.setWindowOpen("log", true);
  store.tick();
  EXPECT_EQ(readAll(file), "factory:debug\nstateTree\nlog\n");
  store.closeWindow("stateTree");
  store.tick();
  EXPECT_EQ(readAll(file), "factory:debug\nlog\n");
}

TEST(WorkspaceStore, AMissingListIsTheDefaultWorkspaceWithoutTemplate) {
  test::TempFolder tmp;
  WorkspaceStore store;
  store.load(tmp.path().string(), "Debug");
  EXPECT_EQ(store.kind(), 0);
  EXPECT_EQ(store.windows(), WorkspaceStore::defaultWindows());
}

TEST(WorkspaceStore, KindIdsAreExact) {
  struct Row {
    int kind;
    const char* id;
  };
  for (const Row r : {Row{WorkspaceStore::debugKind, "debug"}, Row{9, "shaderEditor"}, Row{13, "rundown"},
                      Row{0, "none"}, Row{-1, "none"}, Row{14, "none"}}) {
    SCOPED_TRACE(r.kind);
    EXPECT_STREQ(WorkspaceStore::kindId(r.kind), r.id);
  }
  EXPECT_EQ(WorkspaceStore::parseKind("shaderEditor", -1), 9);
  EXPECT_EQ(WorkspaceStore::parseKind("ShaderEditor", -1), -1);
  EXPECT_EQ(WorkspaceStore::parseKind("debug ", -1), -1);
}

}  // namespace
}  // namespace ovrak
