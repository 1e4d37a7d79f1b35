# Sourced by ./dev test: the Octave and the Python code blocks of README.md and
# of every doc/*.md.  In each file, the Octave blocks are pasted in order into
# one octave-cli session and the Python blocks into one Python session (the
# interpreter of the venv), both started in the repository root; each block
# must print what the text beside it shows, and none may write outside build/.

# run_doc_blocks LANGUAGE FILE: runs FILE's blocks of LANGUAGE (octave or
# python), adds them to the tally and prints a line for the file.
run_doc_blocks() {
  local lang=$1 file=$2 out rc stamp changed p f
  stamp="$ROOT/$BUILD/readme.stamp"
  touch "$stamp"
  if [ "$lang" = octave ]; then
    out=$(cd "$ROOT" && octave-cli -q -H --no-window-system --eval \
          "addpath('$ROOT/tests/readme'); exit(~run_readme('$file'));" 2>&1) && rc=0 || rc=$?
  else
    out=$(cd "$ROOT" && MPLBACKEND=Agg "$VENV/bin/python" "$ROOT/tests/readme/run_readme.py" "$file" 2>&1) && rc=0 || rc=$?
  fi
  changed=$(cd "$ROOT" && find . \( -path ./.git -o -path "./$BUILD" \) -prune -o -newer "$stamp" -type f -print)
  echo "$out" | grep -v '^readme-summary' || true
  p=$(sed -n 's/^readme-summary: \([0-9]*\) passed, \([0-9]*\) failed/\1/p' <<<"$out" | tail -1)
  f=$(sed -n 's/^readme-summary: \([0-9]*\) passed, \([0-9]*\) failed/\2/p' <<<"$out" | tail -1)
  p=${p:-0}; f=${f:-0}
  if [ "$rc" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  if [ -n "$changed" ]; then
    echo "readme: the $lang blocks of $file wrote outside $BUILD/:"; echo "$changed"
    f=$((f + 1))
  fi
  printf '%-10s %-28s %5d passed, %d failed\n' readme "$file ($lang)" "$p" "$f"
  count "$lang code blocks of $file" 0 "$p" "$f"
}

# The files with blocks of LANGUAGE, relative to the repository root.
doc_files_with() {
  local file
  for file in "$ROOT/README.md" "$ROOT"/doc/*.md; do
    [ -f "$file" ] || continue
    grep -qE "^\`\`\`[[:space:]]*$1[[:space:]]*$" "$file" && echo "${file#"$ROOT"/}"
  done
  return 0
}

run_readme_blocks() {
  local file
  mkdir -p "$ROOT/$BUILD"
  for file in $(doc_files_with octave); do
    run_doc_blocks octave "$file"
  done
  if python_wanted && [ -x "$VENV/bin/python" ]; then
    for file in $(doc_files_with python); do
      run_doc_blocks python "$file"
    done
  else
    echo "readme: the Python blocks are skipped (no Python package in $VENV)"
  fi
}
# The tutorial needs every plug-in, so a build narrowed to some rooms skips it.
if [ -z "$ROOMS" ] && [ "$BUILD" = build ]; then
  run_readme_blocks
else
  echo "readme: skipped (the tutorial uses the whole build in build/)"
fi
