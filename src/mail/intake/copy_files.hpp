#pragma once
// The temporary files of raw copies made ahead of their literals, on a thread of their own: making a
// file costs the file system an inode (slow in a folder of thousands), which would otherwise hold up
// the reading of the stream. The fetch names the UIDs of its batches as soon as it has planned them;
// by the time their literals come, their files are there.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::mail {

class CopyFiles {
 public:
  // Files are "<uidvalidity>-<uid>.eml.tmp" under `folder`, which exists.
  CopyFiles(std::filesystem::path folder, std::uint32_t uid_validity);
  // Stops, and removes every file made and not taken.
  ~CopyFiles();
  CopyFiles(const CopyFiles&) = delete;
  CopyFiles& operator=(const CopyFiles&) = delete;

  // The temporary file of message `uid`.
  std::filesystem::path path(std::uint32_t uid) const;
  // Starts making the files of `uids`.
  void prepare(const std::vector<std::uint32_t>& uids);
  // The file of `uid`, open for writing and empty (its descriptor is the caller's): the one made
  // ahead, or one made now when it was not asked for or not made yet; -1 when it cannot be made.
  int take(std::uint32_t uid);

 private:
  // Made files are closed until taken, so that files made ahead hold no descriptors.
  enum State { Asked, Making, Made };
  void run();
  int open(std::uint32_t uid) const;

  const std::filesystem::path folder_;
  const std::uint32_t uid_validity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint32_t, State> entries_;  // asked for and not taken
  std::deque<std::uint32_t> queue_;         // asked for, in order
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvel::mail
