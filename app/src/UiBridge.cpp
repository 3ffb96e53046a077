#include "ovrak/app/UiBridge.h"

#include <iterator>

namespace ovrak {

void UiBridge::postEdit(InterfaceMessage message) {
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(message));
  }
  if (appWake) appWake->raise();
}

void UiBridge::takeMessages(std::vector<InterfaceMessage>& out) {
  out.clear();  // the old messages die outside the lock
  std::lock_guard lock(inboxMutex_);
  out.swap(inbox_);
}

std::vector<InterfaceMessage> UiBridge::takeMessages() {
  std::vector<InterfaceMessage> taken;
  takeMessages(taken);
  return taken;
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

namespace ovrak {

std::unique_ptr<UiSnapshot> UiBridge::exchangeSnapshot(std::unique_ptr<UiSnapshot> snapshot) {
  std::lock_guard lock(mailboxMutex_);
  mailbox_.swap(snapshot);
  return snapshot;
}

std::unique_ptr<UiSnapshot> UiBridge::takeSnapshot() {
  std::lock_guard lock(mailboxMutex_);
  return std::move(mailbox_);
}

void UiBridge::returnSnapshot(std::unique_ptr<UiSnapshot> snapshot) {
  std::unique_ptr<UiSnapshot> old;  // freed outside the lock
  std::lock_guard lock(returnMutex_);
  old = std::exchange(returned_, std::move(snapshot));
}

std::unique_ptr<UiSnapshot> UiBridge::takeReturnedSnapshot() {
  std::lock_guard lock(returnMutex_);
  return std::move(returned_);
}

}  // namespace ovrak
