#!/usr/bin/env bash
# Runs a Windows QtTest program under wine on the display that
# setup-wine-gui.sh left in STATE_DIR, and prints its report. Under wine the
# report comes back only through a file (-o FILE,txt); standard output to a
# pipe stays empty. Fails when the program fails, or when its report is
# missing, incomplete or counts a failure.
#
# Usage: tests/wine/run-qtest.sh STATE_DIR PROGRAM.exe [QtTest options]...
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../packaging/windows/wine-lib.sh
source "$here/../../packaging/windows/wine-lib.sh"
state="$1"
program="$2"
shift 2
if [ ! -s "$state/display" ]; then
  echo "run-qtest.sh: no virtual display in $state (the wine.gui.setup test makes it)" >&2
  exit 1
fi
DISPLAY=":$(cat "$state/display")"
export DISPLAY
if ! kill -0 "$(cat "$state/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  echo "run-qtest.sh: the virtual display $DISPLAY is gone" >&2
  exit 1
fi
report="$(mktemp "${TMPDIR:-/tmp}/qtest-XXXXXX.txt")"
trap 'rm -f "$report"' EXIT

wine "$program" -o "$(winepath -w "$report" 2>/dev/null || echo "$report"),txt" "$@"
status=$?
cat "$report"

totals="$(grep -E '^Totals: ' "$report" | tail -n 1)"
if [ -z "$totals" ]; then
  echo "run-qtest.sh: $(basename "$program") wrote no totals (exit code $status)" >&2
  exit 1
fi
failed="$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$totals")"
if [ "$status" -ne 0 ] || [ "$failed" != 0 ]; then
  echo "run-qtest.sh: $(basename "$program") failed (exit code $status, $failed failed)" >&2
  exit 1
fi
