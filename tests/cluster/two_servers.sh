#!/usr/bin/env bash
# Runs a batch of match_point_sets problems on two servers of Octave's
# parallel package (pserver, pconnect, netcellfun) and checks that the
# results equal those of serial calls.  Usage: two_servers.sh PLUGIN_DIR
#
# This build of the parallel package has no TLS, so its servers accept
# commands from anyone who reaches their ports.  Each server therefore runs
# in a network namespace of its own, joined only to the client's namespace
# by a private bridge (10.203.0.0/24): nothing outside this test can reach
# them.  They run as the unprivileged user nobody (the server refuses root)
# and in PID namespaces of their own, so ending a namespace's first process
# ends its server; nothing is left behind.  Needs root, unshare, setpriv, nsenter, ip and ss; prints "cluster:
# skipped (...)" and exits 0 when they are missing.
set -uo pipefail
plugins=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "cluster: skipped ($1)"; exit 0; }
[ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
for tool in unshare setpriv nsenter ip ss octave-cli; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[ -x /usr/libexec/octave-pserver ] || command -v octave-pserver >/dev/null || skip "no octave-pserver"

if [ "${1:-}" != "--inside" ]; then
  # Everything below runs in fresh network and host-name namespaces,
  # bounded in time.
  exec timeout 240 unshare --net --uts --fork "$0" --inside "$plugins"
fi
plugins=$2
server=/usr/libexec/octave-pserver
[ -x "$server" ] || server=$(command -v octave-pserver)
logs=$root/build/cluster-test
mkdir -p "$logs"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# The servers reach the client under its host name: make that its address.
hostname 10.203.0.1
ip link set lo up
ip link add br0 type bridge
ip addr add 10.203.0.1/24 dev br0
ip link set br0 up

for k in 1 2; do
  # The server's namespace waits for its end of the link, then starts the
  # server and stays while it runs.
  # Its own host name (the address, which resolves without a name server)
  # and its own /tmp, where the server keeps a pid file named after the host.
  unshare --net --pid --uts --mount --fork --kill-child bash -c '
    address=10.203.0.'"$((1 + k))"'
    hostname "$address"
    mount -t tmpfs tmpfs /tmp
    for i in $(seq 100); do ip link show eth0 >/dev/null 2>&1 && break; sleep 0.1; done
    ip link set lo up
    ip addr add "$address/24" dev eth0
    ip link set eth0 up
    HOME=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups '"$server"' \
      --octave-binary="$(command -v octave-cli)" --no-auth >'"$logs/server$k.log"' 2>&1
    sleep 230' &
  pids+=($!)
  for i in $(seq 50); do
    ip link add "veth$k" type veth peer name eth0 netns "${pids[-1]}" 2>/dev/null && break
    sleep 0.1
  done
  ip link set "veth$k" master br0
  ip link set "veth$k" up
done
# Wait until both servers listen (looked at from inside their namespaces: a
# trial connection would count as a client).
for p in "${pids[@]}"; do
  for i in $(seq 150); do
    nsenter --net="/proc/$p/ns/net" ss -ltn 2>/dev/null | grep -q ':12501 ' && break
    sleep 0.1
  done
done

sleep "${CLUSTER_SETTLE:-0}"
cd "$root" && octave-cli -q -H --no-window-system --eval "
  addpath('$plugins'); addpath('$root/toolbox', '-end'); pkg('load', 'parallel');
  problems = {};
  for seed = 1:6
    pr = demo_point_matching_problem(seed, 1 + mod(seed, 2), 'outliers', 5);
    problems{end + 1} = struct('P', pr.P, 'Q', pr.Q, 'options', {{'scale', pr.trueScale}});
  end
  sockets = pconnect({'10.203.0.2', '10.203.0.3'}, struct('use_tls', false));
  reval(sprintf('addpath(''%s''); addpath(''%s'', ''-end'');', '$plugins', '$root/toolbox'), sockets);
  remote = match_point_sets_batch(problems, 'connections', sockets);
  sclose(sockets);
  local = match_point_sets_batch(problems);
  same = true;
  for k = 1:numel(problems)
    same = same && isequal(remote(k).matches, local(k).matches) && ...
           isequal(remote(k).confidence, local(k).confidence) && isequal(remote(k).objective, local(k).objective);
  end
  printf('cluster: %d problems on 2 servers, same as serial calls: %d\n', numel(problems), same);
  exit(~same);
"
