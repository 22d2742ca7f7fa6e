#!/usr/bin/env bash
# Fails when two tracked paths differ only in letter case: on Windows and macOS
# file systems one would overwrite the other at checkout.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Letters fold as the file systems fold them, not as the user's language does
# (in Turkish, "I" is no capital "i").
export LC_ALL=C.UTF-8
clashes=$(git ls-files | awk '{ print tolower($0) "\t" $0 }' | sort | awk -F'\t' '
  $1 == last { if (!shown) print prev; print $2; shown = 1; next }
  { last = $1; prev = $2; shown = 0 }')
if [ -n "$clashes" ]; then
  echo "Paths that differ only in letter case:" >&2
  echo "$clashes" >&2
  exit 1
fi
echo "check-paths: no two tracked paths differ only in letter case"
