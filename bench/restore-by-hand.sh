# shellcheck shell=bash
# Sourced by the benchmarks: a restore with standard tools, the baseline the
# engine's -R is measured against.
#   cat_restore PREPARED
# Per line of restore.disc, the head moves into its chunk folder and cat
# writes head, middle x count and end.
cat_restore() {
  local stream="$1/BDMV/STREAM" base count i
  local -a parts
  while read -r base count _; do
    [ -n "$base" ] || continue
    [ -f "$stream/$base/$base.m2ts" ] || mv "$stream/$base.m2ts" "$stream/$base/$base.m2ts"
    parts=("$stream/$base/$base.m2ts")
    for ((i = 0; i < count; i++)); do parts+=("$stream/$base/${base}_2.m2ts"); done
    parts+=("$stream/$base/${base}_3.m2ts")
    cat "${parts[@]}" > "$stream/$base.m2ts"
  done < <(tail -n +2 "$stream/restore.disc" | tr -d '\r')
}
