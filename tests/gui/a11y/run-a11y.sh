#!/usr/bin/env bash
# Runs check_a11y.py on its own session bus with the accessibility bus and a
# virtual X display, as a desktop with a screen reader would run the window.
# Ends 77 (skipped) only when one of the tools is missing, and says which.
#   run-a11y.sh WINDOW_PROGRAM ENGINE
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
missing=()
for tool in dbus-run-session xvfb-run; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi2-core)
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: missing ${missing[*]}"
  exit 77
fi

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$python" "$here/check_a11y.py" "$1" "$2"
