#!/usr/bin/env bash
# Takes the documentation's picture of SarvoGUI.exe (docs/sarvogui-windows.png):
# the program with the windows platform plugin under wine on a virtual X
# display, driven as a user would (xdotool): the sample disc chosen in the
# folder dialog, a target typed in, -f ticked, playlist 00001 selected and a
# finished run. The programs are copied to "C:\Program Files\Sarvo" and the
# disc written to "C:\Discs" of a fresh wine prefix, so the picture shows
# Windows paths. Arial is drawn with Liberation Sans, of the same metrics.
#
# Usage: packaging/windows/screenshot.sh OUTPUT.png [DPI]
#   DPI: the screen's dots per inch for wine (96 = 100 %, 120 = 125 %,
#        144 = 150 %). Also writes OUTPUT-dialog.png, the folder dialog.
#   SARVO_GUI_DIR: the folder with SarvoGUI.exe, Sarvo.exe and their DLLs
#        (default: the unpacked zip that scripts/package.sh windows staged)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/wine-lib.sh"
fail() { die "$*"; }

[ $# -ge 1 ] || fail "usage: screenshot-windows.sh OUTPUT.png [DPI]"
output="$(readlink -f "$1")"
dpi="${2:-96}"
packaged=("$repo"/build-win64-gui/package/gui/Sarvo-*-windows-x64)  # the newest version sorts last
gui_dir="${SARVO_GUI_DIR:-${packaged[-1]}}"
bdgen="$repo/build/bin/bdgen"
[ -f "$gui_dir/SarvoGUI.exe" ] || fail "no SarvoGUI.exe in '$gui_dir' (bash scripts/package.sh windows)"
[ -x "$bdgen" ] || fail "no $bdgen (scripts/build.sh bdgen)"
command -v xdotool >/dev/null || fail "xdotool is missing: apt-get install xdotool"

work="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-screenshot.XXXXXX")"
gui_pid=""
trap 'end_gui_session "$work"' EXIT

export WINEPREFIX="$work/wine"
unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_SCALE_FACTOR
make_prefix
mkdir -p "$work/fb"
XVFB_EXTRA_ARGS="-fbdir $work/fb" start_xvfb "$work/x"
if [ "$dpi" != 96 ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi
wine wineboot </dev/null >/dev/null 2>&1

program_dir="$WINEPREFIX/drive_c/Program Files/Sarvo"
mkdir -p "$program_dir"
cp -r "$gui_dir"/. "$program_dir/"
"$bdgen" --sample "$WINEPREFIX/drive_c/Discs/Sample Disc" >/dev/null

# Saves the screen's rectangle X Y W H (from Xvfb's frame buffer, an XWD
# file) as a PNG.
snap() {
  python3 - "$work/fb/Xvfb_screen0" "$1" "$2" "$3" "$4" "$5" <<'PY'
import struct, sys, zlib
src, out = sys.argv[1], sys.argv[2]
x0, y0, w, h = map(int, sys.argv[3:7])
data = open(src, "rb").read()
head = struct.unpack(">25I", data[:100])
size, width, height, order, bpp, stride = head[0], head[4], head[5], head[7], head[11], head[12]
masks, ncolors = head[14:17], head[19]
assert bpp == 32, "expected a 32-bit frame buffer"
pixels = data[size + 12 * ncolors:]
shifts = [(m & -m).bit_length() - 1 for m in masks]
rows = []
for y in range(y0, y0 + h):
    row = bytearray(b"\0")
    line = pixels[y * stride:(y + 1) * stride]
    for x in range(x0, x0 + w):
        v = int.from_bytes(line[4 * x:4 * x + 4], "little" if order == 0 else "big")
        row += bytes((v & m) >> s for m, s in zip(masks, shifts))
    rows.append(bytes(row))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(out, "wb").write(png)
PY
}

# Waits up to 60 s for a window whose name matches $1 and prints its id.
wait_window() {
  wait_for_window "$1" 60 || fail "no window \"$1\" within 60 s"
}

# The window's rectangle: X Y W H.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Clicks at design position X Y (96-DPI pixels) of the window.
click() {
  local scale=$((dpi * 1000 / 96))
  xdotool mousemove --window "$window" $(($1 * scale / 1000)) $(($2 * scale / 1000)) click 1
  sleep 0.5
}

(cd "$program_dir" && exec wine ./SarvoGUI.exe) </dev/null >"$work/gui.log" 2>&1 &
gui_pid=$!
window="$(wait_window '^SarvoGUI$')"
sleep 1
# The window opens larger where the screen has room; the picture and the
# clicks below are at its design size (570 x 438 at 96 DPI).
xdotool windowsize "$window" $((570 * dpi / 96)) $((438 * dpi / 96))
sleep 1

# The source through the folder dialog, as a user picks it: the source
# button's menu, then "Folder…".
click 546 27
sleep 1
xdotool key Down Return
dialog="$(wait_window 'Blu-ray|Select Folder')"  # wine's dialog keeps its own title
sleep 2
read -r dx dy dw dh <<<"$(geometry "$dialog")"
snap "${output%.png}-dialog.png" "$dx" "$dy" "$dw" "$dh"
xdotool type --delay 20 'C:\Discs\Sample Disc'
xdotool key Return
sleep 2
if xdotool search --onlyvisible --name 'Blu-ray|Select Folder' >/dev/null 2>&1; then
  xdotool key Return  # a dialog that took the first Return to open the folder
  sleep 2
fi

# The target typed in, -f ticked, playlist 00001 selected (the list after
# the target's button and the three check boxes in the tab order) and kept
# in focus.
click 269 76
xdotool type --delay 20 'C:\Discs\Sample Disc - share'
click 20 145
click 269 76
xdotool key Tab Tab Tab Tab Tab Down
sleep 0.5

# Start, and wait until the engine has ended.
click 327 205
for ((i = 0; i < 600; i++)); do
  pgrep -f 'Sarvo\\Sarvo\.exe' >/dev/null || break
  sleep 0.1
done
xdotool mousemove 0 0
sleep 2
read -r wx wy ww wh <<<"$(geometry "$window")"
snap "$output" "$wx" "$wy" "$ww" "$wh"
echo "$output (${ww}x${wh}) and ${output%.png}-dialog.png (${dw}x${dh})"
