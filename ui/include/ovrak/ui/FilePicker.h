#pragma once
// Asks for a file or folder without stopping the interface: `request` hands
// the question to a dialog on a thread of its own (zenity), the window asks
// `take` each frame with its key and gets the chosen path once. One dialog
// at a time per picker. Without zenity the picker draws its own dialog in
// `draw`, which the shell calls once a frame. request, take and draw: main thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ovrak::ui {

enum class PickMode : int { Folder = 0, OpenFile = 1, FolderOrFile = 2, SaveFile = 3 };

struct PickRequest {
  std::string title;
  PickMode mode = PickMode::OpenFile;
  std::string startFolder;           // may be empty
  std::vector<std::string> filters;  // extensions without the dot; the first is a save's default
  std::string defaultName;           // a save's proposed file name
};

using PickCompletion = std::function<void(std::optional<std::string>)>;

// What a runner reports when it has no dialog to show: the picker then shows
// its own, with the same completion.
struct PickFallback {
  PickRequest request;
  PickCompletion completion;
};

class FilePicker {
 public:
  struct State {
    std::mutex mutex;
    bool busy = false;
    std::string requestKey;
    std::optional<std::string> doneKey;
    std::string result;
    std::optional<PickFallback> fallback;  // waiting for the in-program dialog
  };
  // The runner shows the dialog and calls the completion once, from any thread;
  // it may instead hand the question back through `fallback`.
  using Runner = std::function<void(PickRequest, PickCompletion, std::function<void(PickFallback)> fallback)>;

  FilePicker();  // zenity on a thread of its own
  explicit FilePicker(Runner runner);

  // Dropped while a dialog is open; discards a path nobody took.
  void request(std::string key, std::string title, PickMode mode, const std::string& startFolder,
               std::vector<std::string> filters = {}, std::string defaultName = {});
  // The chosen path of the request made with `key`, once.
  std::optional<std::string> take(const std::string& key);
  bool busy() const;
  // The in-program dialog, while one is waiting; call inside a frame.
  void draw();

 private:
  std::shared_ptr<State> state_;
  Runner runner_;
  struct Browser;
  std::shared_ptr<Browser> browser_;  // the in-program dialog's own state
};

// zenity's arguments for a request (argv[0] "zenity"), no shell involved.
std::vector<std::string> zenityArguments(const PickRequest& request);
// Runs zenity on a detached thread; without zenity on PATH, prints a "[ui] "
// line and hands the question to `fallback`.
void startFileDialog(PickRequest request, PickCompletion completion, std::function<void(PickFallback)> fallback);

}  // namespace ovrak::ui
