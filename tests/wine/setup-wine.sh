#!/usr/bin/env bash
# Gets everything ready for the tests under wine:
#   - a quiet wine prefix of our own (make_prefix of packaging/windows/wine-lib.sh),
#   - the 64-bit engine (packaging/windows/build.sh win64),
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
# shellcheck source=../../packaging/windows/wine-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../packaging/windows/wine-lib.sh"
wineserver="$(wine_server)"

export WINEPREFIX="$prefix"
echo "== wine prefix $prefix"
make_prefix || exit 1

# One wine server, with wine's own background services, for all the tests.
# A server started by a test's program would start those services too, and
# they would keep that program's output pipe open long after it ended. Here
# they get no pipe of anybody's. The server stays up to ten minutes after the
# last program; the wine.teardown test ends it at once.
# Raised like the tests' programs (raised.sh): the server and the services
# take no processor time from them, and an ending program is not starved.
echo "== starting the wine server"
raised "$wineserver" -p600 </dev/null >/dev/null 2>&1 || true  # fails when one runs already
raised wine wineboot </dev/null >/dev/null 2>&1

"$repo/packaging/windows/build.sh" win64

echo "== building the Windows layer tests in $layers"
cmake -S "$repo/tests/wine/layers" -B "$layers" -G Ninja --log-level=WARNING \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$layers" -j"$(jobs)" -- --quiet
