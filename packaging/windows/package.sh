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
# File names are compared and sorted byte by byte, in any user's language: in
# Turkish, "I" is no capital "i", and sort orders by the language's rules.
export LC_ALL=C.UTF-8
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

# The README of a download ("gui" or "engine"), from README.txt.in.
readme() { "$repo/packaging/windows/readme.sh" "$1" "$version"; }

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
  dlls="$(i686-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\s*DLL Name: //p')"
  if grep -iE '^(libstdc|libgcc|libwinpthread|qt6)' <<<"$dlls" >/dev/null; then
    die "the 32-bit $program needs DLLs beside it; it should carry its runtime"
  fi
done
readme engine >"$stage/README.txt.lf"
crlf "$stage/README.txt.lf" "$folder/README.txt"
rm "$stage/README.txt.lf"
licences "$folder" engine
pack "$stage" "$name"
