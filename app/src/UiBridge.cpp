#include "ovrak/app/UiBridge.h"

#include <iterator>

namespace ovrak {

void UiBridge::postEdit(InboxEdit edit) {
  std::lock_guard lock(inboxMutex_);
  inbox_.push_back(std::move(edit));
}

std::vector<InboxEdit> UiBridge::takeEdits() {
  std::deque<InboxEdit> taken;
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

}  // namespace ovrak
