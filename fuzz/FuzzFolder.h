#pragma once
// A scratch folder for one fuzz process, emptied between inputs, so targets
// can hand their readers whole files the way the program finds them on disk.
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "ovrak/persistence/Files.h"
#include "ovrak/persistence/VersionedJson.h"

namespace ovrak::fuzzing {

class FuzzFolder {
 public:
  FuzzFolder() {
    // The stores log every refused file; sanitizer reports go to fd 2 directly.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    // Memory-backed when the system has it: every store write is flushed to the disk.
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/ovrak-fuzz-XXXXXX" : "/tmp/ovrak-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("OVRAK_CONFIG_DIR", path_.c_str(), 1);
  }
  ~FuzzFolder() { files::removeAll(path_); }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Removes everything below the folder and makes `sub` again.
  void reset(const std::string& sub) {
    files::removeAll(path_ + "/" + sub);
    files::createFolders(path_ + "/" + sub);
  }
  // Writes the bytes as they are; false when the disk refused them.
  static bool put(const std::string& file, std::string_view bytes) { return writeFileAtomic(file, bytes, "fuzz"); }

 private:
  std::string path_;
};

}  // namespace ovrak::fuzzing
