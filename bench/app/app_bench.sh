#!/usr/bin/env bash
# The desktop program under Xvfb with a session bus and a keyring of its own, as a new user meets
# it: the proportional set size (PSS) of all its processes (the app, the web process, the network
# process) once its six windows have loaded and it sits idle at the sign-in window, and again once
# a signed-in main window has drawn 500 stored items; and the time from the start of the process
# to its tray item on the bus. Beside them, measured in the same run, the peer: six empty web views
# made the way the app makes its windows (app_bench_blank_views), which is what WebKitGTK costs
# before any page of ours. Goals, held to the figure alone: at most 230 MB idle and 255 MB drawn;
# the tray under 300 ms. Last, how soon the alarm window shows its meeting with its page loaded at
# its first show, beside it loaded at start (app_bench_alarm_show; goal: within half a second).
# Each figure is the median of RUNS starts (3). With QUORVEL_E2E_SHOTS=folder, a picture of the main
# window as it was measured is kept there. With KINDS=1 (as root), where the app's pages lie beside
# the peer's: its last idle and drawn runs against the peer's last, by process and kind of mapping.
# Usage: app_bench.sh [build-dir]   (make bench-app builds and runs it)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "${1:-$root/build}")
if [ -z "${QUORVEL_BENCH_INSIDE:-}" ]; then
  export QUORVEL_BENCH_INSIDE=1
  exec bash "$root/tests/support/xvfb_run.sh" --screen 1280x1024x24 dbus-run-session -- bash "$0" "$build"
fi
app=$build/quorvel
peer=$build/bench/app/app_bench_blank_views
footprint=$build/bench/app/app_bench_footprint
alarm_show=$build/bench/app/app_bench_alarm_show
[ -x "$app" ] && [ -x "$peer" ] && [ -x "$footprint" ] && [ -x "$alarm_show" ] || { echo "build the app and the bench first (make bench-app)" >&2; exit 2; }
runs=${RUNS:-3}

work=$(mktemp -d)
app_pid=
monitor_pid=
cleanup() {
  for pid in $app_pid $monitor_pid; do kill "$pid" 2>/dev/null || true; done
  remove_work
}
trap cleanup EXIT
here=$root/tests/e2e
source "$here/common.sh"
export NO_AT_BRIDGE=1
start_keyring

# Every process of the tree under $1, one pid a line, in the order of their ids (the program first).
tree() {
  ps -e -o pid=,ppid= | awk -v top="$1" '
    { parent[$1] = $2 }
    END { keep[top] = 1; changed = 1
          while (changed) { changed = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
          for (p in keep) print p }' | sort -n
}
# "pss-kB alone-kB name=kB …" for the tree under $1: its PSS, its resident pages each counted once
# (its PSS if nothing else mapped the same files; "-" without root), and each process's PSS.
memory() { "$footprint" $(tree "$1"); }
# The memory of the tree under $1 once it has settled: no more than 1 % apart over the last four
# seconds (samples half a second apart), or whatever it is after a minute and a half. With KINDS,
# its pages by kind then go to $work/kinds.$2, the process of the program itself named "ui".
settled_memory() {
  local samples=() now low high
  for ((i = 0; i < 180; i++)); do
    now=$(memory "$1")
    samples+=("$(cut -d' ' -f1 <<<"$now")")
    if [ ${#samples[@]} -ge 8 ]; then
      read -r low high < <(printf '%s\n' "${samples[@]: -8}" | sort -n | sed -n '1p;$p' | tr '\n' ' ')
      if [ $((high - low)) -le $((high / 100)) ]; then break; fi
    fi
    sleep 0.5
  done
  if [ -n "${KINDS:-}" ]; then
    "$footprint" --kinds $(tree "$1") | tail -n +2 | awk -F'\t' -v OFS='\t' -v ui="$(tr " " _ <"/proc/$1/comm")" \
      '{ if ($2 == ui) $2 = "ui"; print }' >"$work/kinds.$2"
  fi
  echo "$now"
}

# Name changes on the bus, with the time each one reached the monitor.
dbus-monitor --session "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'" >"$work/names.log" 2>&1 &
monitor_pid=$!
wait_for 300 grep -q member=NameLost "$work/names.log" || { echo "dbus-monitor never started" >&2; exit 1; }
# Milliseconds from $1 (seconds since 1970, with a fraction) to when the name $2 got its owner.
ms_to_name() {
  local seen
  for ((i = 0; i < 300; i++)); do
    seen=$(awk -v name="$2" '
      /member=NameOwnerChanged/ { split($2, t, "="); at = t[2]; next }
      at != "" && $1 == "string" { if ($2 == "\"" name "\"") { print at; exit } at = "" }' "$work/names.log")
    [ -n "$seen" ] && break
    sleep 0.1
  done
  [ -n "$seen" ] || { echo "never"; return; }
  awk -v a="$1" -v b="$seen" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.0f", kb / 1024 }'; }
breakdown() { # "name=kB …" as "name NN MB, …", the processes of one name added up
  tr ' ' '\n' | awk -F= 'NF == 2 { kb[$1] += $2 } END { for (n in kb) printf "%s %.0f MB, ", n, kb[n] / 1024 }' | sed 's/, $//'
}

# Starts $@ in the background as app_pid, noting when.
launch() {
  started=$(date +%s.%N)
  "$@" >>"$work/app.log" 2>&1 &
  app_pid=$!
}
visible_labels() { window_labels --visible | tr '\n' ' '; }

# One start of the peer: its tray-like name, then its settled PSS.
peer_run() {
  export XDG_DATA_HOME="$work/peer/data" XDG_CACHE_HOME="$work/peer/cache"
  launch "$peer"
  echo "$(ms_to_name "$started" "org.kde.StatusNotifierItem-$app_pid-1") $(settled_memory "$app_pid" peer)"
  stop_app
}
# One start of the app for a new user: fresh folders, the sign-in window.
idle_run() {
  rm -rf "$work/app"
  export XDG_DATA_HOME="$work/app/data" XDG_CACHE_HOME="$work/app/cache" XDG_CONFIG_HOME="$work/app/config"
  mkdir -p "$XDG_DATA_HOME"
  launch "$app"
  local tray
  tray=$(ms_to_name "$started" "org.kde.StatusNotifierItem-$app_pid-1")
  login_shown() { [ "$(visible_labels)" = "login " ]; }
  wait_for 1800 login_shown || { echo "the sign-in window never came up" >&2; exit 1; }
  wait_for 1800 page_stored quorvel.tasks || { echo "the main page never stored its lists" >&2; exit 1; }
  echo "$tray $(settled_memory "$app_pid" idle)"
  stop_app
}
# One start of the app signed in, with 500 items stored: the main window draws them.
drawn_run() {
  launch "$app"
  local tray
  tray=$(ms_to_name "$started" "org.kde.StatusNotifierItem-$app_pid-1")
  main_shown() { [ "$(visible_labels)" = "main " ]; }
  wait_for 1800 main_shown || { echo "the main window never came up: $(visible_labels)" >&2; exit 1; }
  echo "$tray $(settled_memory "$app_pid" drawn)"
  shot main-500-items  # with QUORVEL_E2E_SHOTS=folder, to see what was measured
  stop_app
}

for ((run = 0; run < runs; run++)); do peer_run; done >"$work/peer.txt"
for ((run = 0; run < runs; run++)); do idle_run; done >"$work/idle.txt"
# The stored session and items go into the last new user's storage.
store_session
page_put quorvel.tasks "$(node --input-type=module -e "import { items } from \"$root/bench/ui/benchPage.mjs\"; console.log(JSON.stringify(items(500)));")"
page_put quorvel.settings '{"notifyInWorkHoursOnly":false,"notificationSound":"none"}'
for ((run = 0; run < runs; run++)); do drawn_run; done >"$work/drawn.txt"

# Each run's line: the tray time in ms, then the settled memory.
figure() { # file column: the median of that column
  awk -v c="$2" '{ print $c }' "$1" | median
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { [ "$1" -le "$2" ] && echo met || echo missed; }
# The processes of the run whose PSS was the median one.
parts() { sort -n -k2 "$1" | sed -n "$(((runs + 1) / 2))p" | cut -d' ' -f4- | breakdown; }
# "PSS MB, alone MB" of the runs in $1, medians.
both() {
  local alone
  alone=$(figure "$1" 3)
  printf '%4s MB PSS, %4s MB alone' "$(mb "$(figure "$1" 2)")" "$([ "$alone" = - ] && echo - || mb "$alone")"
}
# The figure the goals are held to: alone when it could be read (it is never below the PSS), else PSS.
held() { local alone; alone=$(figure "$1" 3); [ "$alone" = - ] && figure "$1" 2 || echo "$alone"; }
peer_mem=$(held "$work/peer.txt")
idle_mem=$(held "$work/idle.txt")
drawn_mem=$(held "$work/drawn.txt")
peer_tray=$(figure "$work/peer.txt" 1)
idle_tray=$(figure "$work/idle.txt" 1)
drawn_tray=$(figure "$work/drawn.txt" 1)

echo "the app under Xvfb, median of $runs starts each: the memory of all its processes (PSS, and the"
echo "resident pages counted once, as PSS is with nothing else on the machine mapping WebKit's files)"
printf '  peer: six empty related views   %s                          (%s)\n' "$(both "$work/peer.txt")" \
  "$(parts "$work/peer.txt")"
printf '  idle at the sign-in window      %s   %sx the peer   goal 230 MB alone: %s   (%s)\n' "$(both "$work/idle.txt")" \
  "$(ratio "$idle_mem" "$peer_mem")" "$(verdict "$(mb "$idle_mem")" 230)" "$(parts "$work/idle.txt")"
printf '  main window with 500 items      %s   %sx the peer   goal 255 MB alone: %s   (%s)\n' "$(both "$work/drawn.txt")" \
  "$(ratio "$drawn_mem" "$peer_mem")" "$(verdict "$(mb "$drawn_mem")" 255)" "$(parts "$work/drawn.txt")"
echo "time from the start of the process to its tray item on the bus"
printf '  peer (its name once GTK is up)  %4s ms\n' "$peer_tray"
printf '  new user                         %4s ms   %sx the peer   goal 300 ms: %s\n' "$idle_tray" \
  "$(ratio "$idle_tray" "$peer_tray")" "$(verdict "$idle_tray" 299)"
printf '  signed in, 500 items             %4s ms   %sx the peer   goal 300 ms: %s\n' "$drawn_tray" \
  "$(ratio "$drawn_tray" "$peer_tray")" "$(verdict "$drawn_tray" 299)"
"$alarm_show"
# The kinds of pages that the app has most beyond the peer (or the peer beyond the app), in MB.
kinds_against_peer() {
  awk -F'\t' 'FNR == NR { peer[$2 "\t" $3] = $1; next }
               { app[$2 "\t" $3] = $1 }
               END { for (k in peer) if (!(k in app)) app[k] = 0
                     for (k in app) { d = app[k] - peer[k]; printf "%d\t%.1f\t%.1f\t%s\n", (d < 0 ? -d : d), app[k] / 1024, peer[k] / 1024, k } }' \
    "$work/kinds.peer" "$work/kinds.$1" | sort -rn |
    awk -F'\t' 'NR <= 20 { printf "  %6s MB  %6s MB  %-16s %s\n", $2, $3, $4, $5 }'  # awk, not head: sort ended by SIGPIPE fails the pipe
}
if [ -n "${KINDS:-}" ] && [ -s "$work/kinds.peer" ]; then
  for run in idle drawn; do
    [ -s "$work/kinds.$run" ] || continue
    echo "pages counted once, $run beside the peer (last runs): app, peer, process, kind"
    kinds_against_peer "$run"
  done
fi
