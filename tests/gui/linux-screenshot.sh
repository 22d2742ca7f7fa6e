#!/usr/bin/env bash
# Takes the documentation's picture of SarvoGUI on Linux (docs/sarvogui.png)
# as a user would see it: the program and the engine in /usr/local/bin, the
# sample disc in /home/user/Discs. Both folders are temporary ones mounted
# over the real ones in a mount namespace of this script's own, so nothing
# outside it sees them, and they go when it ends.
#
# Usage: tests/gui/linux-screenshot.sh OUTPUT.png [--before-start]
#   BUILD_DIR: the build folder (default: build), with bin/Sarvo and
#   bin/sarvogui_screenshot (cmake --build build --target sarvogui_screenshot)
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 OUTPUT.png [--before-start]" >&2; exit 2; }
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${BUILD_DIR:-$repo/build}/bin"
output="$(readlink -f "$1")"
shift
for program in Sarvo sarvogui_screenshot; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-picture.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/user/Discs" "$work/bin" "$work/out"
cp "$bin/Sarvo" "$bin/sarvogui_screenshot" "$work/bin/"

# Root mounts in a namespace of its own; anyone else maps itself to root in
# a user namespace first.
namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
# shellcheck disable=SC2016 # the inner script expands its own variables
"${namespace[@]}" env WORK="$work" bash -c '
  set -euo pipefail
  mount --bind "$WORK/home" /home
  mount --bind "$WORK/bin" /usr/local/bin
  mount --bind "$WORK/out" /tmp  # last: the work folder itself may be in /tmp
  cd /home/user
  HOME=/home/user TMPDIR=/tmp QT_QPA_PLATFORM=offscreen \
    /usr/local/bin/sarvogui_screenshot /tmp/picture.png --discs /home/user/Discs "$@"
' picture "$@"
cp "$work/out/picture.png" "$output"
echo "wrote $output"
