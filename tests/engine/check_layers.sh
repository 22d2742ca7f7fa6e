#!/usr/bin/env bash
# The engine's folders stand on each other in one order: a file includes
# headers of its own folder and of those below it, never of one above.
# Prints each include that breaks the order and fails; silent when none does.
set -euo pipefail
engine="${1:?usage: check_layers.sh ENGINE_FOLDER}"
layers=(platform disc copy rules run app)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  for ((j = i + 1; j < ${#layers[@]}; j++)); do
    while IFS= read -r hit; do
      echo "${layers[i]} includes ${layers[j]}, which stands above it: $hit"
      status=1
    done < <(grep -rn --include='*.h' --include='*.cpp' "#include \"${layers[j]}/" "$engine/${layers[i]}" || true)
  done
done
exit "$status"
