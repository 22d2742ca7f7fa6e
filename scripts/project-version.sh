#!/usr/bin/env bash
# Prints the project's version from the one place it is set:
# project(Sarvo VERSION ...) in the root CMakeLists.txt.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="$(sed -n 's/^project(Sarvo VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
if [ -z "$version" ]; then
  echo "project-version.sh: no project(Sarvo VERSION ...) in CMakeLists.txt" >&2
  exit 1
fi
echo "$version"
