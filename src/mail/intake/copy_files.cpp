#include "mail/intake/copy_files.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::mail {

CopyFiles::CopyFiles(std::filesystem::path folder, std::uint32_t uid_validity)
    : folder_(std::move(folder)), uid_validity_(uid_validity) {
  thread_ = std::thread([this] { run(); });
}

CopyFiles::~CopyFiles() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  for (const auto& [uid, state] : entries_) {
    if (state == Made) (void)::unlink(path(uid).c_str());
  }
}

std::filesystem::path CopyFiles::path(std::uint32_t uid) const {
  return folder_ / (std::to_string(uid_validity_) + "-" + std::to_string(uid) + ".eml.tmp");
}

int CopyFiles::open(std::uint32_t uid) const {
  return ::open(path(uid).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void CopyFiles::prepare(const std::vector<std::uint32_t>& uids) {
  {
    std::lock_guard lock(mutex_);
    for (const std::uint32_t uid : uids) {
      if (entries_.try_emplace(uid, Asked).second) queue_.push_back(uid);
    }
  }
  changed_.notify_all();
}

int CopyFiles::take(std::uint32_t uid) {
  bool made = false;
  {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(uid);
    if (it != entries_.end()) {
      changed_.wait(lock, [&] { return it->second != Making; });
      made = it->second == Made;
      entries_.erase(it);  // still asked for: made by the open below, and passed over by the thread
    }
  }
  if (made) {
    // Already empty: opened without truncating it, which would have the file system write its
    // bytes out when it is closed.
    const int fd = ::open(path(uid).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return open(uid);
}

void CopyFiles::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::uint32_t uid = queue_.front();
    queue_.pop_front();
    auto it = entries_.find(uid);
    if (it == entries_.end() || it->second != Asked) continue;  // taken meanwhile
    it->second = Making;
    lock.unlock();
    const int fd = open(uid);
    const bool made = fd >= 0 && ::close(fd) == 0;
    lock.lock();
    // An entry being made is never taken out (`take` waits for it), so `it` still holds.
    if (made) {
      it->second = Made;
    } else {
      entries_.erase(it);
    }
    changed_.notify_all();
  }
}

}  // namespace quorvel::mail
