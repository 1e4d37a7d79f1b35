# Sourced by ./dev test: the %!test and %!demo blocks in the help file of
# every plug-in in build/octave, found by name as a user's test/demo would.
run_help_blocks() {
  local out rc
  out=$(cd "$ROOT" && octave-cli -q -H --no-window-system --eval \
        "addpath('$ROOT/tests/help'); addpath('$ROOT/$BUILD/octave'); exit(~run_help_tests('$ROOT/$BUILD/octave'));" 2>&1) && rc=0 || rc=$?
  echo "$out" | grep -v '^help-summary' || true
  tally "help-file tests in $BUILD/octave" "$rc" help-summary "$out"
}
run_help_blocks
