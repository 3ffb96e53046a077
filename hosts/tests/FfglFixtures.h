#pragma once
// Where the host tests find their fixture plug-ins, and a small temporary folder.
#include <atomic>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace ovrak::test {

inline std::string fixturePlugin(const std::string& stem) {
  return std::string(OVRAK_FFGL_FIXTURE_DIR) + "/" + stem + ".so";
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("ovrak-ffgl-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ovrak::test
