#pragma once
// The alarm sound and its preview: the sound name rules, the command that plays a sound, and the one
// process-wide slot that holds the sound playing so that the next sound, a snooze or a dismiss can
// stop it.
//
// Windows plays C:\Windows\Media\<name>.wav through a hidden PowerShell; here a player program
// (paplay, else aplay, from the search path) plays our own files share/sounds/<name>.wav, with
// share/sounds/exclamation.wav standing in for the system's exclamation sound. The player runs under
// a small sh loop in its own process group, so stopping ends the loop and the player together.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace quorvel::reminders {

constexpr std::string_view kDefaultAlarmSound = "Alarm01";
constexpr int kAlarmRepeats = 3;
constexpr int kPreviewRepeats = 1;

// The ASCII letters and digits of `name`, in order.
std::string sanitize_sound_name(std::string_view name);

// The PowerShell script that plays C:\Windows\Media\<name>.wav `count` times, or the exclamation
// sound `count` times 800 ms apart when the file is missing. `name` must be sanitised already.
std::string powershell_sound_script(const std::string& name, int count);
// "powershell" with its arguments; started with CREATE_NO_WINDOW.
std::vector<std::string> powershell_sound_argv(const std::string& name, int count);

// The first executable file called `program` in the folders of `search_path` (a PATH value).
std::optional<std::filesystem::path> find_program(std::string_view program, std::string_view search_path);

// The command that plays `sounds_dir/<name>.wav`, its name found in any letter case (else `sounds_dir/exclamation.wav`, 800 ms apart)
// `count` times with `player`. `name` must be sanitised already.
std::vector<std::string> player_sound_argv(const std::filesystem::path& player,
                                           const std::filesystem::path& sounds_dir, const std::string& name,
                                           int count);

// Where our own sound files live: share/com.halvik.quorvel/sounds beside the installed program (where
// `cmake --install` puts them), else the source tree's.
std::filesystem::path sounds_folder();

using Spawner = std::function<Result<std::unique_ptr<platform::Process>>(const std::vector<std::string>&,
                                                                         platform::ProcessOptions)>;

// The one sound playing, behind its own lock.
class SoundSlot {
 public:
  // Stops the current sound, starts `argv` in its own process group and keeps it. A failure to start
  // leaves the slot empty and is not reported.
  void play(const Spawner& spawn, const std::vector<std::string>& argv);
  // Ends the kept sound and waits for it; nothing when there is none.
  void stop();
  bool holds_sound();

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::Process> current_;
};

// The process-wide slot.
SoundSlot& sound_slot();

// Stops any sound, then plays the named sound (sanitised; "Alarm01" when nothing is left) `count`
// times in the background.
void play_sound(platform::Platform& platform, std::string_view name, int count);
void stop_sound();

}  // namespace quorvel::reminders
