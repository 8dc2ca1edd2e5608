/*
 * Plays an alarm sound a given number of times in a child process that can be cut short.
 * play_sound reduces the name to letters and digits, chooses player and file, and passes a shell
 * command line to the one SoundSlot of the program, which owns the running child. A new sound ends
 * the previous one, and the slot's mutex guards the handover between threads. The PowerShell
 * functions only build an equivalent command and start nothing.
 */
#include "desktop/reminders/alarm_sound.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "config/app_config.hpp"

namespace quorvel::reminders {

namespace {

// Plays "$3" with "$1" "$2" times; with a gap in "$4", sleeps that long after every play but the last.
constexpr const char* kPlayLoop =
    "player=$1; count=$2; file=$3; gap=$4; i=0; "
    "while [ \"$i\" -lt \"$count\" ]; do \"$player\" \"$file\"; i=$((i+1)); "
    "if [ -n \"$gap\" ] && [ \"$i\" -lt \"$count\" ]; then sleep \"$gap\"; fi; done";

// Takes ownership, and accepts null because the slot may be empty. The kill comes first, or the
// wait would last until the sound ended by itself; the wait then collects the ended child.
void end_process(std::unique_ptr<platform::Process> process) {
  if (!process) return;
  process->kill();
  (void)process->wait();
}

}  // namespace

// Dropping separators, dots and quotes keeps the name a plain file name and lets it stand inside
// the quoted PowerShell path: "Alarm 01" becomes "Alarm01". The result can be empty, which
// play_sound answers with the default sound.
std::string sanitize_sound_name(std::string_view name) {
  std::string out;
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// `name` goes into a single-quoted literal as it is, so it must already be sanitized. PlaySync
// returns when the file has finished, whereas the system sound returns at once and needs the pause
// to keep its repeats apart.
std::string powershell_sound_script(const std::string& name, int count) {
  const std::string n = std::to_string(count);
  return "$ErrorActionPreference='SilentlyContinue'; $p='C:\\Windows\\Media\\" + name +
         ".wav'; if (Test-Path $p) { $s=New-Object System.Media.SoundPlayer $p; for($i=0;$i -lt " + n +
         ";$i++){ $s.PlaySync() } } else { for($i=0;$i -lt " + n +
         ";$i++){ [System.Media.SystemSounds]::Exclamation.Play(); Start-Sleep -Milliseconds 800 } }";
}

std::vector<std::string> powershell_sound_argv(const std::string& name, int count) {
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", powershell_sound_script(name, count)};
}

std::optional<std::filesystem::path> find_program(std::string_view program, std::string_view search_path) {
  while (!search_path.empty()) {
    const auto colon = search_path.find(':');
    const std::string_view folder = search_path.substr(0, colon);
    // An empty view ends the loop after the last folder. "/a::/b" is taken as "/a", an empty entry
    // that is skipped, and "/b".
    search_path = colon == std::string_view::npos ? std::string_view{} : search_path.substr(colon + 1);
    if (folder.empty()) continue;  // only absolute folders are searched
    std::filesystem::path candidate = std::filesystem::path(folder) / program;
    std::error_code ec;
    // The execute check alone would accept a folder, hence the test for a regular file.
    if (candidate.is_absolute() && std::filesystem::is_regular_file(candidate, ec) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

namespace {

// The file `<name>.wav` of the folder, its letters matched without regard to case.
std::optional<std::filesystem::path> find_sound_file(const std::filesystem::path& sounds_dir, std::string_view name) {
  const std::string wanted = std::string(name) + ".wav";
  std::error_code ec;
  if (const auto exact = sounds_dir / wanted; std::filesystem::is_regular_file(exact, ec)) return exact;
  const auto same_letters = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // The casts matter: std::tolower is undefined for the negative values a plain char
             // can hold.
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  // Of several spellings of the same name, the first in byte order, so that the choice never varies.
  std::optional<std::filesystem::path> found;
  // With an error code, a folder that is absent or unreadable ends the search instead of throwing.
  for (std::filesystem::directory_iterator it(sounds_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    std::error_code kind;
    if (!same_letters(file, wanted) || !it->is_regular_file(kind)) continue;
    // Capitals sort first in byte order, so "DING.wav" is chosen over "ding.wav".
    if (!found || file < found->filename().string()) found = it->path();
  }
  return found;
}

}  // namespace

std::vector<std::string> player_sound_argv(const std::filesystem::path& player,
                                           const std::filesystem::path& sounds_dir, const std::string& name,
                                           int count) {
  std::filesystem::path file;
  std::string gap;
  if (auto found = find_sound_file(sounds_dir, name)) {
    file = std::move(*found);
  } else {
    // The fallback is played with a gap: for a count of 3 that makes three plays and two pauses of
    // 0.8 seconds.
    file = sounds_dir / "exclamation.wav";
    gap = "0.8";
  }
  // Player and paths are passed as positional parameters, so the shell does not parse spaces or
  // quotes in them. "quorvel-sound" fills $0, which makes the player $1.
  return {"/bin/sh", "-c", kPlayLoop, "quorvel-sound", player.string(), std::to_string(count), file.string(), gap};
}

std::filesystem::path sounds_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // A program at /usr/bin/app leads to /usr/share, then the identifier and "sounds". If that
    // folder is absent, the one fixed at build time is used.
    const auto installed = exe.parent_path().parent_path() / "share" / config::kIdentifier / "sounds";
    if (std::filesystem::is_directory(installed, ec)) return installed;
  }
  return std::filesystem::path(QUORVEL_SOUNDS_DIR);
}

void SoundSlot::play(const Spawner& spawn, const std::vector<std::string>& argv) {
  // Stopping before the spawn keeps two sounds from overlapping; if the spawn then fails, the slot
  // stays empty.
  stop();
  auto started = spawn(argv, platform::ProcessOptions{.hidden = true, .own_process_group = true});
  if (!started) return;
  std::unique_ptr<platform::Process> displaced;
  {
    // The lock covers only the exchange, so the spawn and the ending of a displaced sound do not
    // hold up other threads.
    std::lock_guard lock(mutex_);
    displaced = std::exchange(current_, std::move(*started));
  }
  // Another sound started meanwhile: it is stopped too, so that one stop always silences the alarm.
  end_process(std::move(displaced));
}

void SoundSlot::stop() {
  // Held through the kill and the wait, so a concurrent stop returns only once the child has
  // ended.
  std::lock_guard lock(mutex_);
  end_process(std::move(current_));
}

// Reports whether a process is held, not whether it is audible: a sound that ended by itself stays
// held until the next stop or play.
bool SoundSlot::holds_sound() {
  std::lock_guard lock(mutex_);
  return current_ != nullptr;
}

// Created on first use, with the thread-safe initialization of a local static, and shared by all
// callers.
SoundSlot& sound_slot() {
  static SoundSlot slot;
  return slot;
}

void play_sound(platform::Platform& platform, std::string_view name, int count) {
  std::string sound = sanitize_sound_name(name);
  if (sound.empty()) sound = kDefaultAlarmSound;
  const char* path = std::getenv("PATH");
  const std::string_view search = path ? path : "";
  // The player is named, not given by path: the loop finds it on the same search path. Without
  // either program the loop's start still happens and simply plays nothing.
  const char* player = !find_program("paplay", search) && find_program("aplay", search) ? "aplay" : "paplay";
  sound_slot().play([&](const auto& argv, auto options) { return platform.spawn(argv, options); },
                    player_sound_argv(player, sounds_folder(), sound, count));
}

void stop_sound() { sound_slot().stop(); }

}  // namespace quorvel::reminders
