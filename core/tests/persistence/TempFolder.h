#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the fixture ends. Also points OVRAK_CONFIG_DIR at it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "ovrak/persistence/Files.h"

namespace ovrak::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = "/tmp/ovrak-test-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("OVRAK_CONFIG_DIR", path_.c_str(), 1);
  }
  ~TempFolder() {
    if (!path_.empty()) files::removeAll(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace ovrak::testing
