#pragma once
// The events sent to a view whose page cannot hear them yet, kept in their order for the page
// once it is there, and how many of them a view may keep before its page has to be loaded to take
// them (a window that is never shown would otherwise gather every event of the session).
#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::platform::gtk {

class WaitingEvents {
 public:
  // At most this many events, or this many bytes of their scripts, wait for one page: about what a
  // loaded page of ours holds, and few enough that handing them over delays the page's first draw
  // by no more than some tens of milliseconds.
  static constexpr std::size_t kMaxCount = 512;
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

  // Keeps the script of one event after those kept before.
  void add(std::string script);
  // Whether what is kept has reached the bound: the page is to be loaded so that it takes them.
  bool full() const { return scripts_.size() >= kMaxCount || bytes_ >= kMaxBytes; }
  // What was kept, in its order; none is kept any more.
  std::vector<std::string> take();

 private:
  std::vector<std::string> scripts_;
  std::size_t bytes_ = 0;
};

}  // namespace quorvel::platform::gtk
