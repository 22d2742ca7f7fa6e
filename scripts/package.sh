#!/usr/bin/env bash
# Builds an installable package of Sarvo and SarvoGUI into dist/.
#
#   bash scripts/package.sh linux     dist/sarvo_<version>_<arch>.deb
#   bash scripts/package.sh windows   dist/Sarvo-<version>-windows-x64.zip,
#                                     dist/Sarvo-<version>-windows-x64.msi and
#                                     dist/Sarvo-<version>-windows-x86-engine.zip
#
# The version is the one in the root CMakeLists.txt (project(Sarvo VERSION ...)).
# The work is done by packaging/linux/package.sh and packaging/windows/package.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case "${1:-}" in
  linux)
    "$repo/scripts/install-deps.sh"
    "$repo/packaging/linux/package.sh"
    ;;
  windows)
    "$repo/scripts/install-deps.sh"
    "$repo/packaging/windows/package.sh"
    ;;
  *)
    echo "usage: bash scripts/package.sh linux|windows" >&2
    exit 2
    ;;
esac
