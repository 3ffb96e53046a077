#pragma once
// The top-level object: owns the program's long-lived parts (exchange block,
// platform, engine, application and their worker threads), boots them, runs
// the main loop and shuts them down in a fixed order. Main thread only.
#include <memory>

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
  // True after a quit that saved but left the engine inside a long step: the
  // caller ends the process without destroying this object.
  bool leftEngineRunning() const { return leftEngineRunning_; }

  const StartConfig config;

 private:
  struct Parts;
  bool boot();

  std::unique_ptr<Parts> parts_;
  bool leftEngineRunning_ = false;
};

}  // namespace ovrak
