# Sourced by ./dev test: the %!test and %!demo blocks in the help file of
# every plug-in in build/octave, found by name as a user's test/demo would.
run_help_blocks() {
  local out rc p f
  out=$(cd "$ROOT" && octave-cli -q -H --no-window-system --eval \
        "addpath('$ROOT/tests/help'); addpath('$ROOT/$BUILD/octave'); exit(~run_help_tests('$ROOT/$BUILD/octave'));" 2>&1) && rc=0 || rc=$?
  echo "$out" | grep -v '^help-summary' || true
  p=$(sed -n 's/^help-summary: \([0-9]*\) passed, \([0-9]*\) failed/\1/p' <<<"$out" | tail -1)
  f=$(sed -n 's/^help-summary: \([0-9]*\) passed, \([0-9]*\) failed/\2/p' <<<"$out" | tail -1)
  p=${p:-0}; f=${f:-0}
  if [ "$rc" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  PASSED=$((PASSED + p)); FAILED=$((FAILED + f))
  [ "$f" = 0 ] || FAILURES+=("help-file tests in $BUILD/octave")
}
run_help_blocks
