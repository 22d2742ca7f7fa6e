# A slow device for the benchmarks, to be sourced: an ext4 file system in a
# loop-mounted image (direct I/O to the image file) whose reads are limited
# like a real device's, bytes per second and reads per second, in a
# cgroup-v1 blkio group (blkio.throttle.read_bps_device and
# read_iops_device) or, where the machine has only cgroup v2, with io.max.
# Needs root. The profiles are run-slow-disk.sh's:
#   hdd  a hard disk: 150 MB/s, 200 reads/s
#   net  a USB disk or network share: 110 MB/s, 60 reads/s
#
#   slow_device_setup WORK SIZE   makes the image (SIZE as truncate takes it) in
#                                 a new folder below WORK, mounts it on $SLOW_MNT
#                                 and makes the group $SLOW_GROUP
#   slow_device_profile NAME      sets SLOW_BPS, SLOW_IOPS and SLOW_LABEL
#   slow_device_limit BPS IOPS / slow_device_unlimit
#   slow_device_remount           unmounts, mounts again and drops the page cache
#   slow_device_reads             "requests bytes" the group has read from the device
#   slow_device_cleanup           undoes all of it (safe to call twice)
# shellcheck shell=bash

SLOW_TOP=""
SLOW_MNT=""
SLOW_DEVICE=""
SLOW_DEVNO=""
SLOW_GROUP=""
SLOW_KIND=""

slow_device_setup() {  # slow_device_setup WORK SIZE
  local root tool
  # Called as "slow_device_setup ... || die": set -e does not hold in here.
  for tool in losetup mkfs.ext4 mount umount lsblk; do
    command -v "$tool" > /dev/null || { echo "slow-device.sh: $tool is missing" >&2; return 1; }
  done
  SLOW_TOP="$(mktemp -d "$1/sarvo-slow.XXXXXX")"
  SLOW_MNT="$SLOW_TOP/mnt"
  truncate -s "$2" "$SLOW_TOP/device.img" || return 1
  mkfs.ext4 -q -F "$SLOW_TOP/device.img" || return 1
  SLOW_DEVICE="$(losetup --direct-io=on -f --show "$SLOW_TOP/device.img" 2> /dev/null)" ||
    SLOW_DEVICE="$(losetup -f --show "$SLOW_TOP/device.img")" || { echo "slow-device.sh: no loop device" >&2; return 1; }
  mkdir -p "$SLOW_MNT" || return 1
  mount "$SLOW_DEVICE" "$SLOW_MNT" || return 1
  SLOW_DEVNO="$(lsblk -dno MAJ:MIN "$SLOW_DEVICE" | tr -d ' ')"

  if [ -e /sys/fs/cgroup/blkio/blkio.throttle.read_bps_device ]; then
    SLOW_KIND=v1
    SLOW_GROUP="/sys/fs/cgroup/blkio/sarvo-slow-$$"
    mkdir "$SLOW_GROUP" || return 1
  else
    for root in /sys/fs/cgroup /sys/fs/cgroup/unified; do
      if [ -e "$root/cgroup.controllers" ] && grep -qw io "$root/cgroup.controllers"; then
        echo +io > "$root/cgroup.subtree_control" 2> /dev/null || true
        SLOW_GROUP="$root/sarvo-slow-$$"
        mkdir "$SLOW_GROUP" || return 1
        [ -e "$SLOW_GROUP/io.max" ] || { rmdir "$SLOW_GROUP"; SLOW_GROUP=""; continue; }
        SLOW_KIND=v2
        break
      fi
    done
  fi
  [ -n "$SLOW_KIND" ] || { echo "slow-device.sh: neither a cgroup-v1 blkio hierarchy nor a cgroup-v2 io controller" >&2; return 1; }
}

slow_device_profile() {
  case "$1" in
    hdd) SLOW_BPS=150000000; SLOW_IOPS=200; SLOW_LABEL="hard disk: 150 MB/s, 200 reads/s" ;;
    net) SLOW_BPS=110000000; SLOW_IOPS=60; SLOW_LABEL="USB disk / network share: 110 MB/s, 60 reads/s" ;;
    *) echo "slow-device.sh: unknown profile '$1'" >&2; return 1 ;;
  esac
  export SLOW_BPS SLOW_IOPS SLOW_LABEL
}

slow_device_limit() {  # slow_device_limit BYTES_PER_SECOND READS_PER_SECOND
  if [ "$SLOW_KIND" = v1 ]; then
    echo "$SLOW_DEVNO $1" > "$SLOW_GROUP/blkio.throttle.read_bps_device"
    echo "$SLOW_DEVNO $2" > "$SLOW_GROUP/blkio.throttle.read_iops_device"
  else
    echo "$SLOW_DEVNO rbps=$1 riops=$2" > "$SLOW_GROUP/io.max"
  fi
}

slow_device_unlimit() {
  if [ "$SLOW_KIND" = v1 ]; then
    echo "$SLOW_DEVNO 0" > "$SLOW_GROUP/blkio.throttle.read_bps_device" 2> /dev/null
    echo "$SLOW_DEVNO 0" > "$SLOW_GROUP/blkio.throttle.read_iops_device" 2> /dev/null
  else
    echo "$SLOW_DEVNO rbps=max riops=max" > "$SLOW_GROUP/io.max" 2> /dev/null
  fi
  return 0
}

slow_device_remount() {
  sync
  umount "$SLOW_MNT"
  mount "$SLOW_DEVICE" "$SLOW_MNT"
  echo 3 > /proc/sys/vm/drop_caches
}

slow_device_reads() {
  if [ "$SLOW_KIND" = v1 ]; then
    echo "$(awk -v d="$SLOW_DEVNO" '$1 == d && $2 == "Read" { print $3 }' "$SLOW_GROUP/blkio.throttle.io_serviced") $(
      awk -v d="$SLOW_DEVNO" '$1 == d && $2 == "Read" { print $3 }' "$SLOW_GROUP/blkio.throttle.io_service_bytes")"
  else
    awk -v d="$SLOW_DEVNO" '$1 == d { for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
      END { print v["rios"] + 0, v["rbytes"] + 0 }' "$SLOW_GROUP/io.stat"
  fi
}

slow_device_cleanup() {
  set +e
  if [ -n "$SLOW_GROUP" ]; then
    slow_device_unlimit
    rmdir "$SLOW_GROUP" 2> /dev/null
    SLOW_GROUP=""
  fi
  if [ -n "$SLOW_MNT" ] && mountpoint -q "$SLOW_MNT"; then umount "$SLOW_MNT"; fi
  [ -z "$SLOW_DEVICE" ] || losetup -d "$SLOW_DEVICE"
  SLOW_DEVICE=""
  [ -z "$SLOW_TOP" ] || rm -rf "$SLOW_TOP"
  SLOW_TOP=""
}
