#include "ovrak/persistence/Shell.h"

#include <exception>
#include <thread>
#include <vector>

#include "ovrak/Log.h"
#include "ovrak/persistence/Files.h"

namespace ovrak::shell {

namespace {

// A relative path that begins with '-' would read as an option of the opener.
std::string asArgument(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// The folder that holds the file; "." for a bare file name.
std::string folderOf(const std::string& file) {
  std::string folder = files::parentOf(file);
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace

void openUrl(const std::string& url) {
  if (url.size() <= 7 || url.compare(0, 8, "https://") != 0) return;
  launch({Op::OpenUrl, url}, "open " + url, true);
}

void openPath(const std::string& path) { launch({Op::OpenPath, path}, "open " + path, true); }

void revealDir(const std::string& folder) {
  launch({Op::RevealDir, folder}, "show " + folder + " in the file browser", false);
}

void reveal(const std::string& folder) {
  if (folder.empty()) return;
  files::createFolders(folder);
  revealDir(folder);
}

void revealFile(const std::string& file) {
  launch({Op::RevealFile, file}, "show " + file + " in the file browser", false);
}

void launch(Operation operation, std::string action, bool report) {
  try {
    std::thread([operation = std::move(operation), action, report] { run(operation, action, report); }).detach();
  } catch (const std::exception& e) {
    log::write(LogLevel::Warn, "Could not " + action + ": " + e.what());
  }
}

void run(const Operation& operation, const std::string& action, bool report) {
  // The desktop's opener takes one argument and shows a folder in the file
  // browser; a file is shown by its folder.
  std::string argument;
  switch (operation.op) {
    case Op::OpenUrl: argument = operation.target; break;
    case Op::OpenPath:
    case Op::RevealDir: argument = asArgument(operation.target); break;
    case Op::RevealFile: argument = asArgument(folderOf(operation.target)); break;
  }
  const int status = files::runProgram("xdg-open", {argument});
  if (report && status != 0)
    log::write(LogLevel::Warn, "Could not " + action + " (the shell returned " + std::to_string(status) + ")");
}

}  // namespace ovrak::shell
