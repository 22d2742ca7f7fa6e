#!/usr/bin/env bash
# Times a library scan, SarvoInfo --library, next to the shell loop it
# replaces (SarvoInfo DISC for each disc), on a generated library of small
# discs (bdgen: two clips, two playlists, a title; three folders deep):
#   warm  the library in the page cache: the median of --repeat runs of each
#   cold  the library on the slow device of slow-device.sh with its "net"
#         profile (a USB disk or network share: 110 MB/s, 60 reads/s), mounted
#         afresh with the page cache dropped before each run; needs root
#         (without it the cold case is left out, and said so)
# and the scan's peak memory (maximum resident set, /usr/bin/time or, without
# it, the kernel's accounting of the run's children). Both forms must give
# the same reports (compared parsed, by jq, when jq is there).
#
# Goals: warm at most half the loop's time, cold no slower than the loop,
# peak memory under 100 MB. The figures are printed; the exit code is 0 when
# the runs worked, whatever the figures.
#
# Usage: bench/run-library.sh [--bin DIR] [--discs N] [--repeat N] [--cold-repeat N]
#                             [--work DIR] [--no-cold]
#   --bin DIR        folder with SarvoInfo and bdgen (default: build/bin of the repository)
#   --discs N        discs in the library (default 300)
#   --repeat N       warm runs of each form; the median is shown (default 5)
#   --cold-repeat N  cold runs of each form (default 3)
#   --work DIR       folder for the library and the device image (default: $TMPDIR or /tmp)
#   --no-cold        leave out the cold case
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/bin"
discs=300
repeat=5
cold_repeat=3
work="${TMPDIR:-/tmp}"
cold=1

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --discs) discs="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --cold-repeat) cold_repeat="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --no-cold) cold=0; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-library.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

die() { echo "run-library.sh: $*" >&2; exit 1; }

for n in "$discs" "$repeat" "$cold_repeat"; do [[ "$n" =~ ^[1-9][0-9]*$ ]] || die "counts are numbers from 1"; done
info="$bin/SarvoInfo"
bdgen="$bin/bdgen"
for program in "$info" "$bdgen"; do [ -x "$program" ] || die "$program is missing (build it first)"; done
info="$(cd "$(dirname "$info")" && pwd)/$(basename "$info")"
# shellcheck source=bench/slow-device.sh
. "$repo/bench/slow-device.sh"

top="$(mktemp -d "$work/sarvo-library.XXXXXX")"
cleanup() {
  slow_device_cleanup
  rm -rf "$top"
}
trap cleanup EXIT

# make_library FOLDER: the generated discs, three folders deep.
make_library() {
  local i disc
  for ((i = 0; i < discs; i++)); do
    disc="$1/Shelf $((i % 10))/$((2000 + i % 7))/Disc $i"
    mkdir -p "$(dirname "$disc")"
    "$bdgen" "$disc" --clip "00001:$((61440 + 6144 * (i % 5))):$((3600 + i))" --clip 00002:6144:20 \
      --playlist 00001:00001 --playlist 00002:00002 --streams 00001:eng,deu/eng,fra \
      --chapters "00001:$((1 + i % 20))" --title "eng:Film $i" > /dev/null
  done
}

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

# The two forms; each writes its reports to the file given first.
run_loop() {
  local out="$1" disc
  : > "$out"
  while IFS= read -r disc; do "$info" --language en "$disc" >> "$out"; done < "$top/discs.txt"
}
run_scan() { "$info" --language en --library "$2" > "$1"; }

# Both forms gave the same reports.
check_same() {  # check_same LOOP_OUT SCAN_OUT
  [ "$(wc -l < "$2")" -eq "$discs" ] || die "the scan gave $(wc -l < "$2") lines for $discs discs"
  if command -v jq > /dev/null; then
    cmp -s <(jq -cS . "$1") <(jq -cS . "$2") || die "the scan's reports differ from the loop's"
  fi
}

# --- warm ---------------------------------------------------------------------
library="$top/Library"
make_library "$library"
"$info" --library "$library" | sed -n 's/^{"report": "sarvo-disc", "version": [0-9]*, "source": "\(.*\)", "title".*/\1/p' \
  > "$top/discs.txt"
[ "$(wc -l < "$top/discs.txt")" -eq "$discs" ] || die "the library holds $(wc -l < "$top/discs.txt") readable discs, not $discs"

run_loop "$top/loop.jsonl"
run_scan "$top/scan.jsonl" "$library"
check_same "$top/loop.jsonl" "$top/scan.jsonl"
loop_times=()
scan_times=()
for ((r = 0; r < repeat; r++)); do
  t0="$EPOCHREALTIME"; run_loop "$top/loop.jsonl"; loop_times+=("$(seconds_since "$t0")")
  t0="$EPOCHREALTIME"; run_scan "$top/scan.jsonl" "$library"; scan_times+=("$(seconds_since "$t0")")
done
warm_loop="$(printf '%s\n' "${loop_times[@]}" | median)"
warm_scan="$(printf '%s\n' "${scan_times[@]}" | median)"

# --- peak memory ----------------------------------------------------------------
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f '%M' -o "$top/rss.txt" "$info" --library "$library" > /dev/null
  peak_kb="$(tail -n 1 "$top/rss.txt")"
else
  peak_kb="$(bash -c '"$1" --library "$2" > /dev/null; ps -o maxrss= $$ 2>/dev/null || echo 0' _ "$info" "$library")"
fi
peak_mb="$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"

echo "Library scan of $discs generated discs ($(du -sh "$library" | cut -f1) on disk), SarvoInfo $info"
printf '  warm (median of %d)    loop of SarvoInfo DISC %7.3f s   --library %7.3f s   ratio %s (goal <= 0.50)\n' \
  "$repeat" "$warm_loop" "$warm_scan" "$(ratio "$warm_scan" "$warm_loop")"
printf '  peak memory of --library: %s MB maximum resident set (goal < 100 MB)\n' "$peak_mb"

# --- cold on the slow share ---------------------------------------------------------
if [ "$cold" = 0 ]; then exit 0; fi
if [ "$(id -u)" != 0 ]; then
  echo "  cold: needs root (loop device, mount, blkio/io cgroup, dropping caches); not measured"
  exit 0
fi
slow_device_setup "$work" 1G || die "no slow device"
slow_device_profile net
rm -rf "$library"
library="$SLOW_MNT/Library"
make_library "$library"
sed "s|^$top/Library|$library|" "$top/discs.txt" > "$top/discs.new" && mv "$top/discs.new" "$top/discs.txt"

# One cold run of a form inside the limited group: sets WALL, IOS and READ.
timed_cold() {
  local before after t0 status=0
  slow_device_remount
  "$info" --help > /dev/null
  before="$(slow_device_reads)"
  t0="$EPOCHREALTIME"
  ( echo "$BASHPID" > "$SLOW_GROUP/cgroup.procs"; "$@" ) || status=$?
  WALL="$(seconds_since "$t0")"
  [ "$status" = 0 ] || die "'$*' failed with exit code $status"
  after="$(slow_device_reads)"
  IOS=$(( ${after% *} - ${before% *} ))
  READ=$(( ${after#* } - ${before#* } ))
}

slow_device_limit "$SLOW_BPS" "$SLOW_IOPS"
loop_times=()
scan_times=()
for ((r = 0; r < cold_repeat; r++)); do
  timed_cold run_loop "$top/loop.jsonl"; loop_times+=("$WALL"); loop_ios="$IOS"; loop_read="$READ"
  timed_cold run_scan "$top/scan.jsonl" "$library"; scan_times+=("$WALL"); scan_ios="$IOS"; scan_read="$READ"
done
slow_device_unlimit
check_same "$top/loop.jsonl" "$top/scan.jsonl"
cold_loop="$(printf '%s\n' "${loop_times[@]}" | median)"
cold_scan="$(printf '%s\n' "${scan_times[@]}" | median)"
printf '  cold, %s (median of %d)\n' "$SLOW_LABEL" "$cold_repeat"
printf '    loop of SarvoInfo DISC %7.3f s (%d reads, %d bytes)   --library %7.3f s (%d reads, %d bytes)   ratio %s (goal <= 1.00)\n' \
  "$cold_loop" "$loop_ios" "$loop_read" "$cold_scan" "$scan_ios" "$scan_read" "$(ratio "$cold_scan" "$cold_loop")"
