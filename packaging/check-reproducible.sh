#!/usr/bin/env bash
# Checks that what users download is reproducible: the commit is built a
# second time, in another folder (a fresh export of the commit, with a path
# of another length) and at another time, and every download must have the
# same bytes as the first build's in dist/: the .deb, both zips and the .msi.
# For each one that differs, diffoscope says where.
#
# The first build is the one in this tree's dist/ (scripts/test-all.sh has
# just made it); it is made here when a download is missing. The tree must be
# clean: uncommitted changes would be in one build and not in the other.
#
# Usage: packaging/check-reproducible.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
started=$SECONDS

[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] \
  || die "the tree has uncommitted changes; commit them first"
commit="$(git -C "$repo" rev-parse HEAD)"
SOURCE_DATE_EPOCH="$(source_date)"
export SOURCE_DATE_EPOCH
version="$(project_version)"
arch="$(dpkg --print-architecture)"
downloads=(
  "sarvo_${version}_${arch}.deb"
  "Sarvo-$version-windows-x64.zip"
  "Sarvo-$version-windows-x64.msi"
  "Sarvo-$version-windows-x86-engine.zip"
)

if [ ! -f "$repo/dist/${downloads[0]}" ]; then
  "$repo/scripts/package.sh" linux
fi
for file in "${downloads[@]:1}"; do
  if [ ! -f "$repo/dist/$file" ]; then
    "$repo/scripts/package.sh" windows
    break
  fi
done

second="$(mktemp -d "${TMPDIR:-/tmp}/sarvo-second-build.XXXXXX")"
trap 'rm -rf "$second"' EXIT
tree="$second/a/longer/path/to/the/second/build"
echo "== exporting $commit into $tree"
mkdir -p "$tree"
git -C "$repo" archive "$commit" | tar -x -C "$tree"
"$tree/scripts/package.sh" linux
"$tree/scripts/package.sh" windows

status=0
for file in "${downloads[@]}"; do
  if cmp -s "$repo/dist/$file" "$tree/dist/$file"; then
    echo "== $file: the same bytes ($(stat -c %s "$repo/dist/$file") bytes, sha256 $(sha256sum <"$repo/dist/$file" | cut -c1-16)...)"
  else
    echo "== $file: DIFFERS between the two builds"
    if command -v diffoscope >/dev/null; then
      diffoscope --text - --max-report-size 200000 "$repo/dist/$file" "$tree/dist/$file" | sed -n 1,200p || true
    fi
    status=1
  fi
done
echo "== check-reproducible.sh: $([ $status = 0 ] && echo "all ${#downloads[@]} downloads reproducible" || echo FAILED) in $((SECONDS - started)) s"
exit $status
