# Helpers of the scripts that drive windows_harness, which use `work` (their temporary folder), `pid`
# (the harness) and `shots` (the screenshot folder), with the harness reading the lines written to
# file descriptor 3 and printing to "$work/out".

# Makes the script's temporary folder `work` and, at its exit, stops the harness (on SIGTERM it ends
# once its WebKit processes, which write under $work, are gone) and removes the folder.
own_work_folder() {
  work=$(mktemp -d)
  pid=
  trap end_of_script EXIT
}
end_of_script() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  remove_work
}

send() { echo "$*" >&3; }

# Waits up to $1 tenths of a second for a line after line $2 of the output that matches $3 (an
# extended regular expression) and prints the first one.
line_after() {
  local tries=$1 from=$2 pattern=$3
  for ((i = 0; i < tries; i++)); do
    if tail -n "+$((from + 1))" "$work/out" | grep -m1 -E "$pattern"; then return 0; fi
    sleep 0.1
  done
  return 1
}
mark() { wc -l <"$work/out"; }

# The window's place: "x y width height visible".
where() {
  local from
  from=$(mark)
  send where "$1"
  line_after 50 "$from" "^at $1 " | cut -d' ' -f3-
}

# Takes the picture of a window with the pointer away from it (no hover, no tooltip).
shot() {
  local from x
  read -r x _ < <(where "$1")
  if [ "$x" -gt 640 ]; then xdotool mousemove 10 512; else xdotool mousemove 1270 10; fi
  sleep 1
  from=$(mark)
  send shot "$1" "$shots/$2"
  line_after 100 "$from" "^shot $shots/$2\$" >/dev/null || fail "no screenshot $2"
}

call() {
  local from
  from=$(mark)
  send call "$@"
  line_after 100 "$from" "^reply $1 ok" >/dev/null || fail "$1 was not answered"
}

# Asks the page of the window $2 with the verb $1 about the CSS selector $3 and prints the JSON of
# the answer.
ask() {
  local from
  from=$(mark)
  send "$1" "$2" "$3"
  line_after 100 "$from" "^$1 $2 " | cut -d' ' -f3-
}

# The value of the form field $2 (a CSS selector) in the page of the window $1, as JSON (null when
# there is none).
field_value() { ask value "$1" "$2"; }

# The trimmed texts of the elements matching $2 in the page of the window $1, as a JSON list.
page_texts() { ask texts "$1" "$2"; }

# Clicks the element matching $2 in the page of the window $1 (brought into view first) with the
# pointer, as a person would.
click_on() {
  local spot x y dx dy
  spot=$(ask spot "$1" "$2")
  [ -n "$spot" ] && [ "$spot" != null ] || fail "nothing to click in $1: $2"
  read -r x y _ < <(where "$1")
  IFS=, read -r dx dy <<<"${spot//[\[\]]/}"
  xdotool mousemove $((x + dx)) $((y + dy)) click 1
}

# Types $3 into the focused form field $2 of the window $1 (its text selected first) and waits until
# the page's field holds it. On a busy machine the page takes the keys well after xdotool has sent
# them, so the field is read until it holds the text or stops changing for a second and a half;
# only a field that settled on something else is typed again. Fails after five tries.
type_into() {
  local label=$1 selector=$2 text=$3 value last same
  for ((try = 0; try < 5; try++)); do
    xdotool key ctrl+a
    xdotool type --delay 30 "$text"
    last= same=0
    while ((same < 15)); do
      value=$(field_value "$label" "$selector")
      [ "$value" = "\"$text\"" ] && return 0
      if [ "$value" = "$last" ]; then same=$((same + 1)); else same=0 last=$value; fi
      sleep 0.1
    done
  done
  return 1
}

# Clicks at a point of a window, given from the window's top-left corner, until the page sends the
# command named $4 (the page may still be loading at the first click).
click_until() {
  local label=$1 dx=$2 dy=$3 command=$4 from x y
  read -r x y _ < <(where "$label")
  # A busy page may take its click seconds later: each try waits a second longer than the one before
  # (up to five), so a slow page is not clicked again while it still has the last click to take.
  for ((try = 0; try < 20; try++)); do
    from=$(mark)
    xdotool mousemove $((x + dx)) $((y + dy)) click 1
    if line_after $((try < 4 ? 10 * (try + 1) : 50)) "$from" "^command $label $command " >/dev/null; then return 0; fi
  done
  fail "a click on $label at $dx,$dy never sent $command"
}

# The X window of the app's window labelled $1.
window_of() {
  local id
  for id in $(xdotool search --all --pid "$pid" --name '.*' 2>/dev/null); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q "= \"$1\"\$"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# ---- a harness started and stopped by the script (needs `harness`, and tests/e2e/common.sh) ----

# The program's folders under $work and a keyring of its own; from now on a failure shows the
# harness's output and the *.log files.
desktop_session() {
  fail() {
    echo "FAIL: $*" >&2
    cat "$work/out" "$work"/*.log >&2 || true
    show_harness_processes >&2
    exit 1
  }
  export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
  mkdir -p "$XDG_DATA_HOME"
  start_keyring
}

# What the harness and its WebKit processes are doing, for a failure's report: each one's state and
# where in the kernel it waits, and, where gdb is at hand, the stack of each one's main thread.
show_harness_processes() {
  [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null || return 0
  local p label from
  echo "--- pages: address, loading, progress; state, scripts, elements drawn ---"
  for label in main login; do
    from=$(mark)
    send load "$label"
    line_after 50 "$from" "^load $label " || true
    send run "$label" "[document.readyState, document.scripts.length, document.querySelectorAll('#root *').length]"
    line_after 50 "$from" "^run $label " || true
  done
  echo "--- processes ---"
  for p in "$pid" $(pgrep -P "$pid"); do
    ps -o pid=,stat=,etime=,wchan:24=,args= -p "$p" | cut -c1-160 || true
    if command -v gdb >/dev/null; then
      timeout 20 gdb -q -batch -p "$p" -ex bt 2>/dev/null | grep '^#' | head -n 25 || true
    fi
  done
}

# Starts the harness on a fresh output file (the one of an earlier run is kept as out.<n>).
harness_runs=0
start_harness() {
  [ -f "$work/out" ] && mv "$work/out" "$work/out.$harness_runs"
  harness_runs=$((harness_runs + 1))
  rm -f "$work/in" && mkfifo "$work/in"
  "$harness" <"$work/in" >"$work/out" 2>>"$work/harness.log" &
  pid=$!
  exec 3>"$work/in"
  line_after 1200 0 '^ready$' >/dev/null || fail "the windows never came up"
}
stop_harness() {
  send quit
  exec 3>&-
  wait "$pid" || fail "the harness ended with an error"
  pid=
}

# Starts the program signed in: a first run makes the page's local storage, the session is stored
# into it while nothing runs, and the second run shows the main window, which gets the keyboard (no
# window manager runs).
start_signed_in() {
  start_harness
  line_after 1200 0 '^command main update_reminders ' >/dev/null || fail "the main page never handed its items over"
  wait_for 600 page_stored quorvel.tasks || fail "the main page never wrote its stores"
  stop_harness
  store_session
  start_harness
  line_after 1800 0 '^window main show' >/dev/null || fail "with a stored session the main window was not shown"
  xdotool windowfocus --sync "$(window_of main)"
}

# Waits up to $1 tenths of a second for an update_reminders after line $2 of the output that holds
# exactly one task titled $3, with the members of the JSON object $4.
handed_over() {
  local tries=$1 from=$2
  for ((i = 0; i < tries; i++)); do
    if tail -n "+$((from + 1))" "$work/out" | grep '^command main update_reminders ' | node -e '
      const [title, wanted] = [process.argv[1], JSON.parse(process.argv[2])];
      const lines = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
      const holds = (line) => {
        const tasks = (JSON.parse(line.slice(line.indexOf("{"))).tasks ?? []).filter((t) => t.title === title);
        return tasks.length === 1 && Object.entries(wanted).every(([k, v]) => JSON.stringify(tasks[0][k]) === JSON.stringify(v));
      };
      process.exit(lines.some(holds) ? 0 : 1);' "$3" "$4"; then return 0; fi
    sleep 0.1
  done
  return 1
}
