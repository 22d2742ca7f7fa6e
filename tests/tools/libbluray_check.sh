#!/bin/sh
# libbluray_check.sh BDGEN
# Writes discs with the generator and has libbluray's tools read them: every
# title must be listed with the expected duration, chapter, angle and clip
# counts, and libbluray must not print a single warning.
set -u
BDGEN=$1
. "$(dirname "$0")/libbluray_common.sh"
require_libbluray_tools
make_workdir

# check_disc NAME EXPECTED_TITLES EXPECTED_INFO_LINES -- BDGEN ARGUMENTS...
check_disc() {
  name=$1
  titles=$2
  info=$3
  shift 4
  echo "== $name"
  if ! "$BDGEN" "$@" >"$WORK/bdgen.out" 2>&1; then
    fail "bdgen $* failed:"
    cat "$WORK/bdgen.out"
    return
  fi
  printf '%s\n' "$titles" >"$WORK/expected"
  list_titles "$WORK/$name" "$WORK/actual"
  same_text "$name: title list" "$WORK/expected" "$WORK/actual"
  disc_info "$WORK/$name" "$WORK/info"
  printf '%s\n' "$info" | while IFS= read -r line; do
    grep -qxF "$line" "$WORK/info" || echo "$line"
  done >"$WORK/missing"
  if [ -s "$WORK/missing" ]; then
    fail "$name: bd_info lacks these lines:"
    cat "$WORK/missing"
    cat "$WORK/info"
  fi
}

# The README's disc: an intro, the feature with a menu SubPath, two angles, a
# playlist that plays one clip three times; every optional folder.
check_disc sample "\
00000 00:00:01 chapters=1 angles=1 clips=1 V=1 A=1 IG=0
00001 00:00:15 chapters=1 angles=1 clips=1 V=1 A=1 IG=1
00002 00:00:02 chapters=1 angles=2 clips=2 V=1 A=1 IG=0
00003 00:00:04 chapters=1 angles=1 clips=4 V=1 A=1 IG=0" "\
First Play supported: yes
Top menu supported  : yes
HDMV titles         : 4
BD-J titles         : 0
Disc name           : Sarvo sample disc" \
  -- --sample "$WORK/sample"

# Three angles, two SubPaths, 300 PlayItems of one clip, a clip of 0 bytes, no
# BACKUP. Every clip is also the first angle somewhere, so libbluray reads all
# of their clip information files.
items=00010
i=1
while [ $i -lt 300 ]; do items="$items,00010"; i=$((i + 1)); done
check_disc custom "\
00000 00:00:04 chapters=1 angles=3 clips=3 V=1 A=1 IG=0
00001 00:00:02 chapters=1 angles=1 clips=1 V=1 A=1 IG=1
00002 00:00:02 chapters=1 angles=1 clips=1 V=1 A=1 IG=0
00800 00:05:00 chapters=1 angles=1 clips=300 V=1 A=1 IG=0" "\
HDMV titles         : 4
No disc library metadata" \
  -- "$WORK/custom" --clip 00001:1000000 --clip 00002:12000000 --clip 00003:12000000 \
  --clip 00004:12000000 --clip 00010:0 \
  --playlist 00000:00001,00002/00003/00004,00001 --playlist 00001:00003 \
  --playlist 00002:00004 --playlist "00800:$items" \
  --subpath 00001:00001,00010 --subpath 00001:00002 --no-backup

exit $FAILED
