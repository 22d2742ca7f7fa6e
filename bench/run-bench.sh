#!/usr/bin/env bash
# Times the engine's share copy, restore preparation (-r) and restore (-R) of
# the worked-example disc (clips of 1,000,000,000, 50,000,000 and 104,000,000
# bytes), each next to standard tools doing the same byte work:
#   share copy, -r   cp -r of a folder holding the same files as the engine's output
#   -R               the head moved into its chunk folder, then cat of head,
#                    middle chunk x count and end chunk into each restored clip
# Caches are treated the same for both, and warm: one untimed round runs
# first, and before every timed run the file systems are synced and the run's
# inputs and programs (with their libraries) are read once; every timed run
# ends with a sync of its file system, which the time includes. With --drop
# the page cache is dropped (as root) before the inputs are read, which leaves
# the file systems' own records colder. Printed per kind of run: the median
# time of the engine and of its baseline and their ratio, the processor time
# (user + system) of the engine's threads together and of its baseline, the
# processor time of the engine's run loop thread alone, the bytes written,
# and the extra disk space that they took. The engine runs with a
# pseudo-terminal as its standard input, as in a terminal, so that its run
# loop watches for keys; the times come from bench/cputime.cpp, which this
# script builds with c++ (g++ from build-essential).
#
# Run as root, it repeats everything on loop-mounted ext4, XFS and btrfs
# images (mkfs.ext4, mkfs.xfs and mkfs.btrfs from e2fsprogs, xfsprogs and
# btrfs-progs), where nothing else writes while it measures. The loop devices
# use direct I/O where the host allows it, so that a sync reaches the disk as
# it would on a real one rather than stopping in the image file's page cache.
#
# Usage: bench/run-bench.sh [--bin DIR] [--work DIR] [--repeat N] [--paths LIST]
#                           [--engine LABEL=FILE]... [--no-images] [--images-only] [--drop]
#                           [--keep] [--smoke]
#   --bin DIR     folder with Sarvo and bdgen (default: build/bin of the repository)
#   --engine LABEL=FILE
#                 time this engine (given more than once: each of them, one after
#                 the other within every round, so that they meet the same
#                 conditions; rows are named LABEL:path, and the targets are
#                 checked for the first); default: Sarvo of --bin
#   --work DIR    folder on the first file system to measure (default: $TMPDIR or /tmp)
#   --repeat N    timed runs of each kind; the median is shown (default 5)
#   --paths LIST  engine copy paths to time, comma-separated, each set through
#                 SARVO_COPY_PATH: auto, clone, kernel, plain (default: auto)
#   --no-images   no file system images, even as root
#   --images-only only the file system images (as root), not the work folder's
#   --drop        drop the page cache before timed runs (as root)
#   --keep        leave the work folders in place
#   --smoke       a small disc, one run, the work folder only: checks that every
#                 step runs and gives the standard tools' bytes (for CI)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/bin"
work="${TMPDIR:-/tmp}"
repeat=5
paths="auto"
images=1
drop=0
first=0  # round 0 is the untimed one
rep=0
keep=0
smoke=0
work_fs=1
engine_specs=()

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --paths) paths="$2"; shift 2 ;;
    --engine) engine_specs+=("$2"); shift 2 ;;
    --no-images) images=0; shift ;;
    --images-only) work_fs=0; shift ;;
    --drop) drop=1; shift ;;
    --keep) keep=1; shift ;;
    --smoke) smoke=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

engine="$bin/Sarvo"
bdgen="$bin/bdgen"
# The engines to time, by label; with one, rows are named by the path alone.
declare -A engine_files
engine_labels=()
for spec in "${engine_specs[@]}"; do
  [[ "$spec" == ?*=?* ]] || { echo "run-bench.sh: --engine takes LABEL=FILE" >&2; exit 2; }
  engine_labels+=("${spec%%=*}")
  engine_files["${spec%%=*}"]="${spec#*=}"
done
if [ ${#engine_labels[@]} -eq 0 ]; then
  engine_labels=(Sarvo)
  engine_files[Sarvo]="$engine"
fi
engine="${engine_files[${engine_labels[0]}]}"
for program in "${engine_files[@]}" "$bdgen"; do
  [ -x "$program" ] || { echo "run-bench.sh: $program is missing (build it first)" >&2; exit 1; }
done
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || { echo "run-bench.sh: --repeat takes a number" >&2; exit 2; }
IFS=',' read -r -a path_list <<< "$paths"
for p in "${path_list[@]}"; do
  case "$p" in auto|clone|kernel|plain) ;; *) echo "run-bench.sh: unknown path '$p'" >&2; exit 2 ;; esac
done
# What one round times: every engine on every path, as "label:path" (or
# "path" with one engine). The targets are checked for the first engine's auto.
variants=()
for label in "${engine_labels[@]}"; do
  for p in "${path_list[@]}"; do
    if [ ${#engine_labels[@]} -eq 1 ]; then variants+=("$p"); else variants+=("$label:$p"); fi
  done
done
target_variant="auto"
[ ${#engine_labels[@]} -eq 1 ] || target_variant="${engine_labels[0]}:auto"

clips=(--clip 00001:1000000000 --clip 00002:50000000 --clip 00003:104000000)
if [ "$smoke" = 1 ]; then
  clips=(--clip 00001:84000000 --clip 00002:1000000)
  repeat=1
  first=1
  images=0
  drop=0
fi

top="$(mktemp -d "$work/sarvo-bench.XXXXXX")"
mounts=()
loops=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  for m in "${loops[@]}"; do losetup -d "$m" 2>/dev/null || true; done
  if [ "$keep" = 1 ]; then echo "work folders kept in $top"; else rm -rf "$top"; fi
}
trap cleanup EXIT

log="$top/engine.log"

# The processor times of a run, by thread.
cputime="$top/cputime"
command -v c++ > /dev/null || { echo "run-bench.sh: c++ is missing (apt-get install g++)" >&2; exit 1; }
c++ -O2 -std=c++20 -o "$cputime" "$repo/bench/cputime.cpp" || { echo "run-bench.sh: cannot build $cputime" >&2; exit 1; }

die() { echo "run-bench.sh: $*" >&2; exit 1; }

# Bytes in use on the file system that holds $1.
used_bytes() { stat -f -c '%b %f %S' "$1" | awk '{ printf "%.0f", ($1 - $2) * $3 }'; }

fs_type() { df -T "$1" | awk 'NR == 2 { print $2 }'; }

package_of() { case "$1" in ext4) echo e2fsprogs ;; xfs) echo xfsprogs ;; btrfs) echo btrfs-progs ;; esac; }

# The programs that timed runs start, with the shared libraries they load.
programs=()
list_programs() {
  local program
  for program in "$cputime" "${engine_files[@]}" "$(command -v cp)" "$(command -v cat)" "$(command -v mv)" "$(command -v sync)"; do
    programs+=("$program")
    while read -r library; do programs+=("$library"); done < <(ldd "$program" 2> /dev/null | grep -o '/[^ ]*')
  done
}

# The same start for every timed run: nothing dirty, nothing cached (where
# allowed), then the run's inputs read once, and every program that a timed
# run starts (the engine and the standard tools, with their libraries) read
# once and run once, so that none of them is loaded from the disk while the
# clock runs.
prime() {
  sync
  if [ "$drop" = 1 ] && [ -w /proc/sys/vm/drop_caches ]; then echo 3 > /proc/sys/vm/drop_caches; fi
  find "$@" -type f -exec cat {} + > /dev/null
  cat "${programs[@]}" > /dev/null
  local program
  for program in "${engine_files[@]}"; do "$program" < /dev/null > /dev/null; done
  cp --version > /dev/null
  mv --version > /dev/null
  sync --version > /dev/null
}

# timed DIR COMMAND...: runs the command, then syncs DIR's file system.
# Sets WALL (seconds, the sync included), CPU (user+system seconds of the
# command), LOOP (seconds of its main thread, "-" when not measured) and
# EXTRA (bytes the file system gained). A command that is a program runs
# under cputime; with TTY=1 its standard input is a pseudo-terminal.
timed() {
  local dir="$1"; shift
  local before after t0 t1 status=0
  before="$(used_bytes "$dir")"
  if [ "$(type -t "$1")" = file ]; then
    t0="$EPOCHREALTIME"
    "$cputime" ${TTY:+--tty} "$top/cpu" "$@" >> "$log" 2>&1 < /dev/null || status=$?
  else
    t0="$EPOCHREALTIME"
    local TIMEFORMAT='%3U %3S -'
    { time "$@" >> "$log" 2>&1 < /dev/null || status=$?; } 2> "$top/cpu"
  fi
  sync -f "$dir"
  t1="$EPOCHREALTIME"
  [ "$status" = 0 ] || die "'$*' failed with exit code $status (see $log)"
  after="$(used_bytes "$dir")"
  WALL="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')"
  CPU="$(awk '{ printf "%.3f+%.3f", $1, $2 }' "$top/cpu")"
  LOOP="$(awk '{ if ($3 == "-") print "-"; else printf "%.4f", $3 }' "$top/cpu")"
  EXTRA=$((after - before))
}

# engine_run DIR VARIANT ARGS...: the variant's engine on its path, timed.
engine_run() {
  local dir="$1" label="${engine_labels[0]}" path="$2"
  if [[ "$2" == *:* ]]; then label="${2%%:*}"; path="${2#*:}"; fi
  SARVO_COPY_PATH="$path" TTY=1 timed "$dir" "${engine_files[$label]}" "${@:3}"
}

# The restore with standard tools: cat_restore, in restore-by-hand.sh.
source "$(dirname "${BASH_SOURCE[0]}")/restore-by-hand.sh"

restored_clips() { tail -n +2 "$1/BDMV/STREAM/restore.disc" | tr -d '\r' | awk '{ print $1 }'; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A samples  # "row|path|field" -> newline-separated values

# Samples of the untimed first round are dropped.
add_sample() { [ "$rep" = 0 ] || samples["$1"]+="$2"$'\n'; }

record() {  # record ROW PATH LOGICAL_BYTES
  add_sample "$1|$2|wall" "$WALL"
  add_sample "$1|$2|user" "${CPU%+*}"
  add_sample "$1|$2|sys" "${CPU#*+}"
  [ "$LOOP" = - ] || add_sample "$1|$2|loop" "$LOOP"
  add_sample "$1|$2|extra" "$EXTRA"
  add_sample "$1|$2|logical" "$3"
}

med() { printf '%s' "${samples[$1]}" | sed '/^$/d' | median; }

bench_fs() {  # bench_fs LABEL FOLDER
  local label="$1" root="$2/sarvo-bench"
  samples=()
  rm -rf "$root"
  mkdir -p "$root"
  "$bdgen" "$root/Disc" "${clips[@]}" --playlist "00000:$(clip_numbers)" > /dev/null
  # The same structure with 1,000-byte clips: what a run costs before any
  # stream bytes move (process start, structure check and copy, run loop).
  "$bdgen" "$root/Tiny" "${clips[@]/%:*/:1000}" --playlist "00000:$(clip_numbers)" > /dev/null
  local rep path share_bytes prep_bytes restore_bytes
  for ((rep = first; rep <= repeat; rep++)); do
    rm -rf "$root/TinyPrep"
    prime "$root/Tiny"
    engine_run "$root" "$target_variant" -F -r -t "$root/TinyPrep" "$root/Tiny"
    add_sample "fixed|wall" "$WALL"
    for path in "${variants[@]}"; do
      rm -rf "$root/Share" "$root/Prep" "$root/P"
      prime "$root/Disc"
      engine_run "$root" "$path" -F -t "$root/Share" "$root/Disc"
      share_bytes="$(du -sb --apparent-size "$root/Share" | cut -f1)"
      record share "$path" "$share_bytes"

      prime "$root/Disc"
      engine_run "$root" "$path" -F -r -t "$root/Prep" "$root/Disc"
      prep_bytes="$(du -sb --apparent-size "$root/Prep" | cut -f1)"
      record prepare "$path" "$prep_bytes"

      # References for the baselines: files holding the same bytes as the
      # engine's output, stored apart from it.
      if [ ! -d "$root/ShareRef" ]; then
        cp -r --reflink=never "$root/Share" "$root/ShareRef"
        cp -r --reflink=never "$root/Prep" "$root/PrepRef"
      fi
      diff -r "$root/Share" "$root/ShareRef" > /dev/null || die "share copy with path $path differs from the first one"
      diff -r "$root/Prep" "$root/PrepRef" > /dev/null || die "-r with path $path differs from the first one"

      cp -r --reflink=never "$root/PrepRef" "$root/P"
      prime "$root/P"
      restore_bytes="$(head -n 1 "$root/P/BDMV/STREAM/restore.disc" | tr -d '\r')"
      engine_run "$root" "$path" -R "$root/P"
      record restore "$path" "$restore_bytes"
      if [ "$rep" = 1 ]; then
        mkdir -p "$root/Restored-$path"
        for clip in $(restored_clips "$root/P"); do
          mv "$root/P/BDMV/STREAM/$clip.m2ts" "$root/Restored-$path/"
        done
      fi
    done

    rm -rf "$root/ShareCp" "$root/PrepCp" "$root/Q"
    prime "$root/ShareRef"
    timed "$root" cp -r "$root/ShareRef" "$root/ShareCp"
    record share base "$share_bytes"
    prime "$root/PrepRef"
    timed "$root" cp -r "$root/PrepRef" "$root/PrepCp"
    record prepare base "$prep_bytes"
    cp -r --reflink=never "$root/PrepRef" "$root/Q"
    prime "$root/Q"
    timed "$root" cat_restore "$root/Q"
    record restore base "$restore_bytes"
    if [ "$rep" = 1 ]; then
      for path in "${variants[@]}"; do
        for clip in $(restored_clips "$root/Q"); do
          cmp -s "$root/Restored-$path/$clip.m2ts" "$root/Q/BDMV/STREAM/$clip.m2ts" ||
            die "-R with path $path: $clip.m2ts differs from cat's"
        done
      done
      rm -rf "$root"/Restored-*
    fi
  done
  rm -rf "$root"

  report "$label" "$(fs_type "$2")"
}

# The disc's clip numbers, comma-separated: one playlist plays them all.
clip_numbers() { printf '%s\n' "${clips[@]}" | grep -v -- --clip | cut -d: -f1 | paste -sd,; }

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }

report() {  # report LABEL FS_TYPE
  local row path name base wall ratio logical extra percent verdict loop cpu basecpu
  local -a unmet=()
  local width=6 variant
  for variant in "${variants[@]}"; do [ ${#variant} -le "$width" ] || width=${#variant}; done
  echo
  echo "== $1"
  printf "%-10s %-${width}s %9s %10s %6s %13s %13s %9s %9s %9s %8s %9s\n" run path "engine s" "base s" ratio \
    "engine CPU s" "base CPU s" "loop CPU" "written" "extra" "extra" "base ext"
  printf "%-10s %-${width}s %9s %10s %6s %13s %13s %9s %9s %9s %8s %9s\n" "" "" "" "" "" "user+sys" "user+sys" \
    "s" MB MB % MB
  for row in share prepare restore; do
    case "$row" in
      share) name="share copy"; base="cp -r" ;;
      prepare) name="-r"; base="cp -r" ;;
      restore) name="-R"; base="cat" ;;
    esac
    for path in "${variants[@]}"; do
      wall="$(med "$row|$path|wall")"
      ratio="$(awk -v a="$wall" -v b="$(med "$row|base|wall")" 'BEGIN { r = 0; if (b > 0) r = a / b; printf "%.2f", r }')"
      logical="$(med "$row|$path|logical")"
      extra="$(med "$row|$path|extra")"
      percent="$(awk -v e="$extra" -v l="$logical" 'BEGIN { r = 0; if (l > 0) r = e * 100 / l; printf "%.1f", r }')"
      loop="$(med "$row|$path|loop")"
      printf "%-10s %-${width}s %9.4f %10.4f %6s %13s %13s %9.4f %9s %9s %7s%% %9s\n" "$name" "$path" "$wall" \
        "$(med "$row|base|wall")" "$ratio" "$(med "$row|$path|user")+$(med "$row|$path|sys")" \
        "$(med "$row|base|user")+$(med "$row|base|sys")" "$loop" "$(mb "$logical")" "$(mb "$extra")" "$percent" \
        "$(mb "$(med "$row|base|extra")")"
      [ "$path" = "$target_variant" ] || continue
      if [ "$row" != share ] && awk -v r="$ratio" 'BEGIN { exit !(r > 1.0) }'; then
        unmet+=("$name ratio $ratio > 1.0")
      fi
      # The run loop rests: under 2 % of the wall time of a run over a second.
      if awk -v l="$loop" -v w="$wall" 'BEGIN { exit !(w > 1.0 && l > 0.02 * w) }'; then
        unmet+=("$name run loop $loop s > 2 % of $wall s")
      fi
      cpu="$(awk -v u="$(med "$row|$path|user")" -v s="$(med "$row|$path|sys")" 'BEGIN { print u + s }')"
      basecpu="$(awk -v u="$(med "$row|base|user")" -v s="$(med "$row|base|sys")" 'BEGIN { print u + s }')"
      if awk -v c="$cpu" -v b="$basecpu" 'BEGIN { exit !(c > b) }'; then
        unmet+=("$name CPU $cpu s > $base's $basecpu s")
      fi
      if [ "$row" != share ] && { [ "$2" = xfs ] || [ "$2" = btrfs ]; } &&
        awk -v p="$percent" 'BEGIN { exit !(p > 1.0) }'; then
        unmet+=("$name extra space $percent% > 1%")
      fi
    done
    echo "           (baseline: $base)"
  done
  echo "fixed cost: -r of the same structure with 1,000-byte clips takes $(med "fixed|wall") s"
  if [[ " ${variants[*]} " == *" $target_variant "* ]]; then
    if [ ${#unmet[@]} -eq 0 ]; then
      verdict="met"
    else
      verdict="not met: $(printf '%s; ' "${unmet[@]}" | sed 's/; $//')"
    fi
    echo "targets ($target_variant): -R and -r at most 1.0 x their baselines, CPU at most the baseline's, run loop under 2 % of runs over 1 s$(
      [ "$2" = xfs ] || [ "$2" = btrfs ] && echo ", at most 1 % extra space"): $verdict"
  fi
}

echo "Sarvo benchmark: $(for label in "${engine_labels[@]}"; do printf '%s ' "${engine_files[$label]}"; done)"
echo "disc: clips ${clips[*]//--clip/}; $repeat run(s) each, medians shown; paths: $paths"
if [ "$drop" = 1 ] && [ -w /proc/sys/vm/drop_caches ]; then
  echo "caches: one untimed round, then before each run synced and dropped, and the run's inputs and programs read once; each time includes a final sync"
else
  echo "caches: warm (one untimed round, then before each run synced, and the run's inputs and programs read once); each time includes a final sync"
fi
echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), kernel $(uname -r)"

list_programs
[ "$work_fs" = 0 ] || bench_fs "$(fs_type "$top") in $work" "$top"

if [ "$images" = 1 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo
    echo "(not root: no file system images)"
  else
    for kind in ext4 xfs btrfs; do
      if ! command -v "mkfs.$kind" > /dev/null; then
        echo
        echo "(mkfs.$kind is missing: no $kind image; apt-get install $(package_of "$kind"))"
        continue
      fi
      image="$top/$kind.img"
      mnt="$top/$kind"
      mkdir -p "$mnt"
      truncate -s 8G "$image"
      case "$kind" in
        ext4) mkfs.ext4 -q -F "$image" > /dev/null ;;
        *) "mkfs.$kind" -q -f "$image" > /dev/null ;;
      esac
      io="direct I/O"
      if ! device="$(losetup --direct-io=on -f --show "$image" 2> /dev/null)"; then
        io="buffered I/O"
        device="$(losetup -f --show "$image" 2> /dev/null)" || device=""
      fi
      if [ -z "$device" ]; then
        echo
        echo "(loop devices are not allowed here: no $kind image)"
        continue
      fi
      loops+=("$device")
      [ "$(cat "/sys/block/${device#/dev/}/loop/dio" 2> /dev/null)" = 1 ] || io="buffered I/O"
      if ! mount "$device" "$mnt" 2> /dev/null; then
        echo
        echo "(mounting $device is not allowed here: no $kind image)"
        continue
      fi
      mounts+=("$mnt")
      bench_fs "$kind on a loop-mounted 8 GiB image ($io)" "$mnt"
    done
  fi
fi
