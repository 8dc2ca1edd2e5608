#!/usr/bin/env bash
# `cmake --install` of the build in $1 into a folder of its own: the program; the desktop entry that
# starts it, names its icon and its windows' class; the icon in the hicolor theme at each size of
# icons/icon.ico; the sounds where the installed program looks for them.
# Usage: install_test.sh path/to/build
set -euo pipefail
build=$(readlink -f "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/quorvel" ] || fail "no program in $prefix/bin"

entry=$prefix/share/applications/com.halvik.quorvel.desktop
[ -f "$entry" ] || fail "no desktop entry"
[ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || fail "the entry does not start with its group"
key() { sed -n "s/^$1=//p" "$entry"; }
for pair in Type=Application Name=Quorvel Exec=quorvel Icon=com.halvik.quorvel StartupWMClass=com.halvik.quorvel \
  Terminal=false; do
  [ "$(key "${pair%%=*}")" = "${pair#*=}" ] || fail "${pair%%=*} is '$(key "${pair%%=*}")', not '${pair#*=}'"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "the entry is not valid"; fi

# Each size of the icon file, as a PNG image of that size under its theme folder.
ico=$source_dir/icons/icon.ico
count=$(od -An -tu2 --endian=little -j4 -N2 "$ico" | tr -d ' ')
sizes=
for ((i = 0; i < count; i++)); do
  width=$(od -An -tu1 -j$((6 + 16 * i)) -N1 "$ico" | tr -d ' ')
  sizes="$sizes${sizes:+ }$([ "$width" = 0 ] && echo 256 || echo "$width")"
done
[ -n "$sizes" ] || fail "no sizes in icons/icon.ico"
for size in $sizes; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/com.halvik.quorvel.png
  [ -f "$png" ] || fail "no ${size}-pixel icon"
  # The signature, then the IHDR chunk's width and height (big-endian) at bytes 16 to 23.
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the ${size}-pixel icon is no PNG"
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$width $height" = "$size $size" ] || fail "the ${size}-pixel icon is ${width}x${height}"
done

for sound in "$source_dir"/share/sounds/*.wav; do
  cmp -s "$sound" "$prefix/share/com.halvik.quorvel/sounds/$(basename "$sound")" || fail "$(basename "$sound") is not installed"
done
echo "ok: program, desktop entry, icons at $sizes pixels and sounds installed"
