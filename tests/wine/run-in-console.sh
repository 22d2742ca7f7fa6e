#!/usr/bin/env bash
# Runs a command on a pseudo-terminal, which wine turns into a Windows
# console for it, and ends with the command's exit code.
set -euo pipefail
command=""
for word in "$@"; do command+=" $(printf '%q' "$word")"; done
exec script --quiet --return --command "$command" /dev/null </dev/null
