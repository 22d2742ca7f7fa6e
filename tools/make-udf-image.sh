#!/usr/bin/env bash
# Writes a disc folder (one holding BDMV, and CERTIFICATE when there is one)
# into a new UDF 2.01 image file, as a Blu-ray image holds it, with Debian's
# own tools and without mounting anything: mkudffs (udftools) makes the empty
# file system, udfclient (udfclient) copies the folder's entries into it.
# The result is checked with 7z (p7zip-full), which reads UDF on its own:
# it must list every file of the folder with its size.
#
# Usage: tools/make-udf-image.sh DISC_FOLDER IMAGE_FILE
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: make-udf-image.sh DISC_FOLDER IMAGE_FILE" >&2
  exit 2
fi
disc="$(cd "$1" && pwd)"
image="$(realpath -m "$2")"
for tool in mkudffs udfclient 7z; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-udf-image.sh: $tool is missing (apt-get install udftools udfclient p7zip-full)" >&2
    exit 1
  fi
done

# udfclient needs about 64 MiB besides the files; the file is sparse, so a
# generous size costs nothing on the disk.
bytes=$(du -sb --apparent-size "$disc" | cut -f1)
mib=$(( (bytes * 2) / 1048576 + 128 ))
rm -f "$image"
truncate -s "${mib}M" "$image"
mkudffs --media-type=hd --udfrev=0x0201 --blocksize=2048 "$image" >/dev/null

# udfclient shows the file system as one folder named for its volume; the
# entries go into it. It copies from its working folder, which is the disc.
volume="$(printf 'ls\n' | udfclient -W -b 2048 "$image" 2>/dev/null | awk '/^d/ && !found {print $NF; found = 1}')"
if [ -z "$volume" ]; then
  echo "make-udf-image.sh: udfclient shows no volume in $image" >&2
  exit 1
fi
script="cd $volume"$'\n'
while IFS= read -r -d '' entry; do
  name="$(basename "$entry")"
  case "$name" in
    *[[:space:]]*) echo "make-udf-image.sh: udfclient cannot take the name '$name'" >&2; exit 1 ;;
  esac
  script+="put $name"$'\n'
done < <(find "$disc" -mindepth 1 -maxdepth 1 -print0 | sort -z)
script+=$'quit\n'
log="$(cd "$disc" && printf '%s' "$script" | udfclient -W -b 2048 "$image" 2>&1)" || {
  echo "$log" >&2
  exit 1
}
if grep -q "couldn't\|No space\|full ?" <<<"$log"; then
  echo "$log" | grep "couldn't\|No space\|full ?" >&2
  echo "make-udf-image.sh: udfclient could not write everything into $image" >&2
  exit 1
fi

# Every file with its size, as 7z reads it from the image.
want="$(cd "$disc" && find . -type f -printf '%s %P\n' | sort)"
got="$(7z l -slt "$image" | awk '
  /^Path = / { path = substr($0, 8) }
  /^Folder = -/ { file = 1 }
  /^Folder = \+/ { file = 0 }
  /^Size = / { size = substr($0, 8) }
  /^$/ { if (path != "" && file) print size " " path; path = ""; file = 0 }' | sort)"
if [ "$want" != "$got" ]; then
  echo "make-udf-image.sh: 7z lists other files in $image than the folder holds:" >&2
  diff <(echo "$want") <(echo "$got") >&2 || true
  exit 1
fi
