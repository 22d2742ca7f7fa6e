#!/usr/bin/env bash
# Cross-builds the Windows engine with mingw-w64: the 32-bit one into
# build-win32/bin/Sarvo.exe and the 64-bit one into build-win64/bin/Sarvo.exe.
# win64-gui builds SarvoGUI.exe with its engine and QtTest programs into
# build-win64-gui/bin/, against Qt for mingw-w64 (packaging/windows/qt-mingw-kit.sh),
# with the Qt and runtime DLLs copied beside them, ready to run.
#
# Usage: packaging/windows/build.sh [win32|win64|win64-gui]...
#   (none named: win32 and win64, and win64-gui when the Qt kit is at hand)
# BUILD_TYPE overrides the presets' build type (Release).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(win32 win64)
  if "$repo/packaging/windows/qt-mingw-kit.sh" -q >/dev/null; then
    targets+=(win64-gui)
  else
    echo "build.sh: no Qt for mingw-w64, so no SarvoGUI.exe (see packaging/windows/qt-mingw-kit.sh)" >&2
  fi
fi

build_one() {
  local name="$1" arch kit="" targets=(Sarvo SarvoInfo)
  case "$name" in
    win32) arch=i686 ;;
    win64) arch=x86_64 ;;
    win64-gui) arch=x86_64 ;;
    *) echo "build.sh: unknown target '$name' (win32, win64 or win64-gui)" >&2; return 2 ;;
  esac
  if [ "$name" = win64-gui ]; then
    kit="$("$repo/packaging/windows/qt-mingw-kit.sh")" || return 1
    targets=(all)
  fi
  if ! command -v "$arch-w64-mingw32-g++-posix" >/dev/null; then
    echo "build.sh: $arch-w64-mingw32-g++-posix is missing" \
         "(apt-get install g++-mingw-w64-${arch/_/-}-posix)" >&2
    return 1
  fi

  # The engine reads disc images with libudfread, linked statically: built
  # once from Debian's source into the cache, where the engine's CMake finds it.
  "$repo/packaging/windows/build-libudfread.sh" >/dev/null || return 1

  local dir="$repo/build-$name"
  echo "== $name: configuring in $dir (preset $name)"
  (cd "$repo" && cmake --preset "$name" --log-level=WARNING \
    ${kit:+-DSARVO_QT_MINGW_KIT="$kit"} ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE="$BUILD_TYPE"} >/dev/null)
  echo "== $name: building"
  cmake --build "$dir" --target "${targets[@]}" -j"$(jobs)" -- --quiet
  test -f "$dir/bin/Sarvo.exe"
  test -f "$dir/bin/SarvoInfo.exe"
  if [ -n "$kit" ]; then
    test -f "$dir/bin/SarvoGUI.exe"
    deploy "$kit" "$dir/bin"
  fi
  echo "== $name: $dir/bin/Sarvo.exe, SarvoInfo.exe${kit:+ and SarvoGUI.exe}"
}

# Qt's and the runtime's DLLs beside the programs, as in the download, and
# what the QtTest programs need too; copied only when changed.
deploy() {
  local kit="$1" bin="$2" source place
  "$repo/packaging/windows/runtime-files.sh" "$kit" --tests | while IFS=$'\t' read -r source place; do
    mkdir -p "$bin/$place"
    cp -u "$source" "$bin/$place/"
  done
}

for t in "${targets[@]}"; do
  build_one "$t"
done
