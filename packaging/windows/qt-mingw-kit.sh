#!/usr/bin/env bash
# Finds Qt for Windows x86_64 (mingw-w64), which SarvoGUI.exe is built with,
# and prints its folder (the one holding lib/cmake/Qt6).
#
# Where it looks, in this order:
#   1. SARVO_QT_MINGW_KIT, when set: that folder, or nothing.
#   2. The unpacked kit in the cache, ${XDG_CACHE_HOME:-~/.cache}/sarvo/.
#   3. The packed kit qt6.4.2-mingw64-x86_64.tar.xz in the cache (where
#      packaging/windows/build-qt-mingw.sh leaves one) or in the folder `shared/toolkits`
#      beside this repository; it is unpacked into the cache once and reused.
# Without any of them it says how to build the kit and ends with 1.
#
# Usage: packaging/windows/qt-mingw-kit.sh [-q]   (-q: no explanation when it is missing)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
name=qt6.4.2-mingw64-x86_64
cache="${XDG_CACHE_HOME:-$HOME/.cache}/sarvo"
quiet=0
[ "${1:-}" = "-q" ] && quiet=1

say() { [ "$quiet" = 1 ] || echo "qt-mingw-kit.sh: $*" >&2; }

# A kit is usable when its CMake package and the Widgets library are there.
usable() {
  [ -f "$1/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -f "$1/bin/Qt6Widgets.dll" ] \
    && [ -f "$1/plugins/platforms/qwindows.dll" ]
}

if [ -n "${SARVO_QT_MINGW_KIT:-}" ]; then
  if usable "$SARVO_QT_MINGW_KIT"; then
    (cd "$SARVO_QT_MINGW_KIT" && pwd)
    exit 0
  fi
  say "SARVO_QT_MINGW_KIT=$SARVO_QT_MINGW_KIT holds no Qt for mingw-w64 (lib/cmake/Qt6, bin/Qt6Widgets.dll)"
  exit 1
fi

kit="$cache/$name"
tarball=""
for candidate in "$cache/$name.tar.xz" "$repo/../shared/toolkits/$name.tar.xz"; do
  if [ -f "$candidate" ]; then
    tarball="$candidate"
    break
  fi
done

# The unpacked kit carries a mark that the unpacking ended; a half-unpacked
# one (an unpack that was killed), or one older than its packed kit, is
# unpacked again.
fresh() {
  [ -f "$kit/.unpacked" ] && usable "$kit" && { [ -z "$tarball" ] || [ ! "$tarball" -nt "$kit/.unpacked" ]; }
}
if fresh; then
  echo "$kit"
  exit 0
fi
if [ -z "$tarball" ]; then
  say "no Qt for Windows (mingw-w64) found: neither $kit nor the packed kit $name.tar.xz"
  say "  in ../shared/toolkits/ beside the repository or in $cache/."
  say "Build it with the project's own script (as root or with sudo; about an hour on"
  say "2 cores, 6 GB of disk): bash packaging/windows/build-qt-mingw.sh"
  say "or set SARVO_QT_MINGW_KIT to the folder of an unpacked kit."
  exit 1
fi

# Unpacked beside its final place and moved there in one step, under a lock:
# two builds that start at once unpack it once.
mkdir -p "$cache"
exec 9>"$cache/.$name.lock"
flock 9
if ! fresh; then
  say "unpacking $tarball into $cache"
  staging="$(mktemp -d "$cache/.$name.XXXXXX")"
  trap 'rm -rf "$staging"' EXIT
  tar -xJf "$tarball" -C "$staging"
  if ! usable "$staging/$name"; then
    say "$tarball does not hold a usable $name folder"
    exit 1
  fi
  touch "$staging/$name/.unpacked"
  rm -rf "$kit"
  mv "$staging/$name" "$kit"
fi
echo "$kit"
