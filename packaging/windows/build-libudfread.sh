#!/usr/bin/env bash
# Cross-builds libudfread, the UDF reader that lets Sarvo.exe take a disc
# image as its source, for Windows with Debian 12's mingw-w64: a static
# library for x86_64 and one for i686, from Debian's own source package
# libudfread, unmodified. It is small C and builds in seconds.
#
# The source comes through apt-get, which checks each file against the
# Sources index of the signed Release file, and dpkg-source checks each file
# against the .dsc's own SHA-256 sums again before it unpacks (the .dsc is
# itself checked through the signed index, so its own signature needs no
# debian-keyring; dpkg-source only warns that it cannot check it). Nothing
# unchecked is built. Without a deb-src entry the script adds one for the
# suites already in use, in a file of its own
# (/etc/apt/sources.list.d/debian-src.sources); that needs root or sudo.
#
# Result, found by the engine's build through SARVO_UDFREAD_ROOT:
#   ${XDG_CACHE_HOME:-~/.cache}/sarvo/libudfread-<version>-mingw/<arch>/
#     include/udfread/*.h  lib/libudfread.a
#   and beside the arch folders COPYING (LGPL-2.1), VERSION and source/, the
#   source package it was built from.
# A finished result is kept; --force builds it again. --source DIR only
# fetches and unpacks the checked source into DIR (the fuzz build compiles it
# with its own instrumentation).
#
# Usage: packaging/windows/build-libudfread.sh [--force | --source DIR]
set -euo pipefail

debian_version="${SARVO_UDFREAD_DEBIAN_VERSION:-1.1.2-1}"
upstream="${debian_version%-*}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/sarvo"
out="$cache/libudfread-$upstream-mingw"
arches=(x86_64 i686)
force=0
source_only=""
case "${1:-}" in
  --force) force=1 ;;
  --source) source_only="$(realpath -m "${2:?--source needs a folder}")" ;;
esac

done_already=1
for arch in "${arches[@]}"; do
  [ -f "$out/$arch/lib/libudfread.a" ] || done_already=0
done
# The downloads carry the library's licence and its source package (it is
# linked statically under the LGPL): a build without them is made again.
[ -f "$out/COPYING" ] && [ -d "$out/source" ] || done_already=0
if [ "$done_already" = 1 ] && [ "$force" = 0 ] && [ -z "$source_only" ]; then
  echo "$out"
  exit 0
fi

for arch in "${arches[@]}"; do
  if [ -z "$source_only" ] && ! command -v "$arch-w64-mingw32-gcc" >/dev/null; then
    echo "build-libudfread.sh: $arch-w64-mingw32-gcc is missing" \
         "(apt-get install gcc-mingw-w64-${arch/_/-})" >&2
    exit 1
  fi
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# 1. A deb-src twin of the deb822 entries, unless some deb-src entry exists.
if ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources \
   && ! grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
  if [ ! -f /etc/apt/sources.list.d/debian.sources ]; then
    echo "build-libudfread.sh: no deb-src entry and no /etc/apt/sources.list.d/debian.sources to copy;" \
         "add a deb-src line for bookworm" >&2
    exit 1
  fi
  echo "== adding deb-src entries (/etc/apt/sources.list.d/debian-src.sources)" >&2
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    | $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

# 2. The source package, checked by apt against the signed indexes, then by
#    dpkg-source against the .dsc.
work="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-udfread.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt fetches as its own user _apt
cd "$work"
echo "== fetching libudfread $debian_version" >&2
if ! apt-get source --download-only -qq "libudfread=$debian_version" >&2; then
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get source --download-only -qq "libudfread=$debian_version" >&2
fi
dsc="libudfread_${debian_version}.dsc"
test -f "$dsc"
dpkg-source --require-strong-checksums -x "$dsc" src >/dev/null
test -f src/src/udfread.c

# 3. The library's C files, as its own build compiles them, for each arch,
#    with the version header that its configure script would write.
IFS=. read -r major minor micro <<<"$upstream"
sed -e "s/@UDFREAD_VERSION_MAJOR@/$major/g" -e "s/@UDFREAD_VERSION_MINOR@/$minor/g" \
    -e "s/@UDFREAD_VERSION_MICRO@/$micro/g" src/src/udfread-version.h.in >src/src/udfread-version.h
if [ -n "$source_only" ]; then
  rm -rf "$source_only"
  mkdir -p "$(dirname "$source_only")"
  cp -r src "$source_only"
  echo "$source_only"
  exit 0
fi
sources=(src/src/udfread.c src/src/ecma167.c src/src/default_blockinput.c src/src/udfread-version.c)
for s in "${sources[@]}"; do test -f "$s"; done
rm -rf "$out.part"
for arch in "${arches[@]}"; do
  dest="$out.part/$arch"
  mkdir -p "$dest/lib" "$dest/include/udfread" "$work/obj-$arch"
  objs=()
  for s in "${sources[@]}"; do
    o="$work/obj-$arch/$(basename "${s%.c}").o"
    "$arch-w64-mingw32-gcc" -std=gnu99 -O2 -DHAVE_UNISTD_H=1 -DHAVE_FCNTL_H=1 \
      -DHAVE_UDFREAD_VERSION_H=1 -I"$work/src/src" -c "$s" -o "$o"
    objs+=("$o")
  done
  "$arch-w64-mingw32-ar" rcs "$dest/lib/libudfread.a" "${objs[@]}"
  cp src/src/udfread.h src/src/blockinput.h src/src/udfread-version.h "$dest/include/udfread/"
done
cp src/COPYING "$out.part/COPYING"
mkdir -p "$out.part/source"
cp "$dsc" "libudfread_${upstream}".orig.tar.* "libudfread_${debian_version}".debian.tar.* "$out.part/source/"
echo "$debian_version" >"$out.part/VERSION"
rm -rf "$out"
mv "$out.part" "$out"
echo "$out"
