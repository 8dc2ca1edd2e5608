#pragma once
// A value behind its own mutex: lock, copy or write what is needed, unlock.
#include <mutex>

namespace quorvel::desktop {

template <typename T>
class Locked {
 public:
  class Guard {
   public:
    explicit Guard(Locked& owner) : lock_(owner.mutex_), value_(&owner.value_) {}
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  Guard lock() { return Guard(*this); }

  // Runs `f` on the value under the lock and returns what it returns.
  template <typename F>
  auto with(F&& f) {
    std::lock_guard guard(mutex_);
    return f(value_);
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace quorvel::desktop
