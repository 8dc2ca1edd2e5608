#pragma once
// One Outlook run of a kind at a time: a turn taken from a flag of ReminderState, given back when the
// turn ends, whatever way the run ends.
#include <utility>

#include "desktop/app.hpp"

namespace quorvel::outlook {

class RunTurn {
 public:
  using Flag = bool desktop::ReminderState::*;

  RunTurn(desktop::App& app, Flag flag) : app_(app), flag_(flag) {
    taken_ = app_.reminder.with([flag](desktop::ReminderState& s) { return !std::exchange(s.*flag, true); });
  }
  ~RunTurn() {
    if (taken_) app_.reminder.with([flag = flag_](desktop::ReminderState& s) { s.*flag = false; });
  }
  RunTurn(const RunTurn&) = delete;
  RunTurn& operator=(const RunTurn&) = delete;

  // False when another run of the kind holds the turn.
  bool taken() const { return taken_; }

 private:
  desktop::App& app_;
  Flag flag_;
  bool taken_ = false;
};

}  // namespace quorvel::outlook
