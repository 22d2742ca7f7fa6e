#!/usr/bin/env bash
# Builds everything (Linux programs and both Windows engines), runs every
# test, and builds, checks and compares what users download. Each step's time
# is printed as it ends, and all of them at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

timings=()
step() {
  local name="$1" start=$SECONDS
  shift
  echo "== $name"
  "$@"
  timings+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
  echo "== $name: $((SECONDS - start)) s"
}
summary() {
  echo "== times of the steps (total $SECONDS s):"
  printf '%s\n' "${timings[@]}"
}
trap summary EXIT

step "shell scripts checked" "$repo/scripts/check-scripts.sh"
step "packages installed" "$repo/scripts/install-deps.sh"
step "paths checked" "$repo/scripts/check-paths.sh"
# SarvoGUI.exe and its tests under wine need Qt for mingw-w64: the packed kit
# beside the repository or the one in the cache, else it is built once from
# Debian's source (about an hour on 2 cores) and cached for later runs.
qt_kit() { "$repo/packaging/windows/qt-mingw-kit.sh" -q >/dev/null || "$repo/packaging/windows/build-qt-mingw.sh"; }
step "Qt for mingw-w64" qt_kit
# The Windows engine's tests run under wine (label "wine").
configure() { (cd "$repo" && cmake --preset native -DSARVO_WINE_TESTS=ON --log-level=WARNING >/dev/null); }
step "configured" configure
step "Linux programs built" "$repo/scripts/build.sh"
step "Windows programs built" "$repo/packaging/windows/build.sh"
step "ctest (with the wine suites)" ctest --test-dir "$repo/build" --output-on-failure -j"$(test_jobs)" --timeout 900
deb() { "$repo/scripts/package.sh" linux && "$repo/packaging/linux/check-deb.sh" "$repo"/dist/sarvo_*.deb; }
step ".deb built, installed, run and purged" deb
step "Windows zip checked under wine" "$repo/packaging/windows/check-zip.sh"
step "installer installed, upgraded and removed under wine" "$repo/packaging/windows/check-msi.sh"
step "downloads rebuilt elsewhere and compared" "$repo/packaging/check-reproducible.sh"
# The whole suite again under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer, then a short pass of every fuzz target.
step "sanitizers" "$repo/scripts/test-sanitizers.sh"
step "fuzz smoke" "$repo/scripts/fuzz-smoke.sh"
