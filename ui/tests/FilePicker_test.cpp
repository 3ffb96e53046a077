// The file picker: zenity's arguments by table, the one-dialog contract on a
// hand-driven runner, then a stand-in zenity first on PATH (a path, a cancel)
// and, with no zenity at all, the program's own dialog in headless frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "ControlHarness.h"
#include "TempFolder.h"
#include "ovrak/ui/FilePicker.h"

namespace ovrak::ui {
namespace {

TEST(FilePickerArgs, FollowTheRequest) {
  struct Case {
    PickRequest request;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"Pick", PickMode::Folder, "/tmp/a", {"json"}, "x"},
       {"zenity", "--file-selection", "--title=Pick", "--directory", "--filename=/tmp/a/"}},
      {{"Music", PickMode::FolderOrFile, "", {}, ""}, {"zenity", "--file-selection", "--title=Music", "--directory"}},
      {{"Open", PickMode::OpenFile, "/tmp/b/", {"json", "txt"}, ""},
       {"zenity", "--file-selection", "--title=Open", "--filename=/tmp/b/",
        "--file-filter=Supported files | *.json *.txt", "--file-filter=All files | *"}},
      {{"Open", PickMode::OpenFile, "", {}, ""}, {"zenity", "--file-selection", "--title=Open"}},
      {{"Save", PickMode::SaveFile, "/tmp/c", {"json"}, "set.json"},
       {"zenity", "--file-selection", "--title=Save", "--save", "--confirm-overwrite", "--filename=/tmp/c/set.json",
        "--file-filter=Supported files | *.json", "--file-filter=All files | *"}},
      {{"Save", PickMode::SaveFile, "", {}, "notes"},
       {"zenity", "--file-selection", "--title=Save", "--save", "--confirm-overwrite", "--filename=notes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(zenityArguments(c.request), c.args) << c.request.title;
}

// A runner that keeps the completions for the test to answer.
struct FpManualRunner {
  std::vector<PickRequest> shown;
  std::vector<PickCompletion> pending;
  FilePicker::Runner runner() {
    return [this](PickRequest r, PickCompletion c, std::function<void(PickFallback)>) {
      shown.push_back(std::move(r));
      pending.push_back(std::move(c));
    };
  }
};

TEST(FilePickerContract, OneDialogAtATimeAndEachPathOnce) {
  FpManualRunner m;
  FilePicker picker(m.runner());
  picker.request("first", "A", PickMode::OpenFile, "");
  picker.request("second", "B", PickMode::OpenFile, "");
  ASSERT_EQ(m.shown.size(), 1u);  // the second is dropped while the first is open
  EXPECT_TRUE(picker.busy());
  m.pending[0]("/x/a.json");
  EXPECT_FALSE(picker.busy());
  EXPECT_FALSE(picker.take("second"));  // another key leaves the path waiting
  EXPECT_EQ(picker.take("first"), "/x/a.json");
  EXPECT_FALSE(picker.take("first"));  // once

  picker.request("k", "C", PickMode::Folder, "");
  m.pending[1](std::nullopt);  // cancelled
  EXPECT_FALSE(picker.busy());
  EXPECT_FALSE(picker.take("k"));

  // A path nobody took is gone once a new request starts, even if that one is cancelled.
  picker.request("k", "D", PickMode::Folder, "");
  m.pending[2]("/old");
  picker.request("k", "E", PickMode::Folder, "");
  m.pending[3](std::nullopt);
  EXPECT_FALSE(picker.take("k"));
  EXPECT_EQ(m.shown.size(), 4u);
}

TEST(FilePickerContract, ADialogOutlivingThePickerAnswersNowhere) {
  FpManualRunner m;
  {
    FilePicker picker(m.runner());
    picker.request("k", "A", PickMode::OpenFile, "");
  }
  m.pending[0]("/late");  // the state is still alive through the completion
}

class FilePickerPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = std::getenv("PATH");
    oldPath_ = p ? p : "";
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
  // A stand-in zenity that writes its arguments to args.txt, then runs `body`.
  void standIn(const std::string& body) {
    const std::string script = bin.file("zenity");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << bin.file("args.txt") << "'\n" << body << "\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", (bin.path().string() + ":" + oldPath_).c_str(), 1);
  }
  static void fpAwaitIdle(const FilePicker& picker) {
    for (int i = 0; i < 3000 && picker.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(picker.busy()) << "the dialog never answered";
  }
  test::TempFolder bin;
  std::string oldPath_;
};

TEST_F(FilePickerPath, ZenityAnswerComesBackOnce) {
  standIn("echo '/home/show/set one.json'");
  FilePicker picker;
  picker.request("import", "Import", PickMode::OpenFile, "/home/show", {"json"});
  fpAwaitIdle(picker);
  EXPECT_EQ(picker.take("import"), "/home/show/set one.json");
  EXPECT_FALSE(picker.take("import"));
  std::ifstream args(bin.file("args.txt"));
  std::string first;
  std::getline(args, first);
  EXPECT_EQ(first, "--file-selection");
}

TEST_F(FilePickerPath, ASaveWithoutExtensionTakesTheFirstFilters) {
  standIn("echo /tmp/out/notes");
  FilePicker picker;
  picker.request("save", "Export", PickMode::SaveFile, "/tmp/out", {"json", "txt"}, "notes");
  fpAwaitIdle(picker);
  EXPECT_EQ(picker.take("save"), "/tmp/out/notes.json");
}

TEST_F(FilePickerPath, ZenityCancelEndsTheBusyState) {
  standIn("exit 1");
  FilePicker picker;
  picker.request("k", "Open", PickMode::OpenFile, "");
  fpAwaitIdle(picker);
  EXPECT_FALSE(picker.take("k"));
  picker.request("k", "Open", PickMode::OpenFile, "");  // a new dialog opens
  fpAwaitIdle(picker);
}

TEST_F(FilePickerPath, WithoutZenityTheProgramsOwnDialogChooses) {
  test::TempFolder show;
  std::ofstream(show.file("a.json")) << "{}";
  std::ofstream(show.file("b.txt")) << "";
  setenv("PATH", bin.path().string().c_str(), 1);  // an empty folder: no zenity anywhere

  test::ControlHarness h;
  FilePicker picker;
  ::testing::internal::CaptureStderr();
  picker.request("open", "Open a set", PickMode::OpenFile, show.path().string(), {"json"});
  // The dialog thread hands the question back; frames show it once it has.
  for (int i = 0; i < 3000 && !h.probes.count("filepicker/ok"); ++i) {
    h.frame([&](UiTree&) { picker.draw(); });
    if (!h.probes.count("filepicker/ok")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 3; ++i) h.frame([&](UiTree&) { picker.draw(); });  // placed and sized
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ui] zenity not found"), std::string::npos) << err;
  ASSERT_TRUE(h.probes.count("filepicker/ok"));
  EXPECT_TRUE(h.probes.count("filepicker/entry/a.json"));
  EXPECT_FALSE(h.probes.count("filepicker/entry/b.txt"));  // filtered out

  const auto clickOn = [&](const char* name) {
    const ProbeRect r = h.probes.at(name);
    h.mouse(r.cx(), r.cy(), true);
    h.frame([&](UiTree&) { picker.draw(); });
    h.mouse(r.cx(), r.cy(), false);
    h.frame([&](UiTree&) { picker.draw(); });
  };
  clickOn("filepicker/entry/a.json");
  EXPECT_TRUE(picker.busy());
  clickOn("filepicker/ok");
  EXPECT_FALSE(picker.busy());
  EXPECT_EQ(picker.take("open"), show.file("a.json"));
}

}  // namespace
}  // namespace ovrak::ui
