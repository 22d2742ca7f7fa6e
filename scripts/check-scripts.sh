#!/usr/bin/env bash
# Lints the repository's shell scripts: shellcheck (settings in .shellcheckrc),
# a reason beside every warning a script turns off, and no pipe into a reader
# that leaves early.
#
# A reader that stops at its first match or line (grep -q/-l/-L/-m, head)
# closes the pipe while the writer may still write; the writer then dies of
# SIGPIPE, and under "set -o pipefail" the pipeline fails or passes depending
# on the data and the timing. shellcheck does not look for this. Read the
# output into a variable and test it, or let the reader take all of its input
# (grep ... >/dev/null, grep -c, sed -n 1p).
#
# Usage: scripts/check-scripts.sh [SCRIPT...]   (every script of the repository when none is named)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

scripts=("$@")
if [ ${#scripts[@]} -eq 0 ]; then
  cd "$repo"
  # Files named *.sh, and any other file that starts with a shell's #! line.
  while IFS= read -r -d '' file; do
    case "$file" in
      *.sh) scripts+=("$file") ;;
      *) if head -c 64 "$file" 2>/dev/null | sed -n '1{/^#!.*\b\(ba\)\?sh\b/p}' | grep . >/dev/null; then scripts+=("$file"); fi ;;
    esac
  done < <(git ls-files -z 2>/dev/null || find . -path ./build\* -prune -o -type f -print0)
fi
[ ${#scripts[@]} -gt 0 ] || die "no shell scripts found"
command -v shellcheck >/dev/null || "$repo/scripts/install-deps.sh"

status=0
shellcheck --external-sources --format=gcc "${scripts[@]}" || status=1

# The pattern and the reasons, line by line; continued lines are joined first
# so that a reader on the next line is seen.
problems="$(awk '
  function report(what) { printf "%s:%d: %s\n", FILENAME, start, what; found = 1 }
  FNR == 1 { text = ""; start = 1 }
  {
    if (text == "") start = FNR
    line = $0
    if (line ~ /^[[:space:]]*#/) {
      if (line ~ /shellcheck[[:space:]]+disable=/ && line !~ /disable=[A-Z0-9,]+[[:space:]]+#[[:space:]]*[^[:space:]]/)
        report("a shellcheck directive without its reason (# shellcheck disable=SCnnnn # why)")
      next
    }
    if (line ~ /\\$/) { text = text substr(line, 1, length(line) - 1) " "; next }
    text = text line
    # A pipe (not ||) into grep with an option that stops early, or into head.
    if (text ~ /(^|[^|])\|&?[[:space:]]*(grep|egrep|fgrep)[[:space:]]([^|;&]*[[:space:]])?(-[a-zA-Z]*[qlLm]|--quiet|--silent|--max-count|--files-with)/ ||
        text ~ /(^|[^|])\|&?[[:space:]]*head([[:space:]]|$)/)
      report("a pipe into a reader that leaves early (grep -q/-l/-m, head): under pipefail the writer dies of SIGPIPE at random; read the output into a variable, or let the reader take it all")
    text = ""
  }
  END { exit found ? 1 : 0 }
' "${scripts[@]}")" || { echo "$problems" >&2; status=1; }

# Warnings turned off for the whole repository need their reason too.
if [ $# -eq 0 ] && [ -f "$repo/.shellcheckrc" ]; then
  unexplained="$(awk '/^disable=/ && previous !~ /^#/ { print FILENAME ":" FNR ": a disabled warning without a comment above it" } { previous = $0 }' "$repo/.shellcheckrc")"
  [ -z "$unexplained" ] || { echo "$unexplained" >&2; status=1; }
fi

[ $status -eq 0 ] && echo "check-scripts.sh: ${#scripts[@]} scripts clean"
exit $status
