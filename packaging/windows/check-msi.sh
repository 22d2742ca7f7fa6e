#!/usr/bin/env bash
# Checks the Windows installer as a user gets it, under wine, in a fresh wine
# prefix on a virtual X display (Xvfb):
#   1. an older version's installer (the same files, one more, version
#      0.0.1) is installed with `msiexec /i ... /qn`;
#   2. this one is installed over it: one version is left (one uninstall
#      entry, with this version, its name, publisher and icon), the older
#      version's own file is gone, the entry carries the installed size and
#      the program's icon, every file of the installer is in
#      "Program Files\Sarvo" with its bytes, the Start-menu shortcut
#      "SarvoGUI" is there, and the programs are registered by name;
#   3. the installed Sarvo.exe makes a share copy of the sample disc, the
#      installed SarvoInfo.exe reports it as on Linux, and the
#      installed SarvoGUI.exe shows its window;
#   4. `msiexec /x ... /qn` removes every file, the folder, the shortcut, the
#      uninstall entry and the registration.
#
# Usage: packaging/windows/check-msi.sh [MSI]
#   Without MSI it checks dist/Sarvo-<version>-windows-x64.msi, which
#   `bash scripts/package.sh windows` writes.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/wine-lib.sh"
fail() { die "FAILED: $*"; }
started=$SECONDS
# Each step with the seconds since the start, so that a slow machine shows where its time goes.
step() { echo "== [$((SECONDS - started)) s] $*"; }

bdgen="$repo/build/bin/bdgen"
[ -x "$bdgen" ] || fail "no $bdgen to write the sample disc (scripts/build.sh bdgen)"
for tool in xdotool msiextract msiinfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing: bash scripts/install-deps.sh"
done
version="$(project_version)"
msi="$(readlink -f "${1:-$repo/dist/Sarvo-$version-windows-x64.msi}")"
[ -f "$msi" ] || fail "no installer at $msi (bash scripts/package.sh windows)"

work="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-msi-check.XXXXXX")"
gui_pid=""
trap 'end_gui_session "$work"' EXIT

step "the installer's files, and an older version's installer"
msiextract -C "$work/files" "$msi" >/dev/null
content="$(find "$work/files" -name SarvoGUI.exe -printf '%h\n')"
[ -n "$content" ] && [ -f "$content/Sarvo.exe" ] || fail "the installer holds no SarvoGUI.exe and Sarvo.exe"
older_version=0.0.1
[ "$(printf '%s\n' "$older_version" "$version" | sort -V | sed -n 1p)" = "$older_version" ] \
  && [ "$older_version" != "$version" ] || fail "version $version is not newer than $older_version"
cp -r "$content" "$work/older"
obsolete="only-in-the-older-version.txt"
echo "left by the older version" >"$work/older/$obsolete"
"$repo/packaging/windows/msi.sh" "$work/older" "$older_version" "$work/Sarvo-$older_version.msi"

export WINEPREFIX="$work/wine"
unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_SCALE_FACTOR
step "fresh wine prefix and virtual display"
make_prefix || fail "no wine prefix (above)"
start_xvfb "$work/x" || fail "no virtual display (above)"
raised wine wineboot </dev/null >/dev/null 2>&1 || fail "wine did not start on $DISPLAY"

program_dir="$WINEPREFIX/drive_c/Program Files/Sarvo"
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'

# Each msiexec starts once the prefix's processes from the step before have
# ended: wine's installer service may still be closing the last installation,
# and a second msiexec started meanwhile fails to start ("ShellExecuteEx
# failed") on a busy machine.
msiexec() {
  local status=0
  timeout 120 wineserver -w || fail "the wine processes of the last step did not end"
  raised wine msiexec "$@" /qn </dev/null >"$work/msiexec.log" 2>&1 || status=$?
  [ "$status" = 0 ] || { cat "$work/msiexec.log" >&2; fail "msiexec $* ended with $status"; }
}
# The uninstall entries named Sarvo, one "KEY<TAB>VERSION" line each.
sarvo_entries() {
  wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0; name = ""; version = "" }
    $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
    $1 == "DisplayVersion" { sub(/^ *DisplayVersion +REG_SZ +/, ""); version = $0 }
    /^$/ && name == "Sarvo" { print key "\t" version; name = "" }
    END { if (name == "Sarvo") print key "\t" version }'
}
value() {  # KEY NAME: the registry value's data, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
shortcut() { find "$WINEPREFIX/drive_c" -iname SarvoGUI.lnk 2>/dev/null; }

step "msiexec /i Sarvo-$older_version.msi /qn"
msiexec /i "$(winepath -w "$work/Sarvo-$older_version.msi")"
[ -f "$program_dir/$obsolete" ] || fail "the older version did not install $obsolete"
[ "$(sarvo_entries | cut -f2)" = "$older_version" ] || fail "after the older install: entries $(sarvo_entries)"

step "msiexec /i $(basename "$msi") /qn (the upgrade)"
msiexec /i "$(winepath -w "$msi")"
entries="$(sarvo_entries)"
[ "$(wc -l <<<"$entries")" = 1 ] && [ "$(cut -f2 <<<"$entries")" = "$version" ] \
  || fail "one uninstall entry with $version expected, found: ${entries:-none}"
key="$(cut -f1 <<<"$entries")"
[ "$(value "$key" Publisher)" = "Sarvo maintainers" ] || fail "publisher: '$(value "$key" Publisher)'"
# The entry's icon: Windows Installer keeps the product's icon (ARPPRODUCTICON)
# under the product code and shows it with the entry.
code="${key##*\\}"
cmp -s "$repo/gui/resources/icons/sarvogui.ico" "$WINEPREFIX/drive_c/windows/Installer/$code/SarvoGUI.ico" \
  || fail "no icon for the uninstall entry of $code"
[ -n "$(value "$key" UninstallString)" ] || fail "the uninstall entry has no uninstall command"
[ "$(value "$key" DisplayIcon)" = 'C:\Program Files\Sarvo\SarvoGUI.exe,0' ] \
  || fail "the uninstall entry's icon: '$(value "$key" DisplayIcon)'"
# The entry's size in KB of what is installed: the installer's ARPSIZE
# (Windows shows it; wine's msiexec writes EstimatedSize 0 whatever it says).
expected_kb=$(( ($(find "$content" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }') + 1023) / 1024 ))
arpsize="$(msiinfo export "$msi" Property | awk '$1 == "ARPSIZE" { print $2 }' | tr -d '\r')"
[ "$arpsize" = "$expected_kb" ] || fail "the installer's size for the uninstall entry: '$arpsize', expected $expected_kb KB"
[ ! -e "$program_dir/$obsolete" ] || fail "the upgrade left the older version's $obsolete"
(cd "$content" && find . -type f | sort) >"$work/expected.txt"
(cd "$program_dir" && find . -type f | sort) >"$work/installed.txt"
diff "$work/expected.txt" "$work/installed.txt" >&2 || fail "installed files differ from the installer's (above: - missing, + extra)"
while IFS= read -r file; do
  cmp -s "$content/$file" "$program_dir/$file" || fail "installed $file differs from the installer's"
done <"$work/expected.txt"
link="$(shortcut)"
[ -n "$link" ] && [ "$(wc -l <<<"$link")" = 1 ] || fail "one Start-menu shortcut SarvoGUI.lnk expected, found: ${link:-none}"
# The installer is per machine (ALLUSERS=1), which puts the shortcut in all
# users' Start menu on Windows; wine's msiexec puts it in the user's.
case "$link" in
  "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/SarvoGUI.lnk") ;;
  "$WINEPREFIX/drive_c/users/"*"/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/SarvoGUI.lnk") ;;
  *) fail "the shortcut is at $link, not in a Start menu's programs" ;;
esac
[ "$(msiinfo export "$msi" Property | awk '$1 == "ALLUSERS" { print $2 }' | tr -d '\r')" = 1 ] \
  || fail "the installer is not per machine (ALLUSERS is not 1)"
for program in Sarvo.exe SarvoGUI.exe SarvoInfo.exe; do
  registered="$(wine reg query "$app_paths\\$program" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')"
  # shellcheck disable=SC1003 # the backslash ends the folder's name; no quote is escaped
  [ "$registered" = 'C:\Program Files\Sarvo\'"$program" ] || fail "$program is not registered by name: '$registered'"
done
echo "   $version installed: $(wc -l <"$work/installed.txt") files, the shortcut ${link#"$WINEPREFIX/drive_c/"}, uninstall entry $key"

step "the installed Sarvo.exe: share copy (-F) of the sample disc"
share_copy_works "$program_dir" "$work" "$bdgen" || fail "the installed engine (above)"

step "the installed SarvoInfo.exe: the sample disc's report"
disc_report_works "$program_dir" "$work" || fail "the installed disc report (above)"

step "the installed SarvoGUI.exe: starts and shows its window"
gui_shows_window "$program_dir" "$work/gui.log" || { cat "$work/gui.log" >&2; fail "SarvoGUI.exe showed no window titled SarvoGUI"; }
end_gui || fail "(above)"

step "msiexec /x $(basename "$msi") /qn"
msiexec /x "$(winepath -w "$msi")"
[ ! -e "$program_dir" ] || fail "left after the uninstall: $(cd "$program_dir" && find . | sed -n 1,5p | tr '\n' ' ')"
[ -z "$(shortcut)" ] || fail "the shortcut is left: $(shortcut)"
[ -z "$(sarvo_entries)" ] || fail "the uninstall entry is left: $(sarvo_entries)"
for program in Sarvo.exe SarvoGUI.exe SarvoInfo.exe; do
  ! wine reg query "$app_paths\\$program" >/dev/null 2>&1 || fail "the registration of $program is left"
done
echo "== $(basename "$msi"): checked in $((SECONDS - started)) s"
