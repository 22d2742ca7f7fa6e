#!/usr/bin/env bash
# Cross-builds the Windows engine with mingw-w64: the 32-bit one into
# build-win32/bin/Sarvo.exe and the 64-bit one into build-win64/bin/Sarvo.exe.
#
# Usage: tools/ci/build-windows.sh [win32|win64]...   (both when none is named)
# BUILD_TYPE overrides the build type (Release by default).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_type="${BUILD_TYPE:-Release}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(win32 win64)
fi

build_one() {
  local name="$1" arch
  case "$name" in
    win32) arch=i686 ;;
    win64) arch=x86_64 ;;
    *) echo "build-windows.sh: unknown target '$name' (win32 or win64)" >&2; return 2 ;;
  esac
  if ! command -v "$arch-w64-mingw32-g++-posix" >/dev/null; then
    echo "build-windows.sh: $arch-w64-mingw32-g++-posix is missing" \
         "(apt-get install g++-mingw-w64-${arch/_/-}-posix)" >&2
    return 1
  fi

  local dir="$repo/build-$name"
  echo "== $name: configuring in $dir"
  cmake -S "$repo" -B "$dir" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
  echo "== $name: building"
  cmake --build "$dir" --target Sarvo -j2 -- --quiet
  test -f "$dir/bin/Sarvo.exe"
  echo "== $name: $dir/bin/Sarvo.exe"
}

for t in "${targets[@]}"; do
  build_one "$t"
done
