#pragma once
// Fire-and-forget desktop actions: open a web page, open a file or folder with
// its default application, show a folder or a file's folder in the file
// browser. Each runs on a detached thread of its own, so the caller never
// waits; a failure is only logged. Any thread may call them.
#include <string>

namespace ovrak::shell {

enum class Op { OpenUrl, OpenPath, RevealDir, RevealFile };

// The platform operation with its one argument.
struct Operation {
  Op op = Op::OpenPath;
  std::string target;
};

// Only "https://" addresses are opened; anything else is ignored.
void openUrl(const std::string& url);
void openPath(const std::string& path);
void revealDir(const std::string& folder);
// Creates the folder (and its parents) first; nothing for an empty text.
void reveal(const std::string& folder);
void revealFile(const std::string& file);

// Runs `run` on a detached thread with copies of the values.
void launch(Operation operation, std::string action, bool report);
// Performs the operation; logs a failed status when `report` is set.
void run(const Operation& operation, const std::string& action, bool report);

}  // namespace ovrak::shell
