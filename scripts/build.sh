#!/usr/bin/env bash
# Configures and builds in build/ (the CMake preset "native"): everything, or
# only the targets named.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
(cd "$repo" && cmake --preset native --log-level=WARNING >/dev/null)
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$repo/build" -j"$(jobs)" "${targets[@]}" -- --quiet
