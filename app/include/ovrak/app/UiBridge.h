#pragma once
// The exchange block between the main thread, the application thread and the
// user interface. Each queue has its own mutex; no caller holds two at once.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/app/OutputConfig.h"

namespace ovrak {

// A request from the application thread to the main thread.
struct MainIntent {
  enum Kind : int { quit = 0, hideInterface = 1, showInterface = 2, applyOutput = 3, checkUpdates = 4 };
  int kind = quit;
  OutputConfig config;  // applyOutput
  int slot = 0;         // applyOutput: 0..7
};

// An edit posted into the interface inbox, as far as the platform fills one:
// kind 0 sets the float at `path`, kind 2 fires the command at `path`.
struct InboxEdit {
  enum Kind : int { setFloat = 0, fire = 2 };
  int kind = setFloat;
  Path path;
  float value = 0.f;
};

class UiBridge {
 public:
  // Interface inbox: the interface and the platform post, the application takes.
  void postEdit(InboxEdit edit);
  std::vector<InboxEdit> takeEdits();

  // Intent queue: the application posts (then wakes the main loop), the platform takes.
  void postIntent(MainIntent intent);
  std::vector<MainIntent> takeIntents();

 private:
  std::mutex inboxMutex_;
  std::deque<InboxEdit> inbox_;
  std::mutex intentMutex_;
  std::deque<MainIntent> intents_;
};

}  // namespace ovrak
