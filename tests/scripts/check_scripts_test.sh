#!/usr/bin/env bash
# shellcheck disable=SC2016 # the cases are scripts of their own, kept unexpanded on purpose
# check_scripts_test.sh CHECKER: the script check refuses what it is there to
# refuse and passes what is sound. Each case is a small script and whether the
# checker must refuse it.
set -euo pipefail
checker="$1"
command -v shellcheck >/dev/null || { echo "shellcheck is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
check() {
  local expect="$1" name="$2" body="$3" status=0
  # The cases spell the pipe PIPE, so that this file holds none of the pipes it tests.
  body="${body//PIPE/|}"
  printf '#!/usr/bin/env bash\nset -euo pipefail\n%s\n' "$body" >"$work/$name.sh"
  bash "$checker" "$work/$name.sh" >"$work/$name.out" 2>&1 || status=$?
  if { [ "$expect" = refuse ] && [ $status -eq 0 ]; } || { [ "$expect" = pass ] && [ $status -ne 0 ]; }; then
    echo "FAIL: $name should $expect (exit $status):"
    cat "$work/$name.out"
    failures=$((failures + 1))
  fi
}

check refuse grep_q           'if fc-list PIPE grep -q "Sans"; then echo yes; fi'
check refuse grep_qix         'dpkg -l PIPE grep -qiE "^ii" || echo no'
check refuse grep_l           'seq 100 PIPE grep -l x >/dev/null || true'
check refuse grep_m           'seq 100 PIPE grep -m 1 x'
check refuse grep_quiet       'seq 100 PIPE grep --quiet x || echo none'
check refuse grep_continued   $'seq 100 \\\n  PIPE grep -qx x || echo none'
check refuse head_in_subst    'first="$(seq 100 PIPE head -n 1)"; echo "$first"'
check refuse directive_no_why $'# shellcheck disable=SC2086\necho $HOME'
check refuse shellcheck_issue 'echo $UNSET_VARIABLE_HERE'
check pass   grep_all_input   'if fc-list PIPE grep "Sans" >/dev/null; then echo yes; fi'
check pass   grep_count       'n="$(seq 100 PIPE grep -c x || true)"; echo "$n"'
check pass   grep_on_variable 'out="$(seq 100)"; if grep -q x <<<"$out"; then echo yes; fi'
check pass   or_not_pipe      'true || grep -q x /etc/hostname'
check pass   comment_only     '# seq 100 PIPE grep -q x is what we must not write'
check pass   directive_why    $'# shellcheck disable=SC2086 # word by word on purpose\necho $HOME'

[ $failures -eq 0 ] && echo "all cases as expected"
exit $((failures > 0))
