#!/usr/bin/env bash
# Times the engine's share copy (-F), restore preparation (-F -r) and restore
# (-R) reading from a slow device, next to the same byte work done by hand:
#   -F     cp -r of the navigation files and folders, head -c 20951040 of each clip
#   -F -r  the same, with cp of every clip up to 83,804,160 bytes, and head -c and
#          dd of the head, middle and end chunk of every larger one
#   -R     the head moved into its chunk folder, then cat of head, middle chunk x
#          count and end chunk into each restored clip (in place)
# The device is an ext4 file system in a loop-mounted image (direct I/O to the
# image file) holding a generated disc of 12 clips, whose reads are limited
# like a real device's: bytes per second and reads per second, in a cgroup-v1
# blkio group (blkio.throttle.read_bps_device and read_iops_device) or, where
# the machine has only cgroup v2, with io.max. The timed program and its
# children run in that group. Every run reads cold: the file system is
# unmounted and mounted again and the page cache dropped before it. Writes are
# not limited.
#
# Cases: the disc on the device and the target elsewhere (--target, default a
# folder in /dev/shm, so that the target is never what is measured); -F and
# -F -r with the target on the device itself ("one device"); -R of a prepared
# folder on the device, in place (a restore writes beside what it reads).
# Two device profiles: a hard disk (150 MB/s, 200 reads/s) and a USB disk or
# network share (110 MB/s, 60 reads/s).
#
# Printed per profile and case: the median time of the engine and of the by-hand
# baseline, the bytes the run has to read, the device limit (those bytes at the
# profile's bandwidth), the share of that limit the engine reaches, and the
# ratio to the baseline. Also, per profile, what one cat of a large clip gets
# from the device: with requests of at most max_sectors_kb each, the reads per
# second can cap a sequential reader below the bandwidth. Every time includes
# a final sync of the target's file system.
#
# Needs root (loop devices, mount, cgroups, dropping caches); without it, it
# says so and exits with 77. A full run (5 runs each, both profiles) takes about
# 12 minutes on a 2-core machine; --quick about 3.
#
# Usage: bench/run-slow-disk.sh [--bin DIR] [--engine FILE] [--work DIR] [--target DIR]
#                               [--repeat N] [--profiles LIST] [--cases LIST] [--quick] [--keep]
#   --bin DIR       folder with Sarvo and bdgen (default: build/bin of the repository)
#   --engine FILE   the engine to time (default: Sarvo of --bin)
#   --work DIR      folder for the device's image (default: $TMPDIR or /tmp)
#   --target DIR    folder for targets off the device (default: /dev/shm, else --work)
#   --repeat N      timed runs of each case; the median is shown (default 5)
#   --profiles LIST hdd, net or both, comma-separated (default: hdd,net)
#   --cases LIST    F, Fr, R, F1, Fr1 (F1, Fr1: target on the device), comma-separated
#                   (default: all)
#   --quick         --repeat 3 --profiles net
#   --keep          leave the work folder (image unmounted) in place
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/bin"
engine=""
work="${TMPDIR:-/tmp}"
target_root=""
repeat=5
profiles="hdd,net"
cases="F,Fr,R,F1,Fr1"
keep=0

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --engine) engine="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --target) target_root="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --profiles) profiles="$2"; shift 2 ;;
    --cases) cases="$2"; shift 2 ;;
    --quick) repeat=3; profiles=net; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-slow-disk.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

die() { echo "run-slow-disk.sh: $*" >&2; exit 1; }

if [ "$(id -u)" != 0 ]; then
  echo "run-slow-disk.sh: needs root (loop device, mount, blkio/io cgroup, dropping caches); nothing measured"
  exit 77
fi
[ -n "$engine" ] || engine="$bin/Sarvo"
bdgen="$bin/bdgen"
for program in "$engine" "$bdgen"; do
  [ -x "$program" ] || die "$program is missing (build it first)"
done
engine="$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")"
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || die "--repeat takes a number"
for tool in losetup mkfs.ext4 mount umount dd; do
  command -v "$tool" > /dev/null || die "$tool is missing"
done
IFS=',' read -r -a profile_list <<< "$profiles"
IFS=',' read -r -a case_list <<< "$cases"
for p in "${profile_list[@]}"; do case "$p" in hdd|net) ;; *) die "unknown profile '$p'" ;; esac; done
for c in "${case_list[@]}"; do case "$c" in F|Fr|R|F1|Fr1) ;; *) die "unknown case '$c'" ;; esac; done
if [ -z "$target_root" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then target_root=/dev/shm; else target_root="$work"; fi
fi

readonly chunk=20951040 cut_threshold=83804160 block=2095104
# 12 clips: three that -r cuts (and -R rebuilds), nine that it copies whole.
clip_sizes=(120000000 100000000 90000000 24000000 26000000 28000000 30000000 32000000 34000000 36000000 38000000 40000000)

# shellcheck source=bench/slow-device.sh
. "$repo/bench/slow-device.sh"
targets="$(mktemp -d "$target_root/sarvo-slow-target.XXXXXX")"
cleanup() {
  set +e
  rm -rf "$targets"
  if [ "$keep" = 1 ] && [ -n "$SLOW_TOP" ]; then
    # The image stays, unmounted and detached.
    mountpoint -q "$SLOW_MNT" && umount "$SLOW_MNT"
    [ -z "$SLOW_DEVICE" ] || losetup -d "$SLOW_DEVICE"
    SLOW_DEVICE=""
    echo "work folder kept in $SLOW_TOP"
    SLOW_TOP=""
  fi
  slow_device_cleanup
}
trap cleanup EXIT

# --- the device and its cgroup (slow-device.sh) --------------------------------
slow_device_setup "$work" 3G || die "no slow device"
top="$SLOW_TOP"
mnt="$SLOW_MNT"
device="$SLOW_DEVICE"
group="$SLOW_GROUP"
cgroup_kind="$SLOW_KIND"
queue="/sys/block/${device#/dev/}/queue"
dio="$(cat "/sys/block/${device#/dev/}/loop/dio" 2> /dev/null || echo 0)"
set_limits() { slow_device_limit "$@"; }
clear_limits() { slow_device_unlimit; }

# --- the disc, and a prepared copy of it on the device -----------------------
clip_args=()
numbers=()
for i in "${!clip_sizes[@]}"; do
  n="$(printf '%05d' $((i + 1)))"
  numbers+=("$n")
  clip_args+=(--clip "$n:${clip_sizes[$i]}")
done
disc="$mnt/Disc"
prepared="$mnt/Prepared"
"$bdgen" "$disc" "${clip_args[@]}" --playlist "00000:$(IFS=,; echo "${numbers[*]}")" --full > /dev/null
"$engine" -F -r -t "$prepared" "$disc" < /dev/null > /dev/null || die "the engine could not prepare $prepared"
restored=()
while read -r base _; do [ -n "$base" ] && restored+=("$base"); done < <(tail -n +2 "$prepared/BDMV/STREAM/restore.disc" | tr -d '\r')
sync

# Where a cut clip's end chunk starts (as the engine cuts it).
end_offset() {
  local size="$1" chunks rest
  chunks=$((size / chunk))
  rest=$((size - chunks * chunk))
  [ $((rest + block)) -ge "$chunk" ] || chunks=$((chunks - 1))
  echo $((chunks * chunk))
}

# The bytes each case has to read from the device (each file once).
nav_bytes="$(find "$disc" -type f ! -name '*.m2ts' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
share_bytes=0
prep_bytes=0
for size in "${clip_sizes[@]}"; do
  share_bytes=$((share_bytes + (size < chunk ? size : chunk)))
  if [ "$size" -le "$cut_threshold" ]; then
    prep_bytes=$((prep_bytes + size))
  else
    prep_bytes=$((prep_bytes + 2 * chunk + size - $(end_offset "$size")))
  fi
done
share_bytes=$((share_bytes + nav_bytes))
prep_bytes=$((prep_bytes + nav_bytes))
restore_bytes=0
for base in "${restored[@]}"; do
  for f in "$prepared/BDMV/STREAM/$base.m2ts" "$prepared/BDMV/STREAM/$base/${base}_2.m2ts" \
           "$prepared/BDMV/STREAM/$base/${base}_3.m2ts"; do
    restore_bytes=$((restore_bytes + $(stat -c %s "$f")))
  done
done

# --- runs ---------------------------------------------------------------------
programs=("$engine" "$(command -v cp)" "$(command -v head)" "$(command -v dd)" "$(command -v cat)"
          "$(command -v mv)" "$(command -v sync)" "$(command -v mkdir)")

# Cold: the device's file system mounted afresh, the page cache dropped, and
# the programs of the timed runs read again, so that only the device is cold.
cold() {
  slow_device_remount
  cat "${programs[@]}" > /dev/null
  "$engine" < /dev/null > /dev/null
  cp --version > /dev/null; head --version > /dev/null; dd --version > /dev/null; cat --version > /dev/null
}

# The reads the group has made from the device so far: requests and bytes.
device_reads() { slow_device_reads; }

# Runs a command (a program or a function) inside the limited group, then
# syncs the target's file system; sets WALL to the seconds both took, and
# IOS and READ to the requests and bytes it read from the device.
timed() {
  local dir="$1"; shift
  local t0 t1 status=0 before after
  before="$(device_reads)"
  t0="$EPOCHREALTIME"
  ( echo "$BASHPID" > "$group/cgroup.procs"; "$@" ) > "$top/run.log" 2>&1 < /dev/null || status=$?
  sync -f "$dir"
  t1="$EPOCHREALTIME"
  [ "$status" = 0 ] || die "'$*' failed with exit code $status: $(tail -n 3 "$top/run.log")"
  WALL="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')"
  after="$(device_reads)"
  IOS=$(( ${after% *} - ${before% *} ))
  READ=$(( ${after#* } - ${before#* } ))
}

# The navigation files and folders that -F copies.
hand_structure() {
  local from="$1" to="$2" d
  mkdir -p "$to/BDMV/STREAM"
  cp "$from/BDMV/index.bdmv" "$from/BDMV/MovieObject.bdmv" "$to/BDMV/"
  for d in BACKUP CLIPINF PLAYLIST AUXDATA BDJO JAR META; do
    [ ! -d "$from/BDMV/$d" ] || cp -r "$from/BDMV/$d" "$to/BDMV/"
  done
  [ ! -d "$from/CERTIFICATE" ] || cp -r "$from/CERTIFICATE" "$to/"
}

hand_share() {  # hand_share DISC TARGET
  local clip
  hand_structure "$1" "$2"
  for clip in "$1"/BDMV/STREAM/*.m2ts; do head -c "$chunk" "$clip" > "$2/BDMV/STREAM/${clip##*/}"; done
}

hand_prepare() {  # hand_prepare DISC TARGET
  local clip name base size end total=0 lines=""
  hand_structure "$1" "$2"
  for clip in "$1"/BDMV/STREAM/*.m2ts; do
    name="${clip##*/}"
    base="${name%.m2ts}"
    size="$(stat -c %s "$clip")"
    if [ "$size" -le "$cut_threshold" ]; then
      cp "$clip" "$2/BDMV/STREAM/$name"
      continue
    fi
    end="$(end_offset "$size")"
    head -c "$chunk" "$clip" > "$2/BDMV/STREAM/$name"
    mkdir "$2/BDMV/STREAM/$base"
    dd if="$clip" of="$2/BDMV/STREAM/$base/${base}_2.m2ts" bs=128K skip="$chunk" count="$chunk" \
      iflag=skip_bytes,count_bytes status=none
    dd if="$clip" of="$2/BDMV/STREAM/$base/${base}_3.m2ts" bs=128K skip="$end" iflag=skip_bytes status=none
    total=$((total + size))
    lines+="$base $((end / chunk - 1)) $size"$'\r\n'
  done
  printf '%s\r\n%s' "$total" "$lines" > "$2/BDMV/STREAM/restore.disc"
}

source "$(dirname "${BASH_SOURCE[0]}")/restore-by-hand.sh"  # cat_restore PREPARED

# The prepared folder as before its restore: each head back in its place.
unrestore() {
  local stream="$prepared/BDMV/STREAM" base
  for base in "${restored[@]}"; do
    if [ -f "$stream/$base/$base.m2ts" ]; then
      rm -f "$stream/$base.m2ts"
      mv "$stream/$base/$base.m2ts" "$stream/$base.m2ts"
    fi
  done
}

declare -A samples
add_sample() { samples["$1"]+="$2"$'\n'; }
median() { sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med() { printf '%s' "${samples[$1]}" | median; }

# One round of a case: the engine and the baseline, each cold. The first
# round also checks that both wrote the same bytes.
run_case() {  # run_case PROFILE CASE ROUND
  local profile="$1" kind="$2" round="$3" out="$targets" dir
  case "$kind" in F1|Fr1) out="$mnt/Out" ;; esac
  case "$kind" in
    F|F1|Fr|Fr1)
      local options=(-F) hand=hand_share
      case "$kind" in Fr|Fr1) options=(-F -r); hand=hand_prepare ;; esac
      rm -rf "$out/Engine" "$out/Hand"
      mkdir -p "$out"
      cold
      timed "$out" "$engine" "${options[@]}" -t "$out/Engine" "$disc"
      add_sample "$profile|$kind|engine" "$WALL"
      add_sample "$profile|$kind|engine-ios" "$IOS"
      add_sample "$profile|$kind|engine-read" "$READ"
      cold
      timed "$out" "$hand" "$disc" "$out/Hand"
      add_sample "$profile|$kind|hand" "$WALL"
      add_sample "$profile|$kind|hand-ios" "$IOS"
      add_sample "$profile|$kind|hand-read" "$READ"
      if [ "$round" = 1 ]; then
        # restore.disc lists the clips in the order the engine took them.
        diff -r -x restore.disc "$out/Engine" "$out/Hand" >&2 ||
          die "case $kind: the engine's files differ from the baseline's"
        if [ -f "$out/Hand/BDMV/STREAM/restore.disc" ]; then
          cmp -s <(sort "$out/Engine/BDMV/STREAM/restore.disc") <(sort "$out/Hand/BDMV/STREAM/restore.disc") ||
            die "case $kind: the engine's restore.disc differs from the baseline's"
        fi
      fi
      rm -rf "$out/Engine" "$out/Hand"
      ;;
    R)
      local stream="$prepared/BDMV/STREAM" base
      unrestore
      cold
      timed "$prepared" "$engine" -R "$prepared"
      add_sample "$profile|$kind|engine" "$WALL"
      add_sample "$profile|$kind|engine-ios" "$IOS"
      add_sample "$profile|$kind|engine-read" "$READ"
      if [ "$round" = 1 ]; then
        mkdir -p "$targets/Restored"
        for base in "${restored[@]}"; do mv "$stream/$base.m2ts" "$targets/Restored/"; done
      fi
      unrestore
      cold
      timed "$prepared" cat_restore "$prepared"
      add_sample "$profile|$kind|hand" "$WALL"
      add_sample "$profile|$kind|hand-ios" "$IOS"
      add_sample "$profile|$kind|hand-read" "$READ"
      if [ "$round" = 1 ]; then
        for base in "${restored[@]}"; do
          cmp -s "$stream/$base.m2ts" "$targets/Restored/$base.m2ts" || die "-R: $base.m2ts differs from cat's"
        done
        rm -rf "$targets/Restored"
      fi
      unrestore
      ;;
  esac
}

read_all() { cat "$1" > /dev/null; }

# What one sequential reader gets from the device: cat of the largest clip.
ceiling() {
  local clip="$disc/BDMV/STREAM/00001.m2ts"
  cold
  timed "$mnt" read_all "$clip"
  awk -v b="${clip_sizes[0]}" -v t="$WALL" 'BEGIN { printf "%.1f", b / t / 1e6 }'
}

describe() {
  case "$1" in
    F) echo "-F            (target off the device)" ;;
    Fr) echo "-F -r         (target off the device)" ;;
    R) echo "-R            (in place on the device)" ;;
    F1) echo "-F            (target on the device)" ;;
    Fr1) echo "-F -r         (target on the device)" ;;
  esac
}
bytes_of() { case "$1" in F|F1) echo "$share_bytes" ;; Fr|Fr1) echo "$prep_bytes" ;; R) echo "$restore_bytes" ;; esac; }

echo "Sarvo on a slow device: $engine"
echo "device: ext4 on $device ($([ "$dio" = 1 ] && echo "direct I/O" || echo "buffered I/O") to its image), requests of at most $(cat "$queue/max_sectors_kb") KiB, read-ahead $(cat "$queue/read_ahead_kb") KiB; reads limited by cgroup $cgroup_kind"
echo "disc: 12 clips, $(awk -v b="$(IFS=+; echo $(( ${clip_sizes[*]} )))" 'BEGIN { printf "%.0f", b / 1e6 }') MB; reads per run: -F $share_bytes, -F -r $prep_bytes, -R $restore_bytes bytes"
echo "targets off the device in $target_root; every run cold; $repeat run(s) each, medians; times include a final sync"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), kernel $(uname -r)"

for profile in "${profile_list[@]}"; do
  slow_device_profile "$profile"
  bps="$SLOW_BPS"
  iops="$SLOW_IOPS"
  label="$SLOW_LABEL"
  set_limits "$bps" "$iops"
  seq_rate="$(ceiling)"
  for ((round = 1; round <= repeat; round++)); do
    for kind in "${case_list[@]}"; do run_case "$profile" "$kind" "$round"; done
  done
  echo
  echo "== $label"
  echo "   one cat of a ${clip_sizes[0]}-byte clip: $seq_rate MB/s ($(awk -v r="$seq_rate" -v b="$bps" 'BEGIN { printf "%.2f", r * 1e6 / b }') of the bandwidth)"
  printf "%-40s %9s %9s %12s %9s %7s %11s %7s %15s %13s %13s\n" case "engine s" "hand s" "bytes needed" "limit s" \
    share "engine/hand" "MB/s" "MB read e/h" "reads e/h" "reads/rate s"
  for kind in "${case_list[@]}"; do
    e="$(med "$profile|$kind|engine")"
    h="$(med "$profile|$kind|hand")"
    b="$(bytes_of "$kind")"
    awk -v name="$(describe "$kind")" -v e="$e" -v h="$h" -v b="$b" -v bps="$bps" -v iops="$iops" \
      -v er="$(med "$profile|$kind|engine-read")" -v hr="$(med "$profile|$kind|hand-read")" \
      -v ei="$(med "$profile|$kind|engine-ios")" -v hi="$(med "$profile|$kind|hand-ios")" 'BEGIN {
      limit = b / bps
      printf "%-40s %9.3f %9.3f %12d %9.3f %7.2f %11.2f %7.1f %7.1f/%-7.1f %6d/%-6d %13.3f\n", name, e, h, b, limit,
        limit / e, e / h, b / e / 1e6, er / 1e6, hr / 1e6, ei, hi, ei / iops
    }'
  done
  echo "   (MB read: from the device, by the engine and by hand; reads: requests; reads/rate: the engine's requests at the profile's reads per second)"
  clear_limits
done
