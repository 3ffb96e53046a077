#include "ovrak/app/UiBridge.h"

#include <iterator>

namespace ovrak {

void UiBridge::postEdit(InterfaceMessage message) {
  std::lock_guard lock(inboxMutex_);
  inbox_.push_back(std::move(message));
}

std::vector<InterfaceMessage> UiBridge::takeMessages() {
  std::deque<InterfaceMessage> taken;
  {
    std::lock_guard lock(inboxMutex_);
    taken.swap(inbox_);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

void UiBridge::postIntent(MainIntent intent) {
  std::lock_guard lock(intentMutex_);
  intents_.push_back(std::move(intent));
}

std::vector<MainIntent> UiBridge::takeIntents() {
  std::deque<MainIntent> taken;
  {
    std::lock_guard lock(intentMutex_);
    taken.swap(intents_);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

void UiBridge::publishInterfaceReport(const ProfileHistory& history) {
  std::lock_guard lock(reportMutex_);
  report_ = history;
  reportFresh_ = true;
}

bool UiBridge::takeInterfaceReport(ProfileHistory& out) {
  std::lock_guard lock(reportMutex_);
  if (!reportFresh_) return false;
  out = report_;
  reportFresh_ = false;
  return true;
}

}  // namespace ovrak
