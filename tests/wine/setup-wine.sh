#!/usr/bin/env bash
# Gets everything ready for the tests under wine:
#   - wine itself (installed with apt-get when missing and running as root),
#   - a quiet wine prefix of our own, made once with `wineboot -i`,
#   - the 64-bit engine (tools/ci/build-windows.sh win64),
#   - the Windows layer tests, cross-built from tests/wine/layers.
#
# Usage: tests/wine/setup-wine.sh PREFIX_DIR LAYER_BUILD_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PREFIX_DIR LAYER_BUILD_DIR" >&2
  exit 2
fi
prefix="$1"
layers="$2"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if ! command -v wine >/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "== installing wine"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine wine64 >/dev/null
  else
    echo "wine is missing: apt-get install --no-install-recommends wine wine64" >&2
    exit 1
  fi
fi
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
if [ ! -f "$prefix/system.reg" ]; then
  echo "== making the wine prefix $prefix"
  mkdir -p "$prefix"
  wine wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w  # the prefix is complete once the server has written it
fi

# One wine server, with wine's own background services, for all the tests.
# A server started by a test's program would start those services too, and
# they would keep that program's output pipe open long after it ended. Here
# they get no pipe of anybody's. The server stays up to ten minutes after the
# last program; the wine.teardown test ends it at once.
# Raised like the tests' programs (raised.sh): the server and the services
# take no processor time from them, and an ending program is not starved.
echo "== starting the wine server"
raised="$repo/tests/wine/raised.sh"
"$raised" "$wineserver" -p600 </dev/null >/dev/null 2>&1 || true  # fails when one runs already
"$raised" wine wineboot </dev/null >/dev/null 2>&1

"$repo/tools/ci/build-windows.sh" win64

echo "== building the Windows layer tests in $layers"
cmake -S "$repo/tests/wine/layers" -B "$layers" -G Ninja --log-level=WARNING \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$layers" -j2 -- --quiet
