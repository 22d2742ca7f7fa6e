#!/usr/bin/env bash
# A short fuzzing pass for CI: every fuzz target for a bounded time (30 s each
# unless FUZZ_SECONDS says otherwise), failing on any finding.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
exec "$repo/fuzz/run-fuzzers.sh" "${FUZZ_SECONDS:-30}" "$@"
