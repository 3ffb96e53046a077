#pragma once
// The top-level object: owns the program's long-lived parts and runs them.
// Main thread only.
#include "ovrak/app/StartConfig.h"

namespace ovrak {

class Ovrak {
 public:
  explicit Ovrak(const StartConfig& config);
  ~Ovrak();
  Ovrak(const Ovrak&) = delete;
  Ovrak& operator=(const Ovrak&) = delete;

  // 0 after a normal quit, 1 when the start failed. Called once.
  int run();

  const StartConfig config;
};

}  // namespace ovrak
