#!/usr/bin/env bash
# Builds the Debian package dist/sarvo_<version>_<arch>.deb (through
# `bash scripts/package.sh linux`): a Release build of its own in build-deb/
# (the CMake preset "deb") with Debian's hardening flags, installed there
# with `cmake --install` and packed with dpkg-deb; its dependencies come
# from the binaries (dpkg-shlibdeps). packaging/linux/check-deb.sh checks it.
#
# The same commit gives the same bytes: every date in the package is the
# commit's (SOURCE_DATE_EPOCH), the build folder's path is mapped away in
# the programs, and the archive's members are in a fixed order.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
# File names are compared and sorted byte by byte, in any user's language: in
# Turkish, "I" is no capital "i", and sort orders by the language's rules.
export LC_ALL=C.UTF-8
dist="$repo/dist"

version="$(project_version)"
version="$(project_version)"
arch="$(dpkg --print-architecture)"
build="$repo/build-deb"
stage="$build/stage"
deb="$dist/sarvo_${version}_${arch}.deb"
doc="$stage/usr/share/doc/sarvo"
maintainer="Sarvo maintainers <maintainers@sarvo.example>"
# Dates inside the package are those of the last commit, so that the same
# sources give the same package.
epoch="$(source_date)"
export SOURCE_DATE_EPOCH="$epoch"

echo "== Building Sarvo $version (Release) in build-deb/"
cxxflags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) \
$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
ldflags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
(cd "$repo" && cmake --preset deb --log-level=WARNING \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null)
# bdgen is built too (not packed): packaging/linux/check-deb.sh writes its test disc with it.
cmake --build "$build" -j"$(jobs)" --target Sarvo SarvoGUI SarvoInfo bdgen -- --quiet

echo "== Installing into build-deb/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null

# Only the three programs, their lower-case names and their desktop files:
# anything else (a test program, bdgen, a fake engine) means a stray rule.
expected="$(printf '%s\n' \
  usr/bin/Sarvo usr/bin/SarvoGUI usr/bin/SarvoInfo usr/bin/sarvo usr/bin/sarvogui usr/bin/sarvoinfo \
  usr/share/applications/org.sarvo.SarvoGUI.desktop \
  usr/share/doc/sarvo/copyright \
  usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.sarvo.SarvoGUI.png \
  usr/share/icons/hicolor/scalable/apps/org.sarvo.SarvoGUI.svg \
  usr/share/man/man1/Sarvo.1 usr/share/man/man1/SarvoGUI.1 usr/share/man/man1/SarvoInfo.1 \
  usr/share/metainfo/org.sarvo.SarvoGUI.metainfo.xml | sort)"
actual="$(cd "$stage" && find . ! -type d -printf '%P\n' | sort)"
if [ "$expected" != "$actual" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  die "cmake --install put other files in place than the package's (above: - missing, + unexpected)"
fi
[ "$(readlink "$stage/usr/bin/sarvo")" = Sarvo ] || die "usr/bin/sarvo is no link to Sarvo"
[ "$(readlink "$stage/usr/bin/sarvogui")" = SarvoGUI ] || die "usr/bin/sarvogui is no link to SarvoGUI"
[ "$(readlink "$stage/usr/bin/sarvoinfo")" = SarvoInfo ] || die "usr/bin/sarvoinfo is no link to SarvoInfo"

echo "== Preparing the package tree"
# As Debian's helpers do: no symbols or build notes in the programs,
# compressed manual pages and changelog, and no group-writable files.
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$stage/usr/bin/Sarvo" "$stage/usr/bin/SarvoGUI" "$stage/usr/bin/SarvoInfo"
gzip -9nf "$stage"/usr/share/man/man1/*.1
# Lower-case names for the pages too, as for the commands.
ln -s Sarvo.1.gz "$stage/usr/share/man/man1/sarvo.1.gz"
ln -s SarvoGUI.1.gz "$stage/usr/share/man/man1/sarvogui.1.gz"
ln -s SarvoInfo.1.gz "$stage/usr/share/man/man1/sarvoinfo.1.gz"
{
  echo "sarvo ($version) unstable; urgency=medium"
  echo
  echo "  * Sarvo $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"
chmod -R u=rwX,go=rX "$stage"
chmod 0755 "$stage/usr/bin/Sarvo" "$stage/usr/bin/SarvoGUI" "$stage/usr/bin/SarvoInfo"

# dpkg-shlibdeps finds the package's root by its DEBIAN folder, and reads
# debian/control in the folder it runs in: it gets a minimal one of its own.
mkdir -p "$stage/DEBIAN"
shlibs="$(mktemp -d)"
mkdir "$shlibs/debian"
printf 'Source: sarvo\n\nPackage: sarvo\nArchitecture: any\n' >"$shlibs/debian/control"
depends="$(cd "$shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/Sarvo" "$stage/usr/bin/SarvoGUI" "$stage/usr/bin/SarvoInfo")"
rm -rf "$shlibs"
depends="${depends#shlibs:Depends=}"
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies"

(cd "$stage" && find usr -type f | sort | xargs -d '\n' md5sum) >"$stage/DEBIAN/md5sums"
# In KiB, each file rounded up, as dpkg-gencontrol counts: du would count the
# blocks of this file system, which differ from one build folder to another.
installed_size="$(cd "$stage" && find usr ! -type d -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')"
cat >"$stage/DEBIAN/control" <<EOF
Package: sarvo
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-liberation
Section: video
Priority: optional
Description: small shareable copies of Blu-ray disc folders
 Sarvo copies a Blu-ray disc folder kept on a disk (a BDMV tree) into a
 small copy that keeps the disc's structure: its navigation files,
 playlists and clip information, and the first seconds of each selected
 clip. Such a copy takes a few hundred MB and serves for testing players
 and media libraries.
 .
 A copy can also be prepared for a restore, which later brings it back to
 the full sizes of its stream files, in place.
 .
 This package holds the console program Sarvo (also as "sarvo"), its
 desktop front-end SarvoGUI, and SarvoInfo ("sarvoinfo"), which reports a
 disc's playlists, main title, languages and clips as JSON, with their
 manual pages.
EOF
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$dist"
rm -f "$dist"/sarvo_*_"$arch".deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "== Wrote ${deb#"$repo"/} ($(stat -c %s "$deb") bytes)"
echo "Depends: $depends"
