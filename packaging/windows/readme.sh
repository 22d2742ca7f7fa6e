#!/usr/bin/env bash
# Writes the Windows README.txt of one download from README.txt.in, with LF
# line ends (package.sh turns them into CR LF):
#   packaging/windows/readme.sh gui|engine VERSION
# In the template, @VERSION@ is the version, and lines between "#if gui",
# "#else" and "#endif" are kept for the download with SarvoGUI or for the
# engine alone.
set -euo pipefail
[ $# -eq 2 ] && { [ "$1" = gui ] || [ "$1" = engine ]; } || { echo "usage: readme.sh gui|engine VERSION" >&2; exit 2; }
awk -v edition="$1" -v version="$2" '
  $0 == "#if gui" { inside = 1; keep = edition == "gui"; next }
  $0 == "#else" && inside { keep = !keep; next }
  $0 == "#endif" && inside { inside = 0; next }
  inside && !keep { next }
  { gsub(/@VERSION@/, version); print }
' "$(dirname "${BASH_SOURCE[0]}")/README.txt.in"
