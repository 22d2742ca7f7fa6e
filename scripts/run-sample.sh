#!/usr/bin/env bash
# Builds Sarvo, writes a sample Blu-ray folder, and runs the engine's main jobs
# on it: a share copy, a restore preparation and a restore.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$repo/scripts/install-deps.sh"
"$repo/scripts/build.sh" Sarvo SarvoGUI bdgen

bin="$repo/build/bin"
work="$repo/build/sample"
rm -rf "$work"
mkdir -p "$work"

echo "== Writing a sample disc to build/sample/Disc"
"$bin/bdgen" --sample "$work/Disc" >/dev/null

sizes() { (cd "$1" && find . -type f -printf '%12s  %p\n' | sort -k2); }
total() { du -sb --apparent-size "$1" | cut -f1; }

echo
echo "== Share copy: Sarvo -t build/sample/Share build/sample/Disc"
"$bin/Sarvo" -t "$work/Share" "$work/Disc" </dev/null
echo
echo "Source: $(total "$work/Disc") bytes; share copy: $(total "$work/Share") bytes"

echo
echo "== Restore preparation: Sarvo -F -r -t build/sample/Prepared build/sample/Disc"
"$bin/Sarvo" -F -r -t "$work/Prepared" "$work/Disc" </dev/null
echo
echo "Prepared stream folder:"
sizes "$work/Prepared/BDMV/STREAM"

echo
echo "== Restore: Sarvo -R build/sample/Prepared"
"$bin/Sarvo" -R "$work/Prepared" </dev/null
echo
echo "Restored stream folder:"
sizes "$work/Prepared/BDMV/STREAM"
echo
echo "Source stream folder, for comparison:"
sizes "$work/Disc/BDMV/STREAM"
