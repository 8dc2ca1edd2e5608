/*
 * Reads lines, has each handled on the platform's main thread and prints the answers. serve posts
 * a line and waits until handle_line reports it answered, so lines are taken one after another. A
 * line starting with a dot runs a control at once; any other is a command sent through the fake
 * platform under the main window's label. A deferred command frees the reader straight away and
 * prints its result later, marked `done` with its name.
 */
#include "host/host.hpp"

#include <memory>
#include <optional>

#include "host/line_reader.hpp"

#include "desktop/windows.hpp"
#include "records/json.hpp"

namespace quorvel::host {

namespace {

std::string json_quoted(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// No command's name is longer; a longer word is answered as unknown with only its start quoted.
constexpr std::size_t kLongestCommandName = 64;

// The first `bytes` bytes of a text, not cutting a UTF-8 sequence in two.
std::string_view head_of(std::string_view text, std::size_t bytes) {
  // Past this check text[bytes] exists and is the first byte left out. If it continues a sequence,
  // the cut moves back to that sequence's start: `aé` cut at 2 gives `a`.
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Why arguments that are not a JSON object cannot be a command's: the parser's own error for what
// is not JSON, else the kind of value they are. None for an object (the command reads it).
std::optional<std::string> not_an_object(std::string_view command, std::string_view args) {
  // `args` must not be empty, which handle_line checks. Text starting with a brace is let through
  // without being parsed here.
  if (args.front() == '{') return std::nullopt;
  Result<json::Value> value = json::parse(args);
  if (!value) return value.error();
  return "invalid args for command `" + std::string(command) + "`: invalid type: " + json::describe(*value) +
         ", expected a map";
}

}  // namespace

std::string_view trim_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// `window main {"x": 1}` gives `window` and `main {"x": 1}`, which a second call splits again; a
// single word leaves the second part empty.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
  line = trim_blanks(line);
  const auto blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), trim_blanks(line.substr(blank + 1))};
}

Host::Host(platform::fake::FakePlatform& fake, desktop::App& app, std::ostream& out)
    : fake_(fake), app_(app), out_(out) {}

void Host::add_control(const std::string& name, Control control) { controls_[name] = std::move(control); }

void Host::print(const std::string& line) {
  // A deferred result can come while another line is being answered; the lock keeps each printed
  // line whole.
  std::lock_guard lock(out_mutex_);
  out_ << line << '\n';
  out_.flush();
}

bool Host::run_control(std::string_view name, std::string_view rest) {
  const auto it = controls_.find(name);
  if (it == controls_.end()) {
    print("err " + json_quoted("unknown host control ." + std::string(name)));
    return false;
  }
  auto done = it->second(*this, rest);
  print(done ? std::string("ok") : "err " + json_quoted(done.error()));
  return done.ok();
}

void Host::handle_line(const std::string& raw, const std::function<void()>& answered) {
  const std::string_view line = trim_blanks(raw);
  if (line.empty()) {
    print("err " + json_quoted("empty line: expected a command or a .control"));
    answered();
    return;
  }
  if (line.front() == '.') {
    const auto [name, rest] = split_word(line.substr(1));
    run_control(name, rest);
    // Set before `answered`, so serve sees it when it wakes and takes no further line.
    if (name == "quit") quit_ = true;
    answered();
    return;
  }
  const auto [name_view, args_view] = split_word(line);
  if (name_view.size() > kLongestCommandName) {
    print("err " + json_quoted(platform::unknown_command_text(std::string(head_of(name_view, kLongestCommandName)) + "…")));
    answered();
    return;
  }
  if (!args_view.empty()) {
    if (std::optional<std::string> wrong = not_an_object(name_view, args_view)) {
      print("err " + json_quoted(*wrong));
      answered();
      return;
    }
  }
  const std::string name(name_view);
  platform::CommandArgs args;
  args.json = args_view.empty() ? "{}" : std::string(args_view);
  const bool deferred = deferred_.count(name) > 0;
  fake_.call(desktop::windows::kMain, name, std::move(args), [this, name, deferred, answered](platform::Reply reply) {
    std::string text = reply.ok ? "ok " + reply.body : "err " + json_quoted(reply.body);
    print(deferred ? "done " + name + " " + text : text);
    if (!deferred) answered();
  });
  // Frees the reader while the command goes on, so that a later line such as `.button up` can end
  // a drag.
  if (deferred) answered();
}

void Host::serve(int fd) {
  LineReader lines(fd);
  while (!quit_) {
    std::optional<Line> next = lines.next();
    if (!next) break;
    if (next->cut()) {
      print("err " + json_quoted("a line of " + std::to_string(next->length) + " bytes is longer than the " +
                                 std::to_string(LineReader::kDefaultMaxLine) + " bytes a line may hold: ignored"));
      continue;
    }
    // Shared ownership, since a deferred command's reply callback keeps a copy of `answered` past
    // this turn of the loop.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto done = std::make_shared<bool>(false);
    auto answered = [state, done] {
      std::lock_guard lock(state->first);
      *done = true;
      state->second.notify_all();
    };
    fake_.post_to_main([this, line = std::move(next->text), answered] { handle_line(line, answered); });
    std::unique_lock lock(state->first);
    // The flag also covers an answer given before the wait began, when the notification alone
    // would be missed.
    state->second.wait(lock, [&] { return *done; });
  }
  // Reached after `.quit` as well as when no more lines come.
  fake_.exit(0);
}

}  // namespace quorvel::host
