#!/usr/bin/env bash
# Runs every gateway on a table of bad inputs inside Octave, each call in its
# own octave-cli process, and checks that Octave survives each one: the call
# either returns or raises an error whose identifier is <Gateway>:<reason> or
# one the gateway documents.  Usage: run.sh OCTAVE_PLUGIN_DIR
set -uo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
jobs=${DEV_JOBS:-$(nproc)}

# One line per case: Gateway<TAB>Octave argument list.
cases() {
  local gw args bad
  while IFS=$'\t' read -r gw args; do
    [ -z "$gw" ] || [ "${gw:0:1}" = "#" ] && continue
    [ -f "$dir/$gw.mex" ] || continue
    printf '%s\t%s\n' "$gw" "$args"
    # The same arity with each kind of wrong value in every position.
    local n
    n=$(awk -F';' '{print NF}' <<<"$args")
    for bad in '[]' 'NaN' "'text'" '{}' 'struct()' 'sparse(3,3)' 'int8(5)' '-1' '1e10' 'single(ones(3))' '1i*ones(2)' 'inf(2,3)' 'zeros(0,3)'; do
      printf '%s\t%s\n' "$gw" "$(yes -- "$bad" | head -n "$n" | paste -sd ";")"
    done
  done <"$here/cases.tsv"
}

run_case() {
  local gw=$1 args=$2 out
  out=$(timeout 60 octave-cli -q -H --no-window-system --eval \
    "addpath('$dir'); args = {${args//;/,}}; try; evalc('$gw(args{:});'); disp('SURVIVED'); catch e; printf('SURVIVED %s\n', e.identifier); end" 2>&1)
  local rc=$?
  if [ $rc != 0 ] || ! grep -q '^SURVIVED' <<<"$out"; then
    printf 'FAIL %s(%s): exit %d\n%s\n' "$gw" "$args" "$rc" "$(tail -5 <<<"$out")"
    return
  fi
  local id
  id=$(sed -n 's/^SURVIVED *//p' <<<"$out" | tail -1)
  if [ -n "$id" ] && [[ "$id" != "$gw:"* ]] && ! grep -qxF "$gw $id" "$here/documented_ids.txt"; then
    printf 'FAIL %s(%s): error identifier %s\n' "$gw" "$args" "$id"
    return
  fi
  printf 'ok %s\n' "$gw"
}
export -f run_case
export dir here

results=$(cases | xargs -d '\n' -P "$jobs" -n 1 bash -c 'run_case "${1%%$'"'"'\t'"'"'*}" "${1#*$'"'"'\t'"'"'}"' _)
passed=$(grep -c '^ok ' <<<"$results" || true)
failed=$(grep -c '^FAIL ' <<<"$results" || true)
grep -A5 '^FAIL ' <<<"$results" | head -60
echo "bad inputs: $passed passed, $failed failed"
[ "$failed" = 0 ]
