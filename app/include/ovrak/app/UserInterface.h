#pragma once
// The user-interface part on the main thread. Each tick is one paced frame:
// take the newest snapshot, let the GPU wait on its engine fence, build the
// frame through UiShell, draw it, send the frame's edits and a frame-done
// marker back, swap, and acknowledge the engine frame it showed. The
// application publishes a snapshot only after a frame-done marker, so
// snapshots come at the interface's rate. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/Part.h"
#include "ovrak/Signals.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/UiTree.h"
#include "ovrak/ui/FrameBinds.h"
#include "ovrak/ui/FramePacer.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/UiShell.h"
#include "ovrak/ui/WorkspaceStore.h"

namespace ovrak {

class EntityRegistry;
class PlatformServices;
class UiBridge;
struct UiSnapshot;

class UserInterface final : public Part {
 public:
  // `features` is the ordered feature list, filled at boot; `acks` the
  // engine's pool of published pictures this interface acknowledges. All
  // outlive the part.
  UserInterface(UiBridge& bridge, PlatformServices& platform, const EntityRegistry& features, AckSink& acks);
  ~UserInterface() override;
  UserInterface(const UserInterface&) = delete;
  UserInterface& operator=(const UserInterface&) = delete;

  // Creates the interface, asks for the first snapshot and waits for it at
  // most `timeoutSeconds`; false (with a line on the error stream) when none came.
  bool init(double timeoutSeconds = 30.0);

  TickColumns tickColumns() override;
  void start(ProfileHistory& history) override;
  StepResult step(const StepContext& ctx) override;
  void finish() override;

  // The snapshot the interface draws from; null before init.
  const UiSnapshot* snapshot() const { return current_.get(); }
  std::uint64_t snapshotsTaken() const { return taken_; }
  std::uint64_t framesPresented() const { return presented_; }
  std::uint64_t acksSent() const { return ackCount_; }
  ui::UiShell& shell() { return shell_; }
  const BindResolver& resolver() const { return binds_.resolver(); }
  const SignalRingStore& signalRings() const { return rings_; }
  WorkspaceStore& workspace() { return workspace_; }

 private:
  bool adoptSnapshot();
  void onFirstSnapshot();
  void applyScale(const StateTree& tree);
  void drawFrame(float* row, bool adopted);
  void handUpdaterSettings();
  void queryVram();
  void flushOutbox();

  UiBridge& bridge_;
  PlatformServices& platform_;
  const EntityRegistry& features_;
  AckSink& acks_;
  ui::ImguiRuntime imgui_;
  ui::UiShell shell_;
  WorkspaceStore workspace_;
  ui::UiPartList uiParts_;
  SignalRingStore rings_;
  ui::FrameBinds binds_;
  std::unique_ptr<UiSnapshot> current_;
  UiOutbox outbox_;
  std::vector<UiOutbox::Entry> flushScratch_;
  ui::FramePacer pacer_;
  ui::VRAMInfo vram_;
  double vramQueried_ = -1.0;
  void* pendingFence_ = nullptr;
  std::uint64_t pendingFrame_ = 0;
  std::uint64_t ackCount_ = 0;
  FrameRequestTable frameRequests_;
  std::vector<FrameRequest> activeRequests_;  // of the last frame
  std::vector<FrameRequest> handOver_;        // goes with the pending acknowledgement
  ProfileHistory* history_ = nullptr;
  std::uint64_t taken_ = 0;
  std::uint64_t presented_ = 0;
  std::string updateChannel_;  // as last handed to the updater
  std::string skippedVersion_;
  bool skippedHanded_ = false;
  float contentScale_ = 1.f;
  bool ready_ = false;
};

}  // namespace ovrak
