#!/usr/bin/env bash
# Builds the engine, the generator and their tests with AddressSanitizer plus
# UndefinedBehaviorSanitizer (build-asan/) and with ThreadSanitizer
# (build-tsan/), and runs the whole test suite in each. The end-to-end tests
# run the sanitized engine too, so its two threads are checked as well.
#
# A sanitizer report fails the run even when it comes from a child process
# whose exit code a test does not look at: every report is written to a log
# folder, and any file found there afterwards is printed and counted.
#
# Usage: scripts/test-sanitizers.sh [address|thread]...   (both when none is named)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(address thread)

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    address) preset=asan ;;
    thread) preset=tsan ;;
    *) echo "test-sanitizers.sh: unknown sanitizer '$kind' (address or thread)" >&2; exit 2 ;;
  esac

  dir="$repo/build-$preset"
  echo "== $kind: configuring and building in $dir (preset $preset)"
  start=$(date +%s)
  (cd "$repo" && cmake --preset "$preset" --log-level=WARNING >/dev/null)
  cmake --build "$dir" -j"$(jobs)" -- --quiet

  logs="$dir/sanitizer-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  common="log_path=$logs/report:print_stacktrace=1"
  export ASAN_OPTIONS="$common:halt_on_error=1:detect_leaks=1:verify_asan_link_order=0"
  export UBSAN_OPTIONS="$common:halt_on_error=1"
  export TSAN_OPTIONS="$common:halt_on_error=1:second_deadlock_stack=1"

  echo "== $kind: running the test suite"
  result=0
  ctest --test-dir "$dir" --output-on-failure -j"$(test_jobs)" --timeout 900 || result=$?

  # Any file there that holds a report.
  reports=$( (grep -lE "ERROR: |WARNING: |runtime error" "$logs"/* 2>/dev/null || true) | wc -l)
  if [ "$reports" -gt 0 ]; then
    echo "== $kind: $reports sanitizer report file(s):"
    while IFS= read -r f; do
      echo "--- $f"
      sed -n 1,60p "$f"
    done < <(grep -lE "ERROR: |WARNING: |runtime error" "$logs"/*)
    result=1
  fi
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS
  echo "== $kind: ctest and reports: $([ $result -eq 0 ] && echo passed || echo FAILED)," \
       "$reports report(s), $(( $(date +%s) - start )) s"
  [ $result -eq 0 ] || status=1
done
exit $status
