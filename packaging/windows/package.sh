#!/usr/bin/env bash
# Packs the Windows downloads into dist/ (run through `scripts/package.sh windows`):
#   Sarvo-<version>-windows-x64.zip          SarvoGUI.exe, Sarvo.exe and SarvoInfo.exe (64-bit) with
#                                             the Qt and mingw-w64 runtime DLLs they need
#   Sarvo-<version>-windows-x64.msi          the same files as an installer (msi.sh)
#   Sarvo-<version>-windows-x86-engine.zip   the 32-bit Sarvo.exe and SarvoInfo.exe alone
# each with a README.txt (CR LF) and the licences of what they carry. The version
# is the project's (project(Sarvo VERSION ...) in CMakeLists.txt).
#
# Builds with packaging/windows/build.sh (win32 and win64-gui, Release), which
# needs Qt for mingw-w64 (packaging/windows/qt-mingw-kit.sh). The stage folders are in
# build-win64-gui/package/. Dates in the zips are those of the last commit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
dist="$repo/dist"

version="$(project_version)"
command -v zip >/dev/null || die "zip is missing: apt-get install zip"
kit="$("$repo/packaging/windows/qt-mingw-kit.sh")" || die "no Qt for mingw-w64 (above)"
udfread="$("$repo/packaging/windows/build-libudfread.sh")" || die "no libudfread for mingw-w64 (above)"
epoch="$(source_date)"
# strip and the linker date a Windows program by SOURCE_DATE_EPOCH when it is
# set, and by the clock otherwise.
export SOURCE_DATE_EPOCH="$epoch"

BUILD_TYPE=Release "$repo/packaging/windows/build.sh" win32 win64-gui
gui_bin="$repo/build-win64-gui/bin"
engine32="$repo/build-win32/bin/Sarvo.exe"
info32="$repo/build-win32/bin/SarvoInfo.exe"
stage_root="$repo/build-win64-gui/package"
rm -rf "$stage_root"

# Text files for Windows: CR LF line ends (none doubled).
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

# The README's parts: $1 is "gui" or "engine".
readme() {
  cat <<EOF
Sarvo $version for Windows
$([ "$1" = gui ] && echo "64-bit, with the desktop front-end SarvoGUI" || echo "32-bit console engine")

Sarvo makes small, shareable copies of Blu-ray disc folders (a BDMV folder
kept on a disk) and can later bring a specially prepared copy back to the full
sizes of its stream files.

A share copy holds a disc's navigation files and folders plus the first
20,951,040 bytes of the selected clips, so a disc's structure travels in a few
hundred MB. A restore preparation (-r) also writes what a later restore (-R)
needs to rebuild each clip in place at its true size.

EOF
  if [ "$1" = gui ]; then
    cat <<'EOF'
Starting
--------
Unpack the whole folder anywhere (nothing is installed; deleting the folder
removes it) and start SarvoGUI.exe. Keep the files together: SarvoGUI.exe runs
Sarvo.exe from its own folder, and needs the DLLs and the folders platforms
and styles beside it.

In the window, type, browse or drop a source folder (a folder holding BDMV) and
a target folder. The lists show the source's playlists and clips; a selection
in them chooses what is copied. Tick -F, -f or -r, and press Start: the
engine's output appears in the window, and Stop ends the engine. A source that
holds BDMV\STREAM\restore.disc is a prepared copy: the button then reads
"Start restore". With -F ticked the command line shown also carries a ticked
-r, but the engine is run without it: -F copies heads only.

Sarvo.exe also runs on its own, in a Command Prompt or PowerShell window:

EOF
  else
    cat <<'EOF'
Starting
--------
Unpack Sarvo.exe anywhere and run it in a Command Prompt or PowerShell window.
It is one file and needs nothing else; it runs on 32-bit and 64-bit Windows.

EOF
  fi
  cat <<'EOF'
Sarvo.exe [options] "Source"
  -t "Target"     target folder, created when missing
                  (default: "Sarvo - <name>" inside the source)
  -f              full structure: all folders of the disc structure are copied
  -F              full structure and the head of every clip
  -p 00000,00002  the clips of these playlists
  -m 00001        these clips (added after the playlists' clips)
  -r              prepare a later restore
  -R              restore a prepared folder (the source); everything else is ignored
  -h              help
  @file           read the parameters from a file, one per line
                  (must be the first parameter)

Without -p, -m and -F the single largest clip is taken. The source is always
the last parameter, and each option stands alone (-F -r, not -Fr). A file
params.txt beside Sarvo.exe is read automatically when it exists and is not
empty and the command line holds parameters but no @file and no -h; its lines
then take the place of the command line's parameters. Typing e and ENTER
stops a run.

Example:
  Sarvo.exe -f -p 00001 -t "D:\Share\Movie" "D:\Discs\Movie"

SarvoInfo.exe "Source" writes a report of a disc folder or image as JSON
(--text: as a table): its playlists with lengths, chapters, clips, angles and
audio and subtitle languages, its clips with their sizes, the disc's title and
the main title, with the reason each other playlist was passed over. Exit
codes 1 and 2 as below.

Exit codes
----------
   0  all OK (also after the help)
   1  no source folder (nor a disc image file)
   2  no disc structure found (BDMV with CLIPINF, PLAYLIST and STREAM)
   3  no target folder (not found and could not be created)
   4  no restore.disc in the folder to restore
   7  parameter file not found
   8  parameter file is empty (only for a file named with @)
   9  wrong parameters
  99  a copy or restore failed; the report's "Error Text" says why
  -1  stopped by the user

EOF
  if [ "$1" = gui ]; then
    cat <<'EOF'
Licences
--------
SarvoGUI uses Qt 6.4.2 (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the
plugins in platforms and styles) under the GNU Lesser General Public License
version 3 (licenses\Qt-LGPL-3.0.txt, which builds on licenses\GPL-3.0.txt).
Qt is used as shared libraries, unmodified: built from Debian's source package
qt6-base 6.4.2+dfsg-10 (https://sources.debian.org/src/qt6-base/6.4.2+dfsg-10/,
or "apt-get source qt6-base=6.4.2+dfsg-10" on Debian 12) for Windows with
mingw-w64. You may replace these DLLs with your own build of that Qt version.

libstdc++-6.dll and libgcc_s_seh-1.dll are GCC's runtime libraries (GPL
version 3 with the GCC Runtime Library Exception 3.1, licenses\GCC-runtime.txt);
libwinpthread-1.dll is mingw-w64's thread library (licenses\mingw-w64.txt).
Sarvo.exe carries these runtime libraries built in.
EOF
  else
    cat <<'EOF'
Licences
--------
Sarvo.exe carries GCC's runtime libraries built in (GPL version 3 with the GCC
Runtime Library Exception 3.1: licenses\GCC-runtime.txt, licenses\GPL-3.0.txt)
and mingw-w64's thread library (licenses\mingw-w64.txt).
EOF
  fi
  cat <<'EOF'

Sarvo.exe reads disc images with libudfread 1.1.2, linked in statically, under
the GNU Lesser General Public License version 2.1
(licenses\libudfread-LGPL-2.1.txt). Its source, Debian's source package
libudfread 1.1.2-1, is in licenses\libudfread-source; with Sarvo's own source
you may build Sarvo.exe again with a changed libudfread.
EOF
}

# The runtime licences (from Debian's packages of the compilers), and Qt's.
licences() {
  local dir="$1/licenses"
  mkdir -p "$dir"
  crlf /usr/share/common-licenses/GPL-3 "$dir/GPL-3.0.txt"
  crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/GCC-runtime.txt"
  crlf "$udfread/COPYING" "$dir/libudfread-LGPL-2.1.txt"
  mkdir -p "$dir/libudfread-source"
  cp "$udfread/source/"* "$dir/libudfread-source/"
  if [ "$2" = gui ]; then
    crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$dir/mingw-w64.txt"
    crlf "$kit/LGPL-3.0-only.txt" "$dir/Qt-LGPL-3.0.txt"
  else
    crlf /usr/share/doc/mingw-w64-i686-dev/copyright "$dir/mingw-w64.txt"
  fi
}

# Zips STAGE/NAME into dist/NAME.zip, the same bytes for the same files.
pack() {
  local stage="$1" name="$2" zip="$dist/$2.zip"
  find "$stage/$name" -exec touch -h -d "@$epoch" {} +
  mkdir -p "$dist"
  rm -f "$zip"
  (cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$zip" -@)
  echo "== Wrote ${zip#"$repo"/} ($(stat -c %s "$zip") bytes)"
}

# A DLL that a program imports is Windows' own when the mingw-w64 sysroot has
# an import library for it (libkernel32.a ...) or it is an API set
# (api-ms-win-...); every other one must be in the folder, and every DLL in
# the folder must be wanted.
check_dlls() {
  local folder="$1" file dll lower missing="" used=""
  while IFS= read -r -d '' file; do
    while read -r dll; do
      lower="$(tr '[:upper:]' '[:lower:]' <<<"$dll")"
      used+="$lower"$'\n'
      case "$lower" in api-ms-win-* | ext-ms-win-*) continue ;; esac  # Windows' API sets
      if [ ! -f "$folder/$dll" ] && [ ! -f "/usr/x86_64-w64-mingw32/lib/lib${lower%.dll}.a" ]; then
        missing+=" $dll (for ${file#"$folder"/})"
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done < <(find "$folder" -iname '*.exe' -print0 -o -iname '*.dll' -print0)
  [ -z "$missing" ] || die "DLLs missing from the package:$missing"
  for file in "$folder"/*.dll; do
    lower="$(basename "$file" | tr '[:upper:]' '[:lower:]')"
    grep -qxF "$lower" <<<"$used" || die "$(basename "$file") is in the package but nothing uses it"
  done
}

# --- the 64-bit download with SarvoGUI -------------------------------------
name="Sarvo-$version-windows-x64"
stage="$stage_root/gui"
folder="$stage/$name"
mkdir -p "$folder"
cp "$gui_bin/Sarvo.exe" "$gui_bin/SarvoGUI.exe" "$gui_bin/SarvoInfo.exe" "$folder/"
"$repo/packaging/windows/runtime-files.sh" "$kit" | while IFS=$'\t' read -r source place; do
  mkdir -p "$folder/$place"
  cp "$source" "$folder/$place/"
done
find "$folder" \( -iname '*.exe' -o -iname '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
check_dlls "$folder"
readme gui >"$stage/README.txt.lf"
crlf "$stage/README.txt.lf" "$folder/README.txt"
rm "$stage/README.txt.lf"
licences "$folder" gui
pack "$stage" "$name"
"$repo/packaging/windows/msi.sh" "$folder" "$version" "$dist/$name.msi"
echo "== Wrote ${dist#"$repo"/}/$name.msi ($(stat -c %s "$dist/$name.msi") bytes)"

# --- the 32-bit engine ------------------------------------------------------
name="Sarvo-$version-windows-x86-engine"
stage="$stage_root/engine"
folder="$stage/$name"
mkdir -p "$folder"
cp "$engine32" "$info32" "$folder/"
for program in Sarvo.exe SarvoInfo.exe; do
  i686-w64-mingw32-strip --strip-unneeded "$folder/$program"
  if i686-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\s*DLL Name: //p' \
     | grep -qiE '^(libstdc|libgcc|libwinpthread|qt6)'; then
    die "the 32-bit $program needs DLLs beside it; it should carry its runtime"
  fi
done
readme engine >"$stage/README.txt.lf"
crlf "$stage/README.txt.lf" "$folder/README.txt"
rm "$stage/README.txt.lf"
licences "$folder" engine
pack "$stage" "$name"
