#!/usr/bin/env bash
# Builds everything (Linux programs and both Windows engines), runs every
# test, and builds, checks and compares what users download.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$repo/scripts/install-deps.sh"
"$repo/scripts/check-paths.sh"
# SarvoGUI.exe and its tests under wine need Qt for mingw-w64: the packed kit
# beside the repository or the one in the cache, else it is built once from
# Debian's source (about an hour on 2 cores) and cached for later runs.
"$repo/packaging/windows/qt-mingw-kit.sh" -q >/dev/null || "$repo/packaging/windows/build-qt-mingw.sh"
# The Windows engine's tests run under wine (label "wine").
(cd "$repo" && cmake --preset native -DSARVO_WINE_TESTS=ON --log-level=WARNING >/dev/null)
"$repo/scripts/build.sh"
"$repo/packaging/windows/build.sh"
ctest --test-dir "$repo/build" --output-on-failure -j2 --timeout 900
"$repo/scripts/package.sh" linux; "$repo/packaging/linux/check-deb.sh" "$repo"/dist/sarvo_*.deb  # the .deb installed, run and purged
"$repo/packaging/windows/check-zip.sh"  # the Windows zip packed, unpacked and run under wine as a user gets it
"$repo/packaging/windows/check-msi.sh"  # the installer installed, upgraded and removed under wine
"$repo/packaging/check-reproducible.sh"  # a second build elsewhere gives the same .deb, zips and .msi
# The whole suite again under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer, then a short pass of every fuzz target.
"$repo/scripts/test-sanitizers.sh"
"$repo/scripts/fuzz-smoke.sh"
