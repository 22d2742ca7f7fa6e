#!/usr/bin/env bash
# Cross-builds the Windows engine with mingw-w64: the 32-bit one into
# build-win32/bin/Sarvo.exe and the 64-bit one into build-win64/bin/Sarvo.exe.
# win64-gui builds SarvoGUI.exe with its engine and QtTest programs into
# build-win64-gui/bin/, against Qt for mingw-w64 (tools/ci/qt-mingw-kit.sh),
# with the Qt and runtime DLLs copied beside them, ready to run.
#
# Usage: tools/ci/build-windows.sh [win32|win64|win64-gui]...
#   (none named: win32 and win64, and win64-gui when the Qt kit is at hand)
# BUILD_TYPE overrides the build type (Release by default).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_type="${BUILD_TYPE:-Release}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(win32 win64)
  if "$repo/tools/ci/qt-mingw-kit.sh" -q >/dev/null; then
    targets+=(win64-gui)
  else
    echo "build-windows.sh: no Qt for mingw-w64, so no SarvoGUI.exe (see tools/ci/qt-mingw-kit.sh)" >&2
  fi
fi

build_one() {
  local name="$1" arch toolchain kit="" target=Sarvo
  case "$name" in
    win32) arch=i686 ;;
    win64) arch=x86_64 ;;
    win64-gui) arch=x86_64 ;;
    *) echo "build-windows.sh: unknown target '$name' (win32, win64 or win64-gui)" >&2; return 2 ;;
  esac
  toolchain="$repo/cmake/toolchain-mingw-$arch.cmake"
  if [ "$name" = win64-gui ]; then
    kit="$("$repo/tools/ci/qt-mingw-kit.sh")" || return 1
    toolchain="$repo/cmake/toolchain-mingw-x86_64-qt.cmake"
    target=all
  fi
  if ! command -v "$arch-w64-mingw32-g++-posix" >/dev/null; then
    echo "build-windows.sh: $arch-w64-mingw32-g++-posix is missing" \
         "(apt-get install g++-mingw-w64-${arch/_/-}-posix)" >&2
    return 1
  fi

  # The engine reads disc images with libudfread, linked statically: built
  # once from Debian's source into the cache, where the engine's CMake finds it.
  "$repo/packaging/windows/build-libudfread.sh" >/dev/null || return 1

  local dir="$repo/build-$name"
  echo "== $name: configuring in $dir"
  cmake -S "$repo" -B "$dir" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" ${kit:+-DSARVO_QT_MINGW_KIT="$kit"} \
    -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
  echo "== $name: building"
  cmake --build "$dir" --target "$target" -j2 -- --quiet
  test -f "$dir/bin/Sarvo.exe"
  if [ -n "$kit" ]; then
    test -f "$dir/bin/SarvoGUI.exe"
    deploy "$kit" "$dir/bin"
  fi
  echo "== $name: $dir/bin/Sarvo.exe${kit:+ and SarvoGUI.exe}"
}

# Qt's and the runtime's DLLs beside the programs, as in the download, and
# what the QtTest programs need too; copied only when changed.
deploy() {
  local kit="$1" bin="$2" source place
  "$repo/tools/ci/windows-runtime.sh" "$kit" --tests | while IFS=$'\t' read -r source place; do
    mkdir -p "$bin/$place"
    cp -u "$source" "$bin/$place/"
  done
}

for t in "${targets[@]}"; do
  build_one "$t"
done
