# Shell functions for running Windows programs under wine: a virtual X
# display and a wine prefix whose Arial is Liberation Sans. Sourced by the
# checks beside it and by the wine tests in tests/wine/; brings
# scripts/lib.sh along and sets the quiet wine environment (wine_env).
#
# Every Qt program under wine needs an X display, even a test that shows no
# window: Qt's event dispatcher on Windows makes a hidden window.

# shellcheck source=../../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
wine_env

# Starts Xvfb on a free display, in its own session and without any of our
# output streams, so that it outlives the caller when asked to (a test
# fixture) and holds no pipe open. Sets DISPLAY and XVFB_PID; the display
# number also goes to DIR/display. Fails with the reason. XVFB_EXTRA_ARGS
# adds options (-fbdir DIR: the screen as an XWD file, for pictures).
#   start_xvfb DIR
start_xvfb() {
  local dir="$1" i
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is missing: apt-get install xvfb" >&2
    return 1
  fi
  mkdir -p "$dir"
  rm -f "$dir/display" "$dir/display.new"
  # -displayfd: Xvfb picks the display and writes its number once it takes
  # connections.
  # shellcheck disable=SC2086 # XVFB_EXTRA_ARGS: more options, word by word
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp ${XVFB_EXTRA_ARGS:-} \
    3>"$dir/display.new" </dev/null >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for ((i = 0; i < 300; i++)); do
    if [ -s "$dir/display.new" ] && [ "$(tail -c1 "$dir/display.new" | od -An -c | tr -d ' ')" = '\n' ]; then
      DISPLAY=":$(tr -d '\n' <"$dir/display.new")"
      export DISPLAY XVFB_PID
      mv "$dir/display.new" "$dir/display"
      echo "$XVFB_PID" >"$dir/xvfb.pid"
      return 0
    fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      tail -n 5 "$dir/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  kill "$XVFB_PID" 2>/dev/null || true
  echo "Xvfb took no connections within 30 s (log: $dir/xvfb.log)" >&2
  return 1
}

# Ends the Xvfb that start_xvfb left in DIR.
#   stop_xvfb DIR
stop_xvfb() {
  local pid
  pid="$(cat "$1/xvfb.pid" 2>/dev/null || true)"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
  fi
  rm -f "$1/xvfb.pid" "$1/display"
}

# Ends what a check left running for the folder DIR (the program whose id is
# in gui_pid, the wine server, the Xvfb that start_xvfb left in DIR/x) and
# removes DIR.
#   end_gui_session DIR
end_gui_session() {
  [ -n "${gui_pid:-}" ] && kill "$gui_pid" 2>/dev/null
  "$(wine_server)" -k 2>/dev/null
  stop_xvfb "$1/x"
  rm -rf "$1"
}

# Makes the wine prefix WINEPREFIX when it is not there yet, with
# Arial, Times New Roman and Courier New drawn with the Liberation fonts of
# the same metrics (fonts-liberation), as on a Windows desktop. Fails with
# the reason.
make_prefix() {
  if ! command -v wine >/dev/null; then
    echo "wine is missing: apt-get install --no-install-recommends wine wine64" >&2
    return 1
  fi
  # Read whole: grep -q leaves at the first match, and under pipefail the
  # writer's SIGPIPE would fail the test by chance.
  local fonts
  fonts=$(fc-list 2>/dev/null || true)
  if [[ $fonts != *"Liberation Sans"* ]]; then
    echo "the Liberation fonts are missing: apt-get install fonts-liberation" >&2
    return 1
  fi
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.sarvo-fonts" ] && return 0
  mkdir -p "$WINEPREFIX"
  if ! wine wineboot -i </dev/null >/dev/null 2>&1; then
    echo "wine could not make the prefix $WINEPREFIX" >&2
    return 1
  fi
  local reg="$WINEPREFIX/drive_c/sarvo-fonts.reg"
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"Arial"="Liberation Sans"' \
    '"Times New Roman"="Liberation Serif"' \
    '"Courier New"="Liberation Mono"' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    '"Arial"="Liberation Sans"' '' >"$reg"
  wine regedit /S 'C:\sarvo-fonts.reg' </dev/null >/dev/null 2>&1
  rm -f "$reg"
  "$(wine_server)" -w  # the prefix is complete once the server has written it
  if ! grep -q '"Arial"="Liberation Sans"' "$WINEPREFIX/user.reg"; then
    echo "the font replacements did not reach $WINEPREFIX/user.reg" >&2
    return 1
  fi
  touch "$WINEPREFIX/.sarvo-fonts"
}

# Runs Sarvo.exe from FOLDER under wine on the sample disc (BDGEN --sample)
# with -F into WORK/discs and checks the share copy on disk: exit code 0,
# every clip's head at its right size and bytes, the navigation files there.
# Fails with the reason.
#   share_copy_works FOLDER WORK BDGEN
share_copy_works() {
  local folder="$1" work="$2" bdgen="$3" source_disc="$2/discs/Sample Disc" target="$2/discs/Share"
  local status=0 head=20951040 clip size want copy got nav
  rm -rf "$work/discs"
  "$bdgen" --sample "$source_disc" >/dev/null || { echo "$bdgen --sample failed" >&2; return 1; }
  (cd "$folder" && raised wine ./Sarvo.exe -F -t "$(winepath -w "$target")" "$(winepath -w "$source_disc")") \
    </dev/null >"$work/engine.log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    cat "$work/engine.log" >&2
    echo "Sarvo.exe ended with $status" >&2
    return 1
  fi
  for clip in "$source_disc"/BDMV/STREAM/*.m2ts; do
    size="$(stat -c %s "$clip")"
    want=$((size < head ? size : head))
    copy="$target/BDMV/STREAM/$(basename "$clip")"
    [ -f "$copy" ] || { echo "no $(basename "$clip") in the share copy" >&2; return 1; }
    got="$(stat -c %s "$copy")"
    [ "$got" = "$want" ] || { echo "$(basename "$clip"): $got bytes in the share copy, $want expected" >&2; return 1; }
    cmp -s -n "$want" "$clip" "$copy" || { echo "$(basename "$clip"): the head differs from the source" >&2; return 1; }
  done
  for nav in index.bdmv MovieObject.bdmv PLAYLIST/00001.mpls CLIPINF/00001.clpi; do
    cmp -s "$source_disc/BDMV/$nav" "$target/BDMV/$nav" || { echo "BDMV/$nav not copied" >&2; return 1; }
  done
  echo "   exit code 0, $(ls "$target/BDMV/STREAM" | wc -l) clip heads right"
}

# Runs SarvoInfo.exe from FOLDER on the sample disc that share_copy_works
# wrote, and compares its JSON report with the one the Linux build's
# SarvoInfo (build/bin) gives for the same disc, but for the source's path
# and the line ends.
#   disc_report_works FOLDER WORK
disc_report_works() {
  local folder="$1" work="$2" source_disc="$2/discs/Sample Disc" native="$repo/build/bin/SarvoInfo" status=0
  [ -x "$native" ] || { echo "no $native to compare with (scripts/build.sh SarvoInfo)" >&2; return 1; }
  [ -d "$source_disc" ] || { echo "no sample disc at $source_disc" >&2; return 1; }
  (cd "$folder" && wine ./SarvoInfo.exe "$(winepath -w "$source_disc")") </dev/null >"$work/report.json" \
    2>"$work/report.log" || status=$?
  if [ "$status" != 0 ]; then
    cat "$work/report.log" >&2
    echo "SarvoInfo.exe ended with $status" >&2
    return 1
  fi
  "$native" "$source_disc" >"$work/report-native.json" || { echo "$native failed" >&2; return 1; }
  if ! diff <(tr -d '\r' <"$work/report.json" | grep -v '^  "source": ') \
            <(grep -v '^  "source": ' "$work/report-native.json") >&2; then
    echo "SarvoInfo.exe's report differs from the Linux one (above)" >&2
    return 1
  fi
  grep -q '^  "mainPlaylist": "00001",' "$work/report-native.json" || { echo "no main title 00001 in the report" >&2; return 1; }
  echo "   exit code 0, the report as on Linux ($(wc -l <"$work/report-native.json") lines, main title 00001)"
}

# Starts SarvoGUI.exe from FOLDER (its output in LOG) and waits up to 60 s
# for its window; the program's id is left in gui_pid. Succeeds when the
# window "SarvoGUI" shows while the program runs, at least 570 x 416 (the
# window's design size at 96 DPI); a smaller window of that name is a
# message box that reports a failed start.
#   gui_shows_window FOLDER LOG
gui_shows_window() {
  local id
  (cd "$1" && exec wine ./SarvoGUI.exe) </dev/null >"$2" 2>&1 &
  gui_pid=$!
  id="$(wait_for_window '^SarvoGUI$' 60 "$gui_pid")" || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  [ "$WIDTH" -ge 570 ] && [ "$HEIGHT" -ge 416 ] && kill -0 "$gui_pid" 2>/dev/null
}

# Ends the SarvoGUI.exe of gui_pid and waits up to 10 s until its window has gone.
end_gui() {
  local i
  kill "$gui_pid" 2>/dev/null || true
  wait "$gui_pid" 2>/dev/null || true
  gui_pid=""
  for ((i = 0; i < 100; i++)); do
    xdotool search --name '^SarvoGUI$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "the window SarvoGUI stayed after the program was ended" >&2
  return 1
}
