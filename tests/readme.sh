# Sourced by ./dev test: the Octave code blocks of README.md, pasted in order
# into one octave-cli session started in the repository root, must print what
# the text beside them shows and write nothing outside build/.
run_readme_blocks() {
  local out rc stamp changed p f
  mkdir -p "$ROOT/$BUILD"
  stamp="$ROOT/$BUILD/readme.stamp"
  touch "$stamp"
  out=$(cd "$ROOT" && octave-cli -q -H --no-window-system --eval \
        "addpath('$ROOT/tests/readme'); exit(~run_readme('README.md'));" 2>&1) && rc=0 || rc=$?
  changed=$(cd "$ROOT" && find . \( -path ./.git -o -path "./$BUILD" \) -prune -o -newer "$stamp" -type f -print)
  echo "$out" | grep -v '^readme-summary' || true
  p=$(sed -n 's/^readme-summary: \([0-9]*\) passed, \([0-9]*\) failed/\1/p' <<<"$out" | tail -1)
  f=$(sed -n 's/^readme-summary: \([0-9]*\) passed, \([0-9]*\) failed/\2/p' <<<"$out" | tail -1)
  p=${p:-0}; f=${f:-0}
  if [ "$rc" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  if [ -n "$changed" ]; then
    echo "readme: the code blocks wrote outside $BUILD/:"; echo "$changed"
    f=$((f + 1))
  fi
  printf '%-10s %-28s %5d passed, %d failed\n' readme "code blocks of README.md" "$p" "$f"
  count "README code blocks" 0 "$p" "$f"
}
# The tutorial needs every plug-in, so a build narrowed to some rooms skips it.
if [ -z "$ROOMS" ] && [ "$BUILD" = build ]; then
  run_readme_blocks
else
  echo "readme: skipped (the tutorial uses the whole build in build/)"
fi
