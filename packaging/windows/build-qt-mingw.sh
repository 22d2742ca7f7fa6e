#!/usr/bin/env bash
# Builds the Qt that SarvoGUI.exe is built with: qtbase 6.4.2 (Core, Gui,
# Widgets, Test; the windows, minimal and offscreen platform plugins and the
# windowsvista style) for Windows x86_64 with Debian 12's mingw-w64 (posix
# threads), as shared libraries, from Debian's own source package qt6-base,
# unmodified. It is the version of Debian's qt6-base-dev, whose host tools
# (moc, rcc, uic) serve the cross-build.
#
# The result goes where packaging/windows/qt-mingw-kit.sh looks: the kit folder
# ${XDG_CACHE_HOME:-~/.cache}/sarvo/qt6.4.2-mingw64-x86_64, and the packed
# kit qt6.4.2-mingw64-x86_64.tar.xz beside it (to copy to other machines).
# The work folder (sources and build, about 6 GB) is SARVO_QT_WORK, by
# default ${TMPDIR:-/tmp}/sarvo-qt-mingw; it is kept for a rerun.
#
# Takes about an hour on 2 cores with nothing else running. Needs apt-get
# (as root, or sudo): it adds a deb-src entry for the suites already in use,
# installs the build packages and fetches the source package.
#
# Usage: packaging/windows/build-qt-mingw.sh [--fetch-only]
#   --fetch-only  stop once the sources are unpacked (checks the first steps)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
qt_version=6.4.2
debian_version=6.4.2+dfsg-10
name=qt${qt_version}-mingw64-x86_64
cache="${XDG_CACHE_HOME:-$HOME/.cache}/sarvo"
work="${SARVO_QT_WORK:-${TMPDIR:-/tmp}/sarvo-qt-mingw}"
jobs="${JOBS:-$(nproc)}"
fetch_only=0
[ "${1:-}" = "--fetch-only" ] && fetch_only=1

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# 1. Source packages: a deb-src twin of each deb822 entry that has none.
if ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources \
   && ! grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
  if [ ! -f /etc/apt/sources.list.d/debian.sources ]; then
    echo "build-qt-mingw.sh: no deb-src entry and no /etc/apt/sources.list.d/debian.sources to copy;" \
         "add a deb-src line for your Debian 12 suites" >&2
    exit 1
  fi
  echo "== adding deb-src entries (/etc/apt/sources.list.d/debian-src.sources)"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    | $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
fi
apt=(apt-get -o DPkg::Lock::Timeout=600)  # waits for another apt-get to end
[ -z "$sudo" ] || apt=("$sudo" "${apt[@]}")
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends qt6-base-dev qt6-base-dev-tools cmake \
  ninja-build g++-mingw-w64-x86-64-posix xz-utils dpkg-dev >/dev/null

# 2. The source package, as Debian ships it.
mkdir -p "$work"
cd "$work"
src="$work/qtbase-everywhere-src-$qt_version"
if [ ! -d "$src" ]; then
  echo "== fetching qt6-base $debian_version into $work"
  apt-get source --download-only "qt6-base=$debian_version"
  tar -xJf "qt6-base_${qt_version}+dfsg.orig.tar.xz"
fi
test -x "$src/configure"
if [ "$fetch_only" = 1 ]; then
  echo "== sources ready in $src"
  exit 0
fi

# 3. Configure and build against the same mingw-w64 toolchain as the engine.
prefix="$work/$name"
rm -rf "$prefix" "$work/build"
mkdir -p "$work/build"
cd "$work/build"
echo "== configuring (log: $work/build/config.summary)"
"$src/configure" -prefix "$prefix" -release -shared -xplatform win32-g++ \
  -qt-host-path /usr -nomake examples -nomake tests -no-opengl -no-dbus -no-icu \
  -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
  -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent \
  -no-feature-xml \
  -- -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-x86_64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF
echo "== building with $jobs jobs (about an hour on 2 cores)"
cmake --build . --parallel "$jobs"
cmake --install .
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
cp "$src/LICENSES/LGPL-3.0-only.txt" "$prefix/" 2>/dev/null \
  || cp "$src/LICENSE.LGPL3" "$prefix/LGPL-3.0-only.txt"

# 4. Into the cache, where packaging/windows/qt-mingw-kit.sh finds it, and packed.
mkdir -p "$cache"
tar -C "$work" -cJf "$cache/$name.tar.xz.part" "$name"
mv "$cache/$name.tar.xz.part" "$cache/$name.tar.xz"
rm -rf "${cache:?}/${name:?}"
SARVO_QT_MINGW_KIT="" "$repo/packaging/windows/qt-mingw-kit.sh" >/dev/null 2>&1 || true
echo "== $cache/$name.tar.xz"
