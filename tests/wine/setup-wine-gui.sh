#!/usr/bin/env bash
# Gets everything ready for SarvoGUI's tests under wine:
#   - SarvoGUI.exe, the engine and the QtTest programs with their DLLs
#     (packaging/windows/build.sh win64-gui, which needs Qt for mingw-w64),
#   - a wine prefix of their own, with Arial drawn as Liberation Sans,
#   - a virtual X display (Xvfb), kept in STATE_DIR for the tests,
#   - a wine server on that display, up to ten minutes after the last program.
# teardown-wine-gui.sh ends the server and the display.
#
# Usage: tests/wine/setup-wine-gui.sh PREFIX_DIR STATE_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PREFIX_DIR STATE_DIR" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../packaging/windows/wine-lib.sh
source "$here/../../packaging/windows/wine-lib.sh"
export WINEPREFIX="$1"
state="$2"

"$repo/packaging/windows/build.sh" win64-gui

# A display left from an earlier run that was not torn down goes first.
stop_xvfb "$state"
"$(wine_server)" -k 2>/dev/null || true

echo "== wine prefix $WINEPREFIX"
make_prefix
echo "== virtual display"
start_xvfb "$state"
echo "   DISPLAY=$DISPLAY (Xvfb $XVFB_PID)"
# The server and wine's background services start here, on this display, and
# hold none of the tests' output pipes.
"$here/raised.sh" "$(wine_server)" -p600 </dev/null >/dev/null 2>&1 || true
if ! "$here/raised.sh" wine wineboot </dev/null >/dev/null 2>&1; then
  echo "wine did not start on $DISPLAY" >&2
  stop_xvfb "$state"
  exit 1
fi
