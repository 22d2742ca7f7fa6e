#!/usr/bin/env bash
# How late SarvoGUI's event loop runs during a real restore: builds the
# benchmark, writes a disc with one large clip, prepares it with "Sarvo -F -r",
# and lets the window restore it while a timer on the GUI thread measures its
# lateness (see gui_latency.cpp). Figures for an idle window come first.
#
# With --scan it measures the disc scan instead: a disc of 2,000 playlists and
# 3,000 clips (sparse) is set as the source, and the time until the lists show
# the names and then the lengths and sizes is printed with the lateness.
#
# Usage: bench/run-gui-latency.sh [--scan] [--size BYTES] [--work DIR] [--runs N]
#   --size   the clip's size (default 3,000,000,000)
#   --work   where the disc is written (default: a temporary folder in /var/tmp)
#   --runs   restores in a row (default 3)
# It runs under a virtual X display (xvfb-run) when one is installed, else on
# Qt's offscreen platform.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size=3000000000
work=""
runs=3
scan=0
while [ $# -gt 0 ]; do
  case "$1" in
    --scan) scan=1; shift ;;
    --size) size="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "run-gui-latency.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

"$repo/scripts/build.sh" Sarvo bdgen sarvogui_latency
bin="$repo/build/bin"
if [ -z "$work" ]; then
  work="$(mktemp -d /var/tmp/sarvo-gui-latency.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi

run_window() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}

if [ "$scan" = 1 ]; then
  for run in $(seq 1 "$runs"); do
    rm -rf "$work/ScanDisc"
    echo
    echo "== Run $run: scan of 2,000 playlists and 3,000 clips"
    run_window "$bin/sarvogui_latency" --scan 2000 3000 --work "$work"
  done
  exit 0
fi

echo "== Writing a disc with a clip of $size bytes"
rm -rf "$work/Disc"
"$bin/bdgen" "$work/Disc" --clip "00001:$size" --playlist 00000:00001 >/dev/null


for run in $(seq 1 "$runs"); do
  rm -rf "$work/Prepared"
  "$bin/Sarvo" -F -r -t "$work/Prepared" "$work/Disc" </dev/null >/dev/null
  sync
  echo
  echo "== Run $run: restore of $size bytes started from the window"
  run_window "$bin/sarvogui_latency" "$work/Prepared"
done
