#pragma once
// The hand-over between two stages of a pipeline on two threads: values passed on in order, at most
// `capacity` of them waiting. The producer waits while that many wait; the consumer waits while
// none does. Either side can end it: the producer when it has nothing more (`finish`), the consumer
// when it wants no more (`stop`), after which the producer's `put` fails and it winds down.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::mail {

template <typename T>
class Handoff {
 public:
  explicit Handoff(std::size_t capacity = 1) : capacity_(capacity) {}

  // Waits for room; false once the consumer stopped (the value is then dropped).
  bool put(T value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < capacity_ || stopped_; });
    if (stopped_) return false;
    waiting_.push_back(std::move(value));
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
    changed_.wait(lock, [&] { return !waiting_.empty() || finished_; });
    if (waiting_.empty()) return std::nullopt;
    std::optional<T> out(std::move(waiting_.front()));
    waiting_.pop_front();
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
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> waiting_;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace quorvel::mail
