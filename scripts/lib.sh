# shellcheck shell=bash
# What every script of this repository needs, sourced by all of them:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"   (or the path from there)
#
# repo              the repository's root folder
# die MESSAGE...    ends the script with "<script>: MESSAGE" and exit code 1
# project_version   the version set in project(Sarvo VERSION ...)
# source_date       the time of the last commit (seconds since 1970), which dates
#                   everything in a package, so that one commit gives the same bytes
# wine_env          exports the quiet wine of the tests and checks
# wine_server       the path of wineserver
# jobs              how many compilers a build runs at once: JOBS, else every processor
# test_jobs         how many tests ctest runs at once: TEST_JOBS, else half the
#                   processors, from 2 to 4 (some tests measure processor time,
#                   and the wine suites run alone)
# raised CMD...     runs CMD ahead of ordinary work on the processor where allowed
# wait_for_window PATTERN SECONDS [PID]
#                   prints the id of the first visible X window whose name matches
#                   PATTERN; fails after SECONDS, or when process PID has ended

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

project_version() {
  local version
  version="$(sed -n 's/^project(Sarvo VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
  [ -n "$version" ] || die "no project(Sarvo VERSION ...) in CMakeLists.txt"
  echo "$version"
}

# SOURCE_DATE_EPOCH when the caller set it (as Debian's builders do), else
# the commit's time; a tree outside git has no date to give.
source_date() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    git -C "$repo" log -1 --format=%ct 2>/dev/null || die "no commit to take the date from (set SOURCE_DATE_EPOCH)"
  fi
}

# No offers to install .NET or a browser engine into a prefix, no debug
# output, and a UTF-8 locale: wine turns Windows file names into host ones in
# the host's character set, and only UTF-8 holds every name.
wine_env() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
}

jobs() {
  echo "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

test_jobs() {
  local half=$(($(jobs) / 2))
  echo "${TEST_JOBS:-$((half < 2 ? 2 : half > 4 ? 4 : half))}"
}

wine_server() {
  command -v wineserver || echo /usr/lib/wine/wineserver
}

# wineserver kills a process that has not left about half a second after its
# last thread ended; on a busy machine an ending program may wait longer for
# the processor. Programs under wine therefore run at nice -10 when this user
# may raise priorities (tests/wine/raised.sh does the same for ctest).
raised() {
  if nice -n -10 true 2>/dev/null; then
    nice -n -10 "$@"
  else
    "$@"
  fi
}

wait_for_window() {
  local pattern="$1" pid="${3:-}" id deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | sed -n 1p)" || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
