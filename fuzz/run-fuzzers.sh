#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/, seeds them, replays the kept
# regression inputs, runs each target for a bounded time and prints a table of
# executions, coverage and findings.
#
# Usage: fuzz/run-fuzzers.sh [seconds per target] [target...]
#   targets: playlist navigation restore_lines restore_file parameters console_keys image disc_model (all when none is named)
# Seeds: the generator's (make_seeds) and the real playlists in
# ../shared/fixtures/real beside the repository, when that folder exists.
# The corpus grows in build-fuzz/corpus/<target>; findings land in
# build-fuzz/findings/<target>/ and make the script fail.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build="$repo/build-fuzz"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(playlist navigation restore_lines restore_file parameters console_keys image disc_model)

clang=""
for candidate in clang++ clang++-14; do
  if command -v "$candidate" >/dev/null; then clang="$candidate"; break; fi
done
if [ -z "$clang" ]; then
  echo "run-fuzzers.sh: clang++ is missing (apt-get install clang)" >&2
  exit 1
fi

# libudfread's own source, checked as the Windows build takes it, so that the
# image target fuzzes the library with the engine's layer.
udfread_src="$build/udfread-src"
if [ ! -f "$udfread_src/src/udfread.c" ]; then
  "$repo/packaging/windows/build-libudfread.sh" --source "$udfread_src" >/dev/null
fi
clang_c="${clang/clang++/clang}"

echo "== Building the fuzz targets with $clang in $build"
(cd "$repo" && cmake --preset fuzz --log-level=WARNING -DCMAKE_CXX_COMPILER="$clang" \
  -DCMAKE_C_COMPILER="$clang_c" -DSARVO_UDFREAD_SOURCE="$udfread_src" >/dev/null)
cmake --build "$build" -j"$(jobs)" -- --quiet

seeds="$build/seeds"
rm -rf "$seeds"
"$build/make_seeds" "$seeds"
# The image target's seed: a generated disc with every folder, in a UDF image
# made as the tests make theirs, without its zero blocks.
mkdir -p "$seeds/image" "$build/tmp-seed"
"$build/bdgen" "$build/tmp-seed/disc" --clip 00001:5000 --clip 00002:100 --playlist 00001:00001,00002 \
  --playlist 00002:00002 --full >/dev/null
bash "$repo/tools/make-udf-image.sh" "$build/tmp-seed/disc" "$build/tmp-seed/disc.iso"
"$build/image_seed" "$build/tmp-seed/disc.iso" "$seeds/image/disc"
rm -rf "$build/tmp-seed"
real="$repo/../shared/fixtures/real"
if [ -d "$real" ]; then
  count=0
  while IFS= read -r -d '' file; do
    name="real-$(echo "${file#"$real"/}" | tr '/' '_')"
    cp "$file" "$seeds/playlist/$name"
    cp "$file" "$seeds/disc_model/$name"
    count=$((count + 1))
  done < <(find "$real" -type f -name '*.mpls' -print0)
  echo "== $count real playlists added to the seeds"
  while IFS= read -r -d '' file; do
    cp "$file" "$seeds/navigation/real-$(echo "${file#"$real"/}" | tr '/' '_')"
  done < <(find "$real" -type f \( -name 'index.bdmv' -o -name 'MovieObject.bdmv' \) -print0)
else
  echo "== No real fixtures at $real; generated seeds only"
fi

# The parameter target writes its files below TMPDIR.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
trap 'rm -rf "$build/tmp"' EXIT

rows=()
total_findings=0
for target in "${targets[@]}"; do
  binary="$build/${target}_fuzzer"
  [ -x "$binary" ] || { echo "run-fuzzers.sh: unknown target '$target'" >&2; exit 2; }
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$build/logs"
  rm -rf "$findings"
  mkdir -p "$findings"

  # Inputs that once found a fault must still pass.
  regressions=0
  replay_failed=0
  if [ -d "$repo/fuzz/regressions/$target" ]; then
    for input in "$repo/fuzz/regressions/$target"/*; do
      [ -f "$input" ] || continue
      regressions=$((regressions + 1))
      if ! "$binary" "$input" >"$build/logs/$target.replay.log" 2>&1; then
        echo "== $target: regression input $(basename "$input") fails again"
        cp "$input" "$findings/regression-$(basename "$input")"
        replay_failed=$((replay_failed + 1))
      fi
    done
  fi

  echo "== $target: fuzzing for $seconds s"
  rc=0
  timeout $((seconds + 120)) "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds/$target" >"$log" 2>&1 || rc=$?

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -1 || true)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  features=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corpus_size=$(find "$corpus" -type f | wc -l)
  found=$(find "$findings" -type f | wc -l)
  if [ "$rc" -ne 0 ] && [ "$found" -eq 0 ]; then
    found=1  # ended abnormally without leaving an input
  fi
  if [ "$found" -gt 0 ]; then
    echo "== $target: $found finding(s); the end of $log:"
    tail -40 "$log"
  fi
  total_findings=$((total_findings + found))
  rows+=("$(printf '%-14s %8s %12s %9s %9s %9s %8s %8s' "$target" "$seconds" "${executions:-?}" \
    "${per_second:-?}" "${cov:-?}" "${features:-?}" "$corpus_size" "$found") (regression inputs: $regressions)")
done

echo
printf '%-14s %8s %12s %9s %9s %9s %8s %8s\n' target seconds executions exec/s coverage features corpus findings
for row in "${rows[@]}"; do echo "$row"; done
[ "$total_findings" -eq 0 ]
