# shellcheck shell=sh
# Shared by the libbluray checks: tool lookup, a scratch folder, and libbluray's
# title list in a form that does not depend on directory order.

# Exit code that ctest reports as a skipped test.
SKIP=77

require_libbluray_tools() {
  for tool in bd_info bd_list_titles; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (Debian package libbluray-bin)"
      exit $SKIP
    fi
  done
}

make_workdir() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/sarvo_libbluray.XXXXXX") || exit 1
  trap 'rm -rf "$WORK"' EXIT
  # libbluray looks for its cache and settings under these; keep them out of HOME.
  export XDG_CACHE_HOME="$WORK/xdg" XDG_CONFIG_HOME="$WORK/xdg" XDG_DATA_HOME="$WORK/xdg"
  # DBG_NAV | DBG_CRIT | DBG_HDMV | DBG_BDJ: the categories of libbluray's parser
  # messages. With it, a clean disc prints nothing at all on standard error.
  export BD_DEBUG_MASK=0x3900
}

# shellcheck disable=SC2034 # read by the checks that source this file
FAILED=0
fail() {
  echo "FAIL: $*"
  # shellcheck disable=SC2034 # read by the checks that source this file
  FAILED=1
}

# list_titles DISC OUT: writes one sorted line per title to OUT, as
# "PLAYLIST DURATION chapters=N angles=N clips=N V=N A=N IG=N".
# Anything libbluray prints on standard error counts as a failure.
list_titles() {
  bd_list_titles -a "$1" >"$WORK/titles.raw" 2>"$WORK/titles.err"
  status=$?
  if [ $status -ne 0 ]; then fail "bd_list_titles $1 exited with $status"; fi
  if [ -s "$WORK/titles.err" ]; then
    fail "bd_list_titles $1 warned:"
    cat "$WORK/titles.err"
  fi
  sed -n 's/^index: *[0-9]* duration: \([0-9:]*\) chapters: *\([0-9]*\) angles: *\([0-9]*\) clips: *\([0-9]*\) (playlist: \([0-9]*\)\.mpls) V:\([0-9]*\) A:\([0-9]*\) *PG:\([0-9]*\) *IG:\([0-9]*\).*/\5 \1 chapters=\2 angles=\3 clips=\4 V=\6 A=\7 IG=\9/p' \
    "$WORK/titles.raw" | sort >"$2"
  if [ "$(wc -l <"$2")" -ne "$(grep -c '^index:' "$WORK/titles.raw")" ]; then
    fail "bd_list_titles $1 printed title lines in an unknown form:"
    cat "$WORK/titles.raw"
  fi
}

# disc_info DISC OUT: bd_info's report to OUT; warnings fail as above.
disc_info() {
  bd_info "$1" >"$2" 2>"$WORK/info.err"
  status=$?
  if [ $status -ne 0 ]; then fail "bd_info $1 exited with $status"; fi
  if [ -s "$WORK/info.err" ]; then
    fail "bd_info $1 warned:"
    cat "$WORK/info.err"
  fi
}

# same_text WHAT EXPECTED ACTUAL
same_text() {
  if ! diff -u "$2" "$3" >"$WORK/diff"; then
    fail "$1 differs (- expected, + actual):"
    cat "$WORK/diff"
  fi
}
