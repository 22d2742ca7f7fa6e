#!/usr/bin/env bash
# Times the engine on a disc image against the standard tools that read the
# same image on the same disk:
#   share copy (-F)  the navigation files and every clip's head, from the image
#   -F -r            every clip prepared for a restore, from the image
#   7z x             p7zip extracting the navigation files and every clip whole
#   cat              cat of as many bytes as -F -r writes, cut out of the
#                    image's clip area beforehand into a file of their own
# The disc is the worked example's (clips of 1,000,000,000, 50,000,000 and
# 104,000,000 bytes, every folder), written into a UDF image by
# tools/make-udf-image.sh. Caches are warm and treated alike: before every
# timed run the file system is synced and the image (and the cat input) read
# once; every time includes a final sync. Printed: the median time of each,
# the bytes it wrote, its rate, and the engine's time per byte against 7z's
# and cat's (ratio below 1: the engine is faster per byte).
#
# Usage: bench/run-image-bench.sh [--bin DIR] [--work DIR] [--repeat N] [--smoke]
#   --bin DIR     folder with Sarvo and bdgen (default: build/bin of the repository)
#   --work DIR    folder for the image and the outputs (default: $TMPDIR or /tmp)
#   --repeat N    timed runs of each kind; the median is shown (default 5)
#   --smoke       a small disc and one run: checks that every step runs
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/bin"
work="${TMPDIR:-/tmp}"
repeat=5
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --smoke) smoke=1; repeat=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-image-bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in 7z mkudffs udfclient; do
  command -v "$tool" >/dev/null || { echo "run-image-bench.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

dir="$(mktemp -d "$work/sarvo-image-bench.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
if [ "$smoke" = 1 ]; then
  clips=(--clip 00001:30000000 --clip 00002:5000000 --clip 00003:90000000)
else
  clips=(--clip 00001:1000000000 --clip 00002:50000000 --clip 00003:104000000)
fi
"$bin/bdgen" "$dir/disc" "${clips[@]}" --playlist 00001:00001,00002 --playlist 00002:00003 --full >/dev/null
echo "== writing the image (udfclient)"
bash "$repo/tools/make-udf-image.sh" "$dir/disc" "$dir/disc.iso"
rm -rf "$dir/disc"
image="$dir/disc.iso"

now() { date +%s.%N; }
warm() {
  sync -f "$dir"
  cat "$image" "$@" >/dev/null
}
# Bytes of all files below a folder.
bytes_below() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times bytes
run_timed() {  # name, command...
  local name="$1" start end
  shift
  rm -rf "$dir/out"
  mkdir -p "$dir/out"
  warm "$cat_input"
  start=$(now)
  "$@" >/dev/null
  sync -f "$dir/out"
  end=$(now)
  times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') "
  bytes[$name]=$(bytes_below "$dir/out")
}

engine_share() { "$bin/Sarvo" -F -t "$dir/out/t" "$image" </dev/null; }
engine_prepare() { "$bin/Sarvo" -F -r -t "$dir/out/t" "$image" </dev/null; }
seven_zip() { 7z x -y -bso0 -bsp0 -o"$dir/out" "$image" >/dev/null; }
cat_bytes() { cat "$cat_input" >"$dir/out/cat"; }

# cat's input: as many bytes as -F -r writes, from the image behind its
# first 4 MiB (udfclient's file system records), where the clips lie.
"$bin/Sarvo" -F -r -t "$dir/probe" "$image" </dev/null >/dev/null
prepare_bytes=$(bytes_below "$dir/probe")
rm -rf "$dir/probe"
cat_input="$dir/cat-input"
dd if="$image" of="$cat_input" bs=2048 skip=2048 count=$(( (prepare_bytes + 2047) / 2048 )) status=none

for round in $(seq 0 "$repeat"); do
  for name in share prepare 7z cat; do
    case "$name" in
      share) run_timed share engine_share ;;
      prepare) run_timed prepare engine_prepare ;;
      7z) run_timed 7z seven_zip ;;
      cat) run_timed cat cat_bytes ;;
    esac
  done
  # Round 0 is untimed: it brings everything into the cache once.
  [ "$round" = 0 ] && for name in share prepare 7z cat; do times[$name]=""; done
done

rate() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / t / 1000000 }'; }
printf '\n%-22s %14s %10s %10s %12s %12s\n' run bytes "median s" "MB/s" "vs 7z x" "vs cat"
declare -A med
for name in share prepare 7z cat; do
  med[$name]=$(echo "${times[$name]}" | tr ' ' '\n' | grep . | median)
done
for name in share prepare 7z cat; do
  t=${med[$name]}
  b=${bytes[$name]}
  vs7z=$(awk -v t="$t" -v b="$b" -v u="${med[7z]}" -v c="${bytes[7z]}" 'BEGIN { printf "%.2f", (t / b) / (u / c) }')
  vscat=$(awk -v t="$t" -v b="$b" -v u="${med[cat]}" -v c="${bytes[cat]}" 'BEGIN { printf "%.2f", (t / b) / (u / c) }')
  case "$name" in
    share) label="Sarvo -F (image)" ;;
    prepare) label="Sarvo -F -r (image)" ;;
    7z) label="7z x (whole files)" ;;
    cat) label="cat (same bytes)" ;;
  esac
  printf '%-22s %14s %10.3f %10s %12s %12s\n' "$label" "$b" "$t" "$(rate "$b" "$t")" "$vs7z" "$vscat"
done
