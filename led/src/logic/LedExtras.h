#pragma once
// What the file and controller commands keep from one fire to the next: the
// push states by controller id and the push job thread.
#include <map>
#include <memory>

#include "ovrak/led/LedLogic.h"
#include "ovrak/led/Push.h"

namespace ovrak {

struct LedLogic::Extras {
  explicit Extras(dmx::DmxIoConfig config);
  Extras(dmx::DmxIoConfig config, led_ent::PushAdapterFactory factory);
  ~Extras() { stopPushWorker(); }
  void stopPushWorker();

  dmx::DmxIoConfig dmx;
  std::unique_ptr<led_ent::PushQueue> queue;
  std::map<int, led_ent::PushState> states;
  std::uint64_t jobCounter = 0;
};

}  // namespace ovrak

namespace led_ent {

// The rig in the tree, its patch and, for a controller index of 0 or more, its push plan.
struct RigSnapshot {
  zorp::led::Rig rig;
  Patch patch;
  PushPlan plan;
  std::string error;
};
RigSnapshot takeRigSnapshot(ovrak::LedLogic& logic, ovrak::StateTree& tree, std::int32_t controllerIndex);
void submitPushJob(ovrak::LedLogic& logic, int kind, const PushPlan& plan, PushState& state);
// Makes missing folders of the path; "name the file in ledPath" or "cannot write '<path>'".
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace led_ent
