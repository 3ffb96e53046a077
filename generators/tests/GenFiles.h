#pragma once
// Small file helpers of the catalogue tests, on the engine tests' temporary folder.
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../engine/tests/TempFolder.h"

namespace ovrak::test {

inline std::string genWrite(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Sets a file's modification time to `seconds` since the epoch.
inline void genSetTime(const std::string& path, long seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimes(path.c_str(), times);
}

inline const char* genGoodShader() { return "/*{ \"INPUTS\": [] }*/\nvoid main() { gl_FragColor = vec4(1.0); }\n"; }

}  // namespace ovrak::test
