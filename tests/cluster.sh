# Sourced by ./dev test: a batch of match_point_sets problems on two servers
# of Octave's parallel package, each in a private network namespace, must
# give what serial calls give (tests/cluster/two_servers.sh).
run_cluster_batch() {
  local out rc
  out=$("$ROOT/tests/cluster/two_servers.sh" "$ROOT/$BUILD/octave" 2>&1) && rc=0 || rc=$?
  if grep -q '^cluster: ' <<<"$out"; then grep '^cluster: ' <<<"$out"; else tail -5 <<<"$out"; fi
  if grep -q '^cluster: skipped' <<<"$out"; then
    return
  fi
  if [ "$rc" = 0 ] && grep -q 'same as serial calls: 1' <<<"$out"; then
    count "cluster batch" 0 1 0
  else
    count "cluster batch" 1 0 1
  fi
}
# The batch needs every plug-in, so a build narrowed to some rooms skips it.
if [ -z "$ROOMS" ] && [ "$BUILD" = build ]; then
  run_cluster_batch
else
  echo "cluster: skipped (the batch uses the whole build in build/)"
fi
