#!/bin/sh
# libbluray_crosscheck.sh ENGINE
# Makes the sample disc, copies it with "ENGINE -f -t <copy> <src>" and checks
# that libbluray reads the same disc from the copy as from the source: the same
# bd_info report and the same titles with the same durations, chapter, angle
# and clip counts. The generator is $BDGEN, or bdgen beside the engine.
set -u
ENGINE=$1
BDGEN=${BDGEN:-$(dirname "$ENGINE")/bdgen}
. "$(dirname "$0")/libbluray_common.sh"
require_libbluray_tools
make_workdir

if ! "$BDGEN" --sample "$WORK/src" >"$WORK/bdgen.out" 2>&1; then
  echo "FAIL: $BDGEN --sample failed:"
  cat "$WORK/bdgen.out"
  exit 1
fi
"$ENGINE" -f -t "$WORK/copy" "$WORK/src" </dev/null >"$WORK/engine.out" 2>&1
status=$?
if [ $status -ne 0 ]; then
  fail "$ENGINE -f -t <copy> <src> exited with $status:"
  cat "$WORK/engine.out"
  exit 1
fi

list_titles "$WORK/src" "$WORK/src.titles"
list_titles "$WORK/copy" "$WORK/copy.titles"
if [ "$(wc -l <"$WORK/src.titles")" -ne 4 ]; then
  fail "libbluray lists $(wc -l <"$WORK/src.titles") titles of the sample disc, not 4"
fi
same_text "title list of the copy" "$WORK/src.titles" "$WORK/copy.titles"
disc_info "$WORK/src" "$WORK/src.info"
disc_info "$WORK/copy" "$WORK/copy.info"
same_text "bd_info report of the copy" "$WORK/src.info" "$WORK/copy.info"
cat "$WORK/copy.titles"
exit $FAILED
