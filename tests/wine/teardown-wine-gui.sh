#!/usr/bin/env bash
# Ends what setup-wine-gui.sh started: the wine server and the virtual display.
#   tests/wine/teardown-wine-gui.sh PREFIX_DIR STATE_DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../packaging/windows/wine-lib.sh
source "$here/../../packaging/windows/wine-lib.sh"
export WINEPREFIX="$1"
"$(wine_server)" -k 2>/dev/null
stop_xvfb "$2"
exit 0
