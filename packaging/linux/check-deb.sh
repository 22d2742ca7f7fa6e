#!/usr/bin/env bash
# Checks the Debian package as a user gets it, on this machine: lintian, an
# install over an older version, a second install, the programs from the PATH
# on a generated disc (share copy, -F -r, -R, the disc report), SarvoGUI started on its own,
# the manual pages, desktop entry and AppStream metadata as installed, and a
# purge that leaves nothing of the package behind.
#
#   bash packaging/linux/check-deb.sh dist/sarvo_<version>_<arch>.deb [BDGEN]
#
# BDGEN is the sample-disc generator to use (default: build-deb/bin/bdgen,
# else build/bin/bdgen). Runs as root or with sudo: it installs and removes
# the package "sarvo" on this machine, and removes one that is installed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

fail() { die "FAIL: $*"; }
step() { echo "== $*"; }

[ $# -ge 1 ] || { echo "usage: bash packaging/linux/check-deb.sh PACKAGE.deb [BDGEN]" >&2; exit 2; }
[ -f "$1" ] || fail "no package $1"
deb="$(realpath "$1")"
bdgen="${2:-}"
if [ -z "$bdgen" ]; then
  for candidate in "$repo/build-deb/bin/bdgen" "$repo/build/bin/bdgen"; do
    [ -x "$candidate" ] && { bdgen="$candidate"; break; }
  done
fi
[ -n "$bdgen" ] && [ -x "$bdgen" ] || fail "no sample-disc generator (build bdgen first, or name it)"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# The programs as a user finds them: from the system's PATH, not from a build.
user_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

work="$(mktemp -d)"
gui_pid=""
installed_here=0
cleanup() {
  local status=$?
  if [ -n "$gui_pid" ]; then kill "$gui_pid" 2>/dev/null || true; fi
  if [ "$installed_here" -eq 1 ] && [ $status -ne 0 ] && installed_version >/dev/null; then
    echo "check-deb.sh: purging the package after the failure" >&2
    $sudo apt-get remove --purge -y -qq sarvo >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

installed_version() {
  dpkg-query -W -f='${db:Status-Status} ${Version}\n' sarvo 2>/dev/null | sed -n 's/^installed //p' | grep .
}

# apt-get with its output kept; shown when it fails.
apt() {
  if ! $sudo apt-get "$@" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    fail "apt-get $* failed"
  fi
}

version="$(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Package)" = sarvo ] || fail "$deb is no package named sarvo"

step "lintian $(basename "$deb")"
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || echo "(no tags)"
[ $lintian_status -eq 0 ] || fail "lintian reports errors (exit code $lintian_status)"

if old="$(installed_version)"; then
  step "sarvo $old is installed already: removing it first"
  apt remove --purge -y sarvo
fi

# What the purge at the end must take away may not be there before.
[ ! -e /usr/share/doc/sarvo ] || fail "/usr/share/doc/sarvo exists without the package (left by an earlier install?)"

# An older version of the same package, with one file more, to install first:
# the upgrade must replace it and take that file away.
step "Building an older version to upgrade from"
older_version="${version}~older"
mkdir "$work/older"
dpkg-deb -R "$deb" "$work/older/root"
sed -i "s/^Version: .*/Version: $older_version/" "$work/older/root/DEBIAN/control"
obsolete=usr/share/doc/sarvo/only-in-the-older-version
echo "left by the older version" >"$work/older/root/$obsolete"
(cd "$work/older/root" && md5sum "$obsolete" >>DEBIAN/md5sums)
dpkg-deb --root-owner-group --build "$work/older/root" "$work/older/sarvo_older.deb" >/dev/null

step "Installing the older version ($older_version)"
installed_here=1
apt install -y "$work/older/sarvo_older.deb"
[ "$(installed_version)" = "$older_version" ] || fail "after installing the older package: $(installed_version || echo none)"
[ -f "/$obsolete" ] || fail "the older package did not install /$obsolete"

step "Upgrading to $version"
apt install -y "$deb"
[ "$(installed_version)" = "$version" ] || fail "after the upgrade: $(installed_version || echo none) installed, not $version"
[ ! -e "/$obsolete" ] || fail "the upgrade left /$obsolete of the older version"

step "Installing $version a second time"
apt install -y --reinstall "$deb"
[ "$(installed_version)" = "$version" ] || fail "after the second install: $(installed_version || echo none)"
dpkg -L sarvo >"$work/owned.txt"

step "The programs on the PATH"
for pair in Sarvo:Sarvo sarvo:Sarvo SarvoGUI:SarvoGUI sarvogui:SarvoGUI SarvoInfo:SarvoInfo sarvoinfo:SarvoInfo; do
  name="${pair%%:*}" program="/usr/bin/${pair#*:}"
  found="$(PATH=$user_path command -v "$name")" || fail "$name is not on the PATH"
  [ "$found" = "/usr/bin/$name" ] && [ "$(realpath "$found")" = "$program" ] \
    || fail "$name is $found, leading to $(realpath "$found"), not $program"
done

# Runs the installed engine from the PATH; fails unless it ends with the
# expected exit code.
engine() {
  local expected=$1 status=0
  shift
  (cd "$work" && PATH=$user_path "$@" </dev/null >"$work/engine.log" 2>&1) || status=$?
  if [ $status -ne "$expected" ]; then
    cat "$work/engine.log" >&2
    fail "$* ended with exit code $status, not $expected"
  fi
}
size() { stat -c %s "$1"; }
same_bytes() {  # FILE1 FILE2 [BYTES]: the first BYTES (or all) bytes are equal
  [ -f "$2" ] || fail "$2 is missing"
  if [ $# -eq 3 ]; then cmp -s -n "$3" "$1" "$2"; else cmp -s "$1" "$2"; fi \
    || fail "$1 and $2 differ${3:+ in their first $3 bytes}"
}

head_size=20951040
cut_above=83804160
disc="$work/Disc"
"$bdgen" --sample "$disc" >/dev/null || fail "$bdgen --sample failed"
stream="$disc/BDMV/STREAM"
clips=()
largest=""
for clip in "$stream"/*.m2ts; do
  clips+=("$(basename "$clip")")
  if [ -z "$largest" ] || [ "$(size "$clip")" -gt "$(size "$stream/$largest")" ]; then largest="$(basename "$clip")"; fi
done
cut_clips=0
for clip in "${clips[@]}"; do [ "$(size "$stream/$clip")" -gt $cut_above ] && cut_clips=$((cut_clips + 1)); done
[ $cut_clips -ge 1 ] || fail "the sample disc has no clip above $cut_above bytes: -r cuts nothing"

step "Share copy: Sarvo -t Share Disc"
engine 0 Sarvo -t "$work/Share" "$disc"
(cd "$disc" && find BDMV/index.bdmv BDMV/MovieObject.bdmv BDMV/BACKUP BDMV/CLIPINF BDMV/PLAYLIST -type f) \
  >"$work/navigation.txt"
while IFS= read -r file; do same_bytes "$disc/$file" "$work/Share/$file"; done <"$work/navigation.txt"
shared="$(cd "$work/Share/BDMV/STREAM" && ls)"
[ "$shared" = "$largest" ] || fail "the share copy's stream folder holds \"$shared\", not the largest clip $largest"
[ "$(size "$work/Share/BDMV/STREAM/$largest")" -eq $head_size ] \
  || fail "share copy of $largest: $(size "$work/Share/BDMV/STREAM/$largest") bytes, not $head_size"
same_bytes "$stream/$largest" "$work/Share/BDMV/STREAM/$largest" $head_size

step "Restore preparation: sarvo -F -r -t Prepared Disc"
engine 0 sarvo -F -r -t "$work/Prepared" "$disc"
prepared="$work/Prepared/BDMV/STREAM"
[ -f "$prepared/restore.disc" ] || fail "no restore.disc after -r"
declare -A end_size
for clip in "${clips[@]}"; do
  base="${clip%.m2ts}"
  if [ "$(size "$stream/$clip")" -gt $cut_above ]; then
    [ "$(size "$prepared/$clip")" -eq $head_size ] || fail "prepared head of $clip: $(size "$prepared/$clip") bytes, not $head_size"
    [ "$(size "$prepared/$base/${base}_2.m2ts")" -eq $head_size ] || fail "middle chunk of $clip is not $head_size bytes"
    [ -s "$prepared/$base/${base}_3.m2ts" ] || fail "no end chunk of $clip"
    end_size[$clip]="$(size "$prepared/$base/${base}_3.m2ts")"
    tr -d '\r' <"$prepared/restore.disc" | grep -x "$base [0-9]* $(size "$stream/$clip")" >/dev/null \
      || fail "restore.disc has no line for $clip with its size"
  else
    same_bytes "$stream/$clip" "$prepared/$clip"
  fi
done

step "Restore: Sarvo -R Prepared"
engine 0 Sarvo -R "$work/Prepared"
for clip in "${clips[@]}"; do
  full="$(size "$stream/$clip")"
  [ "$(size "$prepared/$clip")" -eq "$full" ] || fail "restored $clip: $(size "$prepared/$clip") bytes, not $full"
  if [ -n "${end_size[$clip]:-}" ]; then
    same_bytes "$stream/$clip" "$prepared/$clip" $((2 * head_size))
    cmp -s <(tail -c "${end_size[$clip]}" "$stream/$clip") <(tail -c "${end_size[$clip]}" "$prepared/$clip") \
      || fail "restored $clip does not end as the source does"
  else
    same_bytes "$stream/$clip" "$prepared/$clip"
  fi
done
echo "$cut_clips of ${#clips[@]} clips rebuilt to their full sizes"

step "Exit codes of the installed engine"
engine 1 Sarvo -t "$work/Nowhere" "$work/no-such-disc"
engine 4 Sarvo -R "$work/Share"
engine 9 Sarvo -x "$disc"

step "The disc report: sarvoinfo Disc"
engine 0 sarvoinfo "$disc"
grep -q '^  "report": "sarvo-disc",$' "$work/engine.log" && grep -q '^  "mainPlaylist": "00001",$' "$work/engine.log" \
  && grep -q '^  "title": "Sarvo sample disc",$' "$work/engine.log" \
  || { cat "$work/engine.log" >&2; fail "sarvoinfo's report of the sample disc lacks its kind, main title or title"; }
engine 0 SarvoInfo --text "$disc"
grep -q '^00001 .* yes$' "$work/engine.log" || { cat "$work/engine.log" >&2; fail "SarvoInfo --text marks no main title 00001"; }
engine 1 SarvoInfo "$work/no-such-disc"
engine 2 SarvoInfo "$work"

step "SarvoGUI (offscreen) keeps running"
for gui in SarvoGUI sarvogui; do
  (cd "$work" && exec env PATH=$user_path QT_QPA_PLATFORM=offscreen "$gui" >"$work/gui.log" 2>&1) &
  gui_pid=$!
  sleep 3
  if ! kill -0 "$gui_pid" 2>/dev/null; then
    status=0; wait "$gui_pid" || status=$?
    gui_pid=""
    cat "$work/gui.log" >&2
    fail "$gui ended within 3 seconds (exit code $status)"
  fi
  kill "$gui_pid"
  wait "$gui_pid" 2>/dev/null || true
  gui_pid=""
done

step "Manual pages, desktop entry, icons and AppStream metadata as installed"
for page in Sarvo sarvo SarvoGUI sarvogui SarvoInfo sarvoinfo; do
  where="$(man -w "$page" 2>/dev/null)" || fail "man -w $page finds no page"
  case "$where" in /usr/share/man/man1/*) ;; *) fail "man -w $page finds $where" ;; esac
done
for page in /usr/share/man/man1/Sarvo.1.gz /usr/share/man/man1/SarvoGUI.1.gz /usr/share/man/man1/SarvoInfo.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
done
desktop-file-validate /usr/share/applications/org.sarvo.SarvoGUI.desktop \
  || fail "desktop-file-validate rejects the installed desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/org.sarvo.SarvoGUI.metainfo.xml \
  || fail "appstreamcli rejects the installed metadata"
icon="$(sed -n 's/^Icon=//p' /usr/share/applications/org.sarvo.SarvoGUI.desktop)"
for dir in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
  file "/usr/share/icons/hicolor/$dir/apps/$icon.png" | grep "PNG image data, ${dir/x/ x }," >/dev/null \
    || fail "no $dir PNG icon $icon"
done
[ -s "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"

step "Removing with apt-get remove --purge"
apt remove --purge -y sarvo
installed_here=0
if installed_version >/dev/null; then fail "sarvo is still installed after the purge"; fi
left=()
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder may stay only while another package has it or it holds others' files.
    if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then left+=("$path (empty folder)"); fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/owned.txt"
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
[ ! -e /usr/share/doc/sarvo ] || fail "/usr/share/doc/sarvo is left after the purge"
echo "$(wc -l <"$work/owned.txt") paths of the package checked: none left"

step "check-deb.sh: sarvo $version passed"
