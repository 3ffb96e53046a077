#pragma once
// The exchange block between the main thread, the application thread and the
// user interface. Each queue has its own mutex; no caller holds two at once.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/UiTree.h"
#include "ovrak/WakeSignal.h"
#include "ovrak/app/OutputConfig.h"
#include "ovrak/app/UiSnapshot.h"

namespace ovrak {

// A request from the application thread to the main thread.
struct MainIntent {
  enum Kind : int { quit = 0, hideInterface = 1, showInterface = 2, applyOutput = 3, checkUpdates = 4 };
  int kind = quit;
  OutputConfig config;  // applyOutput
  int slot = 0;         // applyOutput: 0..7
};

// One message of the interface inbox: an edit, a watch list of tree paths,
// or another request of the interface (a snapshot request).
using InterfaceMessage = UiOutbox::Entry;

// The performance-statistics epoch: the performance service raises it at every
// statistics reset; each loop that sees it change resets its own statistics.
struct PerfStatsEpoch {
  std::atomic<std::uint64_t> value{0};
};

class UiBridge {
 public:
  // Interface inbox: the interface and the platform post (waking the
  // application), the application takes.
  void postEdit(InterfaceMessage message);
  WakeSignal* appWake = nullptr;  // set before the workers start
  // Every queued message, in order, into `out` (cleared first). The inbox
  // keeps out's storage in exchange, so a caller that keeps its vector
  // allocates nothing once warm.
  void takeMessages(std::vector<InterfaceMessage>& out);
  std::vector<InterfaceMessage> takeMessages();

  // Intent queue: the application posts (then wakes the main loop), the platform takes.
  void postIntent(MainIntent intent);
  std::vector<MainIntent> takeIntents();

  // Interface report block: the platform publishes the interface thread's
  // frame record after every recorded frame; the application copies it out
  // when it is new (true) and clears the flag.
  void publishInterfaceReport(const ProfileHistory& history);
  bool takeInterfaceReport(ProfileHistory& out);

  // Snapshot mailbox: the application posts the newest snapshot and gets back
  // the one the interface had not taken yet (or null); the interface takes it.
  std::unique_ptr<UiSnapshot> exchangeSnapshot(std::unique_ptr<UiSnapshot> snapshot);
  std::unique_ptr<UiSnapshot> takeSnapshot();
  // Return slot: the interface hands back the snapshot it finished with; the
  // application takes it for reuse.
  void returnSnapshot(std::unique_ptr<UiSnapshot> snapshot);
  std::unique_ptr<UiSnapshot> takeReturnedSnapshot();

 private:
  std::mutex inboxMutex_;
  std::vector<InterfaceMessage> inbox_;
  std::mutex intentMutex_;
  std::deque<MainIntent> intents_;
  std::mutex reportMutex_;
  ProfileHistory report_{2, "ui", false};
  bool reportFresh_ = false;
  std::mutex mailboxMutex_;
  std::unique_ptr<UiSnapshot> mailbox_;
  std::mutex returnMutex_;
  std::unique_ptr<UiSnapshot> returned_;
};

}  // namespace ovrak
