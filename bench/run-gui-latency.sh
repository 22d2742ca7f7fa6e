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
# With --versus it writes (with bdgen) a disc of 2,000 playlists of 100
# PlayItems and one of 12,000 playlists of 20, over 300 small clips, and for
# each prints the time until the window shows the lengths and sizes beside
# the time SarvoInfo takes for its report of the same disc.
#
# Usage: bench/run-gui-latency.sh [--scan | --versus] [--size BYTES] [--work DIR] [--runs N]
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
    --versus) scan=2; shift ;;
    --size) size="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) echo "run-gui-latency.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

"$repo/scripts/build.sh" Sarvo SarvoInfo bdgen sarvogui_latency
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

# A disc of $2 playlists of $3 PlayItems each over 300 clips at $1.
write_versus_disc() {
  local folder="$1" playlists="$2" items="$3" args=() p i list
  for ((i = 0; i < 300; i++)); do args+=(--clip "$(printf '%05d' "$i"):6144:60"); done
  for ((p = 0; p < playlists; p++)); do
    list=""
    for ((i = 0; i < items; i++)); do list+="${list:+,}$(printf '%05d' $(((p * 7 + i) % 300)))"; done
    args+=(--playlist "$(printf '%05d' "$p"):$list")
  done
  rm -rf "$folder"
  "$bin/bdgen" "$folder" --no-backup "${args[@]}" >/dev/null
}

if [ "$scan" = 2 ]; then
  for shape in 2000:100 12000:20; do
    playlists="${shape%%:*}"
    items="${shape##*:}"
    disc="$work/Versus-$playlists"
    write_versus_disc "$disc" "$playlists" "$items"
    echo
    echo "== $playlists playlists of $items PlayItems"
    for run in $(seq 1 "$runs"); do
      run_window "$bin/sarvogui_latency" --scan-disc "$disc" | grep 'names listed'
      start=$(date +%s%N)
      "$bin/SarvoInfo" "$disc" >/dev/null
      end=$(date +%s%N)
      echo "SarvoInfo: its report after $(((end - start) / 1000000)) ms"
    done
    rm -rf "$disc"
  done
  exit 0
fi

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
