#pragma once
// The hand-over between two stages of a pipeline on two threads: one value at a time, passed on in
// order. The producer waits while the slot is full; the consumer waits while it is empty. Either
// side can end it: the producer when it has nothing more (`finish`), the consumer when it wants no
// more (`stop`), after which the producer's `put` fails and it winds down.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::mail {

template <typename T>
class Handoff {
 public:
  // Waits for the slot to be free; false once the consumer stopped (the value is then dropped).
  bool put(T value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !slot_ || stopped_; });
    if (stopped_) return false;
    slot_.emplace(std::move(value));
    changed_.notify_all();
    return true;
  }
  // The producer has nothing more.
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  // The next value; none once the producer finished and everything was taken.
  std::optional<T> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot_ || finished_; });
    if (!slot_) return std::nullopt;
    std::optional<T> out = std::move(slot_);
    slot_.reset();
    changed_.notify_all();
    return out;
  }
  // The consumer wants no more.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace quorvel::mail
