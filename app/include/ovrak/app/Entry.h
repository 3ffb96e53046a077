#pragma once
// The program's entry: command line, configuration folder, log, banner, then
// the top-level object's run. Returns the process exit code.

namespace ovrak {

int programMain(int argc, char** argv);

}  // namespace ovrak
