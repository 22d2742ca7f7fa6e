#!/usr/bin/env bash
# Checks the Windows download as a user gets it. The zip is unpacked into an
# empty folder outside the build trees and run from there under wine, in a
# fresh wine prefix on a virtual X display (Xvfb):
#   1. Sarvo.exe makes a share copy (-F) of the sample disc (build/bin/bdgen
#      --sample): exit code 0, every clip's head at its right size, the
#      navigation files there;
#   1b. SarvoInfo.exe reports that disc as the Linux build's SarvoInfo does;
#   2. SarvoGUI.exe starts with the windows platform plugin and shows its
#      window titled "SarvoGUI" (xdotool), at least as large as its design,
#      and is ended;
#   3. the same start from a copy without Qt6Widgets.dll, and from one
#      without the platform plugin, must fail, so that a file missing from
#      the zip cannot pass step 2. (Without the plugin Qt reports the failure
#      in a small message box titled "SarvoGUI": hence the size.)
#
# Usage: packaging/windows/check-zip.sh [ZIP]
#   Without ZIP it packs dist/Sarvo-<version>-windows-x64.zip first
#   (scripts/package.sh windows) and checks that.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/wine-lib.sh"
fail() { die "FAILED: $*"; }
started=$SECONDS
# Each step with the seconds since the start, so that a slow machine shows where its time goes.
step() { echo "== [$((SECONDS - started)) s] $*"; }

bdgen="$repo/build/bin/bdgen"
[ -x "$bdgen" ] || fail "no $bdgen to write the sample disc (scripts/build.sh bdgen)"
command -v xdotool >/dev/null || fail "xdotool is missing: apt-get install xdotool"
command -v unzip >/dev/null || fail "unzip is missing: apt-get install unzip"

if [ $# -ge 1 ]; then
  zip="$(readlink -f "$1")"
else
  bash "$repo/scripts/package.sh" windows
  version="$(project_version)"
  zip="$repo/dist/Sarvo-$version-windows-x64.zip"
fi
[ -f "$zip" ] || fail "no zip at $zip"

work="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-zip-check.XXXXXX")"
gui_pid=""
trap 'end_gui_session "$work"' EXIT

step "unpacking $(basename "$zip") into an empty folder"
mkdir "$work/user"
unzip -q "$zip" -d "$work/user"
folder="$(find "$work/user" -mindepth 1 -maxdepth 1 -type d)"
[ "$(wc -l <<<"$folder")" = 1 ] && [ -f "$folder/SarvoGUI.exe" ] \
  || fail "the zip should hold one folder with SarvoGUI.exe in it"
[ -s "$folder/README.txt" ] && [ "$(grep -c '' "$folder/README.txt")" = "$(grep -c $'\r$' "$folder/README.txt")" ] \
  || fail "README.txt must be there, with CR LF line ends"

# Nothing of ours leaks in: a fresh prefix, no Qt settings of the caller's.
export WINEPREFIX="$work/wine"
unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_SCALE_FACTOR
step "fresh wine prefix and virtual display"
make_prefix || fail "no wine prefix (above)"
start_xvfb "$work/x" || fail "no virtual display (above)"
wine wineboot </dev/null >/dev/null 2>&1 || fail "wine did not start on $DISPLAY"

step "Sarvo.exe: share copy (-F) of the sample disc"
share_copy_works "$folder" "$work" "$bdgen" || fail "the share copy under wine (above)"

step "SarvoInfo.exe: the sample disc's report"
[ -f "$folder/SarvoInfo.exe" ] || fail "the zip holds no SarvoInfo.exe"
disc_report_works "$folder" "$work" || fail "the disc report under wine (above)"

step "SarvoGUI.exe: starts and shows its window"
gui_shows_window "$folder" "$work/gui.log" || { cat "$work/gui.log" >&2; fail "SarvoGUI.exe showed no window titled SarvoGUI"; }
window="$(xdotool search --name '^SarvoGUI$' | sed -n 1p)"
echo "   window $window: \"$(xdotool getwindowname "$window")\", $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
end_gui || fail "(above)"

for missing in Qt6Widgets.dll platforms/qwindows.dll; do
  step "the check itself: a copy without $missing must fail it"
  rm -rf "$work/broken"
  cp -r "$folder" "$work/broken"
  rm "$work/broken/$missing"
  if gui_shows_window "$work/broken" "$work/gui.log"; then
    fail "SarvoGUI.exe showed its window without $missing: this check cannot see a missing file"
  fi
  end_gui || fail "(above)"
  echo "   no window, as it should be"
done

echo "== $(basename "$zip"): checked in $((SECONDS - started)) s"
