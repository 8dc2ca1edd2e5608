#!/usr/bin/env bash
# Installs what building, running and testing Quorvel needs on Debian 12, skipping what is there.
# Safe to run again: it installs only missing packages, and runs `npm ci` only when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev libsecret-1-dev libsqlite3-dev libssl-dev
  libgmime-3.0-dev libhowardhinnant-date-dev libicu-dev libbrotli-dev libasio-dev libxml2-dev
  # tests and benches
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsimdjson-dev libical-dev xvfb xdotool dbus
  dbus-x11 gnome-keyring libsecret-tools dovecot-imapd openssl isync sox chromium webkit2gtk-driver valgrind
  # the fuzz targets: clang with libFuzzer
  clang libfuzzer-14-dev
  # the alarm sound player
  pulseaudio-utils
  # make run: asking whether the local cloud service answers already
  curl
  # the end-to-end tests: a notification server, and seeding the page's local storage
  dunst sqlite3
  # screenshots of the end-to-end runs (through GDK)
  python3-gi gir1.2-gtk-3.0
  tzdata
  # the date pickers' month and weekday names in Spanish, whatever the system's locale
  locales
  # the fonts the pages ask for: Inter, and emoji in titles
  fonts-inter fonts-noto-color-emoji
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi

# Spanish dates and times for the desktop program's date pickers (month names, Monday first): it
# takes es_ES.UTF-8 for them where the system has it. Made once, as Debian makes its locales: listed
# in /etc/locale.gen (which keeps it through upgrades of the locales package) and generated.
if ! locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
  echo "deps: generating the es_ES.UTF-8 locale"
  if grep -qE '^#[[:space:]]*es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    "${sudo_cmd[@]}" sed -i -E 's/^#[[:space:]]*(es_ES\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qx 'es_ES.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'es_ES.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  # Without it the program still runs, its pickers in the system's language: said, not fatal.
  "${sudo_cmd[@]}" locale-gen || echo "deps: es_ES.UTF-8 could not be made; the date pickers follow the system's locale" >&2
fi

# The front end's packages, pinned by its lock file.
bash scripts/ui-install.sh
