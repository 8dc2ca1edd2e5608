/*
 * Checks how a sound name becomes a command line and how a SoundSlot starts and stops the process
 * that plays it. The player tests write a small shell script into a temporary folder, run the real
 * argument lists through real_spawn and read back the log the script leaves. The slot test also
 * looks through /proc for members of a process group, because stopping a sound has to end the
 * player as well as the loop that started it.
 */
#include "desktop/reminders/alarm_sound.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/temp_dir.hpp"

extern char** environ;

namespace quorvel::reminders {
namespace {

namespace fs = std::filesystem;

// Whatever is not an ASCII letter or digit is dropped, not replaced, so "../../Windows/Ring03"
// becomes "WindowsRing03" and a name of other characters becomes empty. Quotes, $ and ; go too,
// which matters because the PowerShell script puts the name inside a quoted path.
TEST(SanitizeSoundName, KeepsAsciiLettersAndDigits) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"Alarm 01", "Alarm01"}, {"../../Windows/Ring03", "WindowsRing03"}, {"ñ¿?·", ""},
               {"chimes", "chimes"}, {"Ala\"rm'02;$x", "Alarm02x"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(sanitize_sound_name(c.in), c.out) << c.in;
}

TEST(PowerShellSound, ScriptAndArguments) {
  EXPECT_EQ(powershell_sound_script("Alarm02", 3),
            "$ErrorActionPreference='SilentlyContinue'; $p='C:\\Windows\\Media\\Alarm02.wav'; "
            "if (Test-Path $p) { $s=New-Object System.Media.SoundPlayer $p; for($i=0;$i -lt 3;$i++){ $s.PlaySync() } } "
            "else { for($i=0;$i -lt 3;$i++){ [System.Media.SystemSounds]::Exclamation.Play(); Start-Sleep -Milliseconds 800 } }");
  const auto argv = powershell_sound_argv("chimes", 1);
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ((std::vector<std::string>(argv.begin(), argv.begin() + 4)),
            (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-Command"}));
  EXPECT_EQ(argv[4], powershell_sound_script("chimes", 1));
}

TEST(SoundFiles, EverySoundTheSettingsOfferIsShipped) {
  const fs::path dir = fs::path(QUORVEL_SOURCE_DIR) / "share" / "sounds";
  for (const char* name : {"Alarm01", "Alarm02", "Alarm03", "Ring01", "Ring03", "chimes", "exclamation"}) {
    const fs::path file = dir / (std::string(name) + ".wav");
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    std::ifstream in(file, std::ios::binary);
    // A WAV file starts with "RIFF", four bytes of size, then "WAVE", hence offsets 0 and 8. The
    // zeroed buffer makes a file that is too short fail the comparisons instead of comparing
    // leftover memory.
    char header[12] = {};
    in.read(header, sizeof header);
    EXPECT_EQ(std::string(header, 4), "RIFF") << name;
    EXPECT_EQ(std::string(header + 8, 4), "WAVE") << name;
    EXPECT_LT(fs::file_size(file), 64u * 1024) << name;
  }
}

// A temporary folder with a stand-in player that appends its arguments to a log and then waits a while.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "sounds");
    // The sound files need only exist, since the script logs their paths and never opens them.
    // Only these two are made, so asking for Ring01 exercises the fallback.
    std::ofstream(dir_ / "sounds" / "Alarm02.wav") << "RIFF";
    std::ofstream(dir_ / "sounds" / "exclamation.wav") << "RIFF";
    write_player("paplay", "0");
  }
  void TearDown() override { sound_slot().stop(); }

  // The script logs its name and arguments before it sleeps, so a test can see that it has started
  // while it is still running. A pause of "0" lets it end at once; "30" keeps it alive long enough
  // to be stopped.
  void write_player(const std::string& name, const std::string& pause) {
    const fs::path path = dir_ / "bin" / name;
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << (dir_ / "log").string() << "'\nsleep "
                        << pause << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  // A log that does not exist yet reads as an empty text, which the slot test relies on while it
  // waits for the player.
  std::string log() const {
    std::ifstream in(dir_ / "log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // This must stay declared before dir_, which is initialised from it; members are built in
  // declaration order.
  quorvel::testing::TempDir temp_{"quorvel-sound"};
  const fs::path dir_ = temp_.path();
};

TEST_F(PlayerTest, FindProgramSearchesAbsoluteFoldersInOrder) {
  write_player("aplay", "0");
  const std::string bin = (dir_ / "bin").string();
  // The relative entry and the missing folder are passed over, and the search ends at the first
  // folder that has the program.
  EXPECT_EQ(find_program("aplay", "relative:/nonexistent:" + bin + ":/usr/bin"), dir_ / "bin" / "aplay");
  EXPECT_EQ(find_program("aplay", ""), std::nullopt);
  std::ofstream(dir_ / "bin" / "plain") << "not executable";
  EXPECT_EQ(find_program("plain", bin), std::nullopt);
}

// Starts children for real, each in its own process group, as the desktop does.
class RealProcess final : public platform::Process {
 public:
  explicit RealProcess(pid_t pid) : pid_(pid) {}
  // A negative pid signals a whole process group. That reaches the child and its own children only
  // if the child leads a group, so the spawn must have asked for own_process_group.
  void kill() override { ::kill(-pid_, SIGKILL); }
  // Blocks until the child ends and gives back the raw status word from waitpid. A second call
  // finds no child to wait for and returns nullopt.
  std::optional<int> wait() override {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    reaped_ = true;
    return status;
  }
  ~RealProcess() override {
    // WNOHANG collects a child that has already ended but does not block on one still running.
    if (!reaped_) ::waitpid(pid_, nullptr, WNOHANG);
  }
  pid_t pid_;
  bool reaped_ = false;
};

Result<std::unique_ptr<platform::Process>> real_spawn(const std::vector<std::string>& argv, platform::ProcessOptions options) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The spawn call finds the end of the argument list by this null pointer.
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (options.own_process_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is what lets
    // RealProcess::kill and group_running use the pid as a group id.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = 0;
  // The error comes back as the return value, not through errno.
  const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return make_error("spawn failed");
  return std::unique_ptr<platform::Process>(std::make_unique<RealProcess>(pid));
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Whether any process of the group is still running (zombies waiting for their reaper do not count).
bool group_running(pid_t group) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // Entries of /proc that are not processes, or that ended meanwhile, have no readable stat and
    // are skipped.
    if (!std::getline(in, stat)) continue;
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one. In "12 (a b) S 1 12", skipping two characters from it leads
    // to the state S, then parent 1 and group 12.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long parent = 0, pgrp = 0;
    rest >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// SIGKILL reaches the grandchildren asynchronously; they are given up to 30 s to go (a busy
// machine may take long to run them at all).
bool group_ends(pid_t group) {
  for (int i = 0; i < 3000; ++i) {
    if (!group_running(group)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(PlayerTest, PlaysTheFileCountTimesOrTheExclamationSound) {
  const fs::path player = dir_ / "bin" / "paplay";
  auto run = [&](const std::string& name, int count) {
    auto started = real_spawn(player_sound_argv(player, dir_ / "sounds", name, count), {});
    ASSERT_TRUE(started.ok());
    (*started)->wait();
  };
  run("Alarm02", 3);
  const std::string file = (dir_ / "sounds" / "Alarm02.wav").string();
  EXPECT_EQ(log(), "paplay " + file + "\npaplay " + file + "\npaplay " + file + "\n");

  // The last argument is the pause between plays: empty for a sound file that was found, "0.8"
  // seconds for the fallback.
  EXPECT_EQ(player_sound_argv(player, dir_ / "sounds", "Alarm02", 3).back(), "") << "no gap between files";

  // The folder's names are found in any letter case.
  fs::remove(dir_ / "log");
  run("alarm02", 1);
  EXPECT_EQ(log(), "paplay " + file + "\n");

  fs::remove(dir_ / "log");
  run("Ring01", 1);
  const std::string exclamation = (dir_ / "sounds" / "exclamation.wav").string();
  EXPECT_EQ(log(), "paplay " + exclamation + "\n");
  EXPECT_EQ(player_sound_argv(player, dir_ / "sounds", "Ring01", 3).back(), "0.8") << "800 ms apart";
}

TEST_F(PlayerTest, ANameWithShellCharactersStaysOneArgument) {
  // Had a shell expanded this name, the logged path would differ and touch would have left a file
  // x in the working folder; the two checks below look for each.
  const fs::path odd = dir_ / "sounds" / "a b$(touch x)";
  std::ofstream(fs::path(odd.string() + ".wav")) << "RIFF";
  auto started = real_spawn(player_sound_argv(dir_ / "bin" / "paplay", dir_ / "sounds", "a b$(touch x)", 1), {});
  ASSERT_TRUE(started.ok());
  (*started)->wait();
  EXPECT_EQ(log(), "paplay " + odd.string() + ".wav\n");
  EXPECT_FALSE(fs::exists("x"));
}

TEST_F(PlayerTest, TheSlotKeepsOneSoundAndStopEndsTheWholeGroup) {
  write_player("paplay", "30");
  SoundSlot slot;
  std::vector<pid_t> started;
  const Spawner spawn = [&](const auto& argv, auto options) {
    EXPECT_TRUE(options.own_process_group);
    auto p = real_spawn(argv, options);
    // The pid is noted here because the slot takes over the process once the spawner returns.
    if (p) started.push_back(static_cast<RealProcess&>(**p).pid_);
    return p;
  };
  const auto argv = player_sound_argv(dir_ / "bin" / "paplay", dir_ / "sounds", "Alarm02", 3);
  slot.play(spawn, argv);
  ASSERT_TRUE(slot.holds_sound());
  // Wait until the player itself runs under the loop.
  for (int i = 0; i < 3000 && log().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(log().empty());

  slot.play(spawn, argv);  // the new sound stops and reaps the first
  ASSERT_EQ(started.size(), 2u);
  // A killed child that nobody has waited for still answers signal 0, so this fails unless play
  // also reaped it.
  EXPECT_FALSE(alive(started[0])) << "the first loop was reaped";
  EXPECT_TRUE(group_ends(started[0])) << "nothing of the first group is left";

  slot.stop();
  EXPECT_FALSE(slot.holds_sound());
  EXPECT_FALSE(alive(started[1]));
  EXPECT_TRUE(group_ends(started[1]));
  slot.stop();  // nothing kept: nothing happens
}

TEST_F(PlayerTest, AFailedStartLeavesTheSlotEmpty) {
  SoundSlot slot;
  // A spawner that fails must leave nothing behind for a later stop to act on.
  slot.play([](const auto&, auto) -> Result<std::unique_ptr<platform::Process>> { return make_error("no"); }, {"x"});
  EXPECT_FALSE(slot.holds_sound());
}

}  // namespace
}  // namespace quorvel::reminders
