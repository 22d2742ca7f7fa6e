#!/bin/sh
# libbluray_navigation.sh INFO
# Makes bdgen's navigation sample (3D, UHD, BD-J and titles of its own) and
# checks that SarvoInfo ("INFO") reads the facts libbluray reads of it: the 3D
# flag, the counts of HDMV and BD-J titles, and each playlist's length,
# chapters, PlayItems and languages. The generator is $BDGEN, or bdgen beside
# INFO.
set -u
INFO=$1
BDGEN=${BDGEN:-$(dirname "$INFO")/bdgen}
. "$(dirname "$0")/libbluray_common.sh"
require_libbluray_tools
if ! command -v jq >/dev/null 2>&1; then
  echo "SKIP: jq is not installed"
  exit $SKIP
fi
make_workdir
# The movie objects' messages only (DBG_HDMV): the missing Java runtime that a
# BD-J title makes libbluray report, and its notes on how it picks a main
# title among playlists of unlike video, are no faults of the disc.
export BD_DEBUG_MASK=0x1000

if ! "$BDGEN" --navigation-sample "$WORK/disc" >"$WORK/bdgen.out" 2>&1; then
  echo "FAIL: $BDGEN --navigation-sample failed:"
  cat "$WORK/bdgen.out"
  exit 1
fi
if ! "$INFO" "$WORK/disc" >"$WORK/report.json" 2>"$WORK/report.err"; then
  echo "FAIL: $INFO failed:"
  cat "$WORK/report.err"
  exit 1
fi
disc_info "$WORK/disc" "$WORK/info"
field() { sed -n "s/^ *$1 *: *//p" "$WORK/info"; }

stereo=$(jq -r 'if .stereoscopic then "Yes" else "No" end' "$WORK/report.json")
[ "$(field '3D content exists')" = "$stereo" ] || fail "3D flag: libbluray $(field '3D content exists'), SarvoInfo $stereo"
bdj=$(jq -r '.bdjTitles' "$WORK/report.json")
[ "$(field 'BD-J titles')" = "$bdj" ] || fail "BD-J titles: libbluray $(field 'BD-J titles'), SarvoInfo $bdj"
hdmv=$(jq -r '[.titles[] | select(.kind == "HDMV")] | length' "$WORK/report.json")
[ "$(field 'HDMV titles')" = "$hdmv" ] || fail "HDMV titles: libbluray $(field 'HDMV titles'), SarvoInfo $hdmv"
[ "$bdj" = 1 ] && [ "$stereo" = Yes ] || fail "the sample should be 3D with one BD-J title"

# Each playlist as "NUMBER h:mm:ss chapters=N items=N": libbluray's clips of a
# title are its PlayItems.
list_titles "$WORK/disc" "$WORK/titles"
sed 's/^\([0-9]*\) \([0-9:]*\) chapters=\([0-9]*\) angles=[0-9]* clips=\([0-9]*\) .*/\1 \2 chapters=\3 items=\4/' \
  "$WORK/titles" >"$WORK/libbluray.list"
jq -r '.playlists[] | .number + " " + ((.seconds | floor) as $s |
         ([($s / 3600 | floor), ($s / 60 | floor) % 60, $s % 60] | map(tostring | if length < 2 then "0" + . else . end) | join(":")))
         + " chapters=" + (.chapters | tostring) + " items=" + (.items | tostring)' \
  "$WORK/report.json" | sort >"$WORK/sarvo.list"
same_text "playlists (libbluray, SarvoInfo)" "$WORK/libbluray.list" "$WORK/sarvo.list"

# Languages of each playlist's streams, as libbluray lists them for its titles.
bd_list_titles -a -l "$WORK/disc" 2>/dev/null | awk '
  /^index:/ { match($0, /playlist: [0-9]+/); number = substr($0, RSTART + 10, 5) }
  /^\tAUD:/ { sub(/^\tAUD: */, ""); sub(/ *$/, ""); print number " audio " $0 }
  /^\tPG :/ { sub(/^\tPG : */, ""); sub(/ *$/, ""); print number " subtitles " $0 }' | sort >"$WORK/libbluray.languages"
jq -r '.playlists[] | (.number + " audio " + ([.audio[].language] | join(" "))),
         (select(.subtitles | length > 0) | .number + " subtitles " + ([.subtitles[].language] | join(" ")))' \
  "$WORK/report.json" | sort >"$WORK/sarvo.languages"
same_text "stream languages (libbluray, SarvoInfo)" "$WORK/libbluray.languages" "$WORK/sarvo.languages"

cat "$WORK/sarvo.list"
exit $FAILED
