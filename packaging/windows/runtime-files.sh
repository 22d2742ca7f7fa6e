#!/usr/bin/env bash
# The files that SarvoGUI.exe needs beside it on Windows, besides Sarvo.exe:
# Qt's libraries and plugins from the kit and the mingw-w64 runtime. Prints
# one line per file, "SOURCE<TAB>PLACE" (PLACE relative to the program's
# folder). Used to deploy the build's bin/ folder and to pack the download.
#
# Usage: packaging/windows/runtime-files.sh KIT [--tests]
#   --tests  also what the QtTest programs need (Qt6Test.dll, the minimal and
#            offscreen platform plugins)
set -euo pipefail

kit="${1:?usage: windows-runtime.sh KIT [--tests]}"
tests=0
[ "${2:-}" = "--tests" ] && tests=1
triple=x86_64-w64-mingw32

files=(
  "$kit/bin/Qt6Core.dll" .
  "$kit/bin/Qt6Gui.dll" .
  "$kit/bin/Qt6Widgets.dll" .
  "$kit/plugins/platforms/qwindows.dll" platforms
  "$kit/plugins/styles/qwindowsvistastyle.dll" styles
)
if [ "$tests" = 1 ]; then
  files+=(
    "$kit/bin/Qt6Test.dll" .
    "$kit/plugins/platforms/qminimal.dll" platforms
    "$kit/plugins/platforms/qoffscreen.dll" platforms
  )
fi
# The C++ runtime of the compiler that built Qt and the programs.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  path="$("$triple-g++-posix" -print-file-name="$dll")"
  if [ "$path" = "$dll" ]; then  # not beside the compiler's own libraries
    path="/usr/$triple/lib/$dll"
  fi
  path="$(readlink -f "$path")"
  files+=("$path" .)
done

status=0
for ((i = 0; i < ${#files[@]}; i += 2)); do
  if [ ! -f "${files[i]}" ]; then
    echo "windows-runtime.sh: ${files[i]} is missing" >&2
    status=1
  fi
  printf '%s\t%s\n' "${files[i]}" "${files[i + 1]}"
done
exit "$status"
