#pragma once
// Typed, synchronous events between the services of the application thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

struct EngineEvent;

namespace ovrak {

// Owned by the application part; used on the application thread only
// (services subscribe during boot, before the app worker starts).
class EventBus {
 public:
  static constexpr int kMaxDepth = 8;

  struct ChannelBase {
    virtual ~ChannelBase() = default;
    // Drops the recorded events; the subscribers stay.
    virtual void clear() = 0;
  };

  template <class T>
  struct Channel final : ChannelBase {
    // A deque so that a subscriber added during an emit cannot move the one being called.
    std::deque<std::function<void(const T&)>> subscribers;
    std::vector<T> events;  // every event of T emitted since the last clear
    void clear() override { events.clear(); }
  };

  EventBus() = default;
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // No unsubscribe: subscribers live as long as the bus.
  template <class T>
  void subscribe(std::function<void(const T&)> fn) {
    channelOf<T>().subscribers.push_back(std::move(fn));
  }

  // Records the event, then calls every subscriber of T in subscription order
  // before returning. Nested deeper than kMaxDepth it is dropped and reported.
  template <class T>
  void emit(T event) {
    if (depth_ >= kMaxDepth) {
      reportDrop();
      return;
    }
    Channel<T>& ch = channelOf<T>();
    ch.events.push_back(event);
    DepthGuard guard(depth_);
    // Count read anew each time: a subscriber added by a handler is called too.
    for (std::size_t i = 0; i < ch.subscribers.size(); ++i) ch.subscribers[i](event);
  }

  // Empties every channel's recorded events; called first in every application tick.
  void clearAll();

  // Raises the event that one engine report stands for; its texts, path and
  // parameters are moved out of the record.
  void forwardEngineEvent(EngineEvent record);

  // The channel of T, or null when T was never subscribed to or emitted.
  template <class T>
  const Channel<T>* channel() const {
    auto it = channels_.find(&typeid(T));
    return it == channels_.end() ? nullptr : static_cast<const Channel<T>*>(it->second.get());
  }

  std::uint64_t dropped() const { return dropped_; }
  int depth() const { return depth_; }

 private:
  struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
  };

  template <class T>
  Channel<T>& channelOf() {
    std::unique_ptr<ChannelBase>& slot = channels_[&typeid(T)];
    if (!slot) slot = std::make_unique<Channel<T>>();
    return static_cast<Channel<T>&>(*slot);
  }

  void reportDrop();

  // Keyed by the type's identity (the address of its type_info).
  std::unordered_map<const std::type_info*, std::unique_ptr<ChannelBase>> channels_;
  int depth_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace ovrak
