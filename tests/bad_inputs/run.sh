#!/usr/bin/env bash
# Runs every row of cases.tsv inside Octave, each call in its own octave-cli
# process (tests/bad_inputs/run_case.m judges it): the call must end with the
# outcome its row states, and Octave must survive it.  Each row is also tried
# with all its arguments replaced by one wrong value, for each value below.
# Usage: run.sh OCTAVE_PLUGIN_DIR
set -uo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
jobs=${DEV_JOBS:-$(nproc)}
WRONG_VALUES=('[]' 'NaN' "'text'" '{}' 'struct()' 'sparse(3,3)' 'int8(5)' '-1' '1e10' 'single(ones(3))'
              '1i*ones(2)' 'inf(2,3)' 'zeros(0,3)')

# One line per call: Gateway<TAB>nargout<TAB>expected<TAB>arguments<TAB>wrong value ("" for the row itself).
cases() {
  local gw nout expected args bad
  while IFS=$'\t' read -r gw nout expected args; do
    [ -z "$gw" ] || [ "${gw:0:1}" = "#" ] && continue
    printf '%s\t%s\t%s\t%s\t\n' "$gw" "$nout" "$expected" "$args"
    for bad in "${WRONG_VALUES[@]}"; do
      printf '%s\t%s\t%s\t%s\t%s\n' "$gw" "$nout" "$expected" "$args" "$bad"
    done
  done <"$here/cases.tsv"
}

run_case() {
  local gw nout expected args bad out rc verdict
  IFS=$'\t' read -r gw nout expected args bad <<<"$1"
  local call="$gw($args)"
  [ -n "$bad" ] && call="$gw with every argument $bad"
  if [ ! -f "$dir/$gw.mex" ]; then
    printf 'FAIL %s: no plug-in %s.mex in %s\n' "$call" "$gw" "$dir"
    return
  fi
  out=$(BAD_GATEWAY=$gw BAD_NARGOUT=$nout BAD_EXPECTED=$expected BAD_ARGS=$args BAD_VALUE=$bad \
        timeout 60 octave-cli -q -H --no-window-system --eval "addpath('$dir'); addpath('$here'); run_case();" 2>&1)
  rc=$?
  verdict=$(grep -E '^(PASS|FAIL)' <<<"$out" | tail -1)
  if [ $rc != 0 ] || [ -z "$verdict" ]; then
    printf 'FAIL %s: Octave ended with status %d\n%s\n' "$call" "$rc" "$(tail -5 <<<"$out")"
  elif [ "$verdict" != PASS ]; then
    printf 'FAIL %s: %s\n' "$call" "${verdict#FAIL }"
  else
    printf 'ok %s\n' "$gw"
  fi
}
export -f run_case
export dir here

results=$(cases | xargs -d '\n' -P "$jobs" -n 1 bash -c 'run_case "$1"' _)
passed=$(grep -c '^ok ' <<<"$results" || true)
failed=$(grep -c '^FAIL ' <<<"$results" || true)
grep -A5 '^FAIL ' <<<"$results" | head -80
echo "bad inputs: $passed passed, $failed failed"
[ "$failed" = 0 ]
