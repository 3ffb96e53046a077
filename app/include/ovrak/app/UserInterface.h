#pragma once
// The user-interface part on the main thread, as far as it is built: it
// attaches to the application (asks for snapshots and keeps the newest),
// presents the main window and hands each snapshot back for reuse. Panels and
// widgets come with the interface shell. Main thread only.
#include <cstdint>
#include <memory>

#include "ovrak/Part.h"

namespace ovrak {

class EntityRegistry;
class PlatformServices;
class UiBridge;
struct UiSnapshot;
namespace engine {
class PublishPool;
}

class UserInterface final : public Part {
 public:
  // `features` is the ordered feature list, filled at boot; `pictures` the
  // engine's pool of published pictures this interface acknowledges.
  UserInterface(UiBridge& bridge, PlatformServices& platform, const EntityRegistry& features,
                engine::PublishPool& pictures);
  ~UserInterface() override;
  UserInterface(const UserInterface&) = delete;
  UserInterface& operator=(const UserInterface&) = delete;

  // Asks for the first snapshot and waits for it at most `timeoutSeconds`;
  // false (with a line on the error stream) when none came.
  bool init(double timeoutSeconds = 30.0);

  TickColumns tickColumns() override;
  void start(ProfileHistory& history) override;
  StepResult step(const StepContext& ctx) override;
  void finish() override;

  // The snapshot the interface draws from; null before init.
  const UiSnapshot* snapshot() const { return current_.get(); }
  std::uint64_t snapshotsTaken() const { return taken_; }
  std::uint64_t framesPresented() const { return presented_; }

 private:
  bool takeNewest();
  void requestSnapshot();

  UiBridge& bridge_;
  PlatformServices& platform_;
  const EntityRegistry& features_;
  engine::PublishPool& pictures_;
  std::unique_ptr<UiSnapshot> current_;
  std::uint64_t taken_ = 0;
  std::uint64_t presented_ = 0;
};

}  // namespace ovrak
