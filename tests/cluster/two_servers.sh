#!/usr/bin/env bash
# Runs a batch of match_point_sets problems on two servers of Octave's
# parallel package (pserver, pconnect, netcellfun through
# match_point_sets_batch(..., 'connections', sockets)) and checks that the
# results equal those of serial calls.  Usage: two_servers.sh PLUGIN_DIR
#
# This build of the parallel package has no TLS, so its servers accept
# commands from anyone who reaches their ports, and they listen on every
# address at fixed ports (pconnect takes no port), so two of them cannot
# share one loopback interface.  Each server therefore runs in a network
# namespace of its own, joined only to the client's namespace by a private
# bridge (10.203.0.0/24): nothing outside this test can reach them.  The
# names of the three machines come from a hosts file mounted over
# /etc/hosts inside the namespaces only (the servers look up the client's
# address).  The servers run as the unprivileged user nobody (the server
# refuses root), each with its own /tmp (where it keeps a pid file) and in
# a PID namespace of its own, so ending a namespace's first process ends its
# server; nothing is left behind, and the whole run is bounded by a
# timeout.  Needs root, unshare, setpriv, nsenter, ip and ss; prints
# "cluster: skipped (...)" and exits 0 when they are missing.
set -uo pipefail
plugins=$1
root=$(cd "$(dirname "$0")/../.." && pwd)

skip() { echo "cluster: skipped ($1)"; exit 0; }
[ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
for tool in unshare setpriv nsenter ip ss octave-cli; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[ -x /usr/libexec/octave-pserver ] || command -v octave-pserver >/dev/null || skip "no octave-pserver"
[ "${1:-}" = "--inside" ] || unshare --net --uts --mount --pid --fork true 2>/dev/null ||
  skip "namespaces cannot be created here"

if [ "${1:-}" != "--inside" ]; then
  # Everything below runs in fresh network, host-name and mount namespaces,
  # bounded in time.
  exec timeout 240 unshare --net --uts --mount --fork "$0" --inside "$plugins"
fi
plugins=$2
server=/usr/libexec/octave-pserver
[ -x "$server" ] || server=$(command -v octave-pserver)
logs=$root/build/cluster-test
mkdir -p "$logs"
# The servers run as nobody and see a /tmp of their own, so they read the
# plug-ins and the toolbox from a world-readable copy outside /tmp, wherever
# the checkout is (under /tmp or in a home folder nobody may enter).
stage=$(mktemp -d /var/tmp/gm-cluster.XXXXXX)
cp -r "$plugins" "$stage/plugins"
cp -r "$root/toolbox" "$stage/toolbox"
chmod -R a+rX "$stage"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  cp "$stage"/server*.log "$logs/" 2>/dev/null
  rm -rf "$stage"
}
trap cleanup EXIT

# Names for the three machines, resolved without a name server (the servers
# look up the client's address, and every machine its own name), in a hosts
# file seen only inside these namespaces.
printf '127.0.0.1 localhost\n10.203.0.1 gm-client\n10.203.0.2 gm-server1\n10.203.0.3 gm-server2\n' >"$logs/hosts"
mount --bind "$logs/hosts" /etc/hosts
hostname gm-client
ip link set lo up
ip link add br0 type bridge
ip addr add 10.203.0.1/24 dev br0
ip link set br0 up

for k in 1 2; do
  # The server's namespace takes its host name and its own /tmp, waits for
  # its end of the link, then starts the server and stays while it runs.
  unshare --net --pid --uts --mount --mount-proc --fork --kill-child bash -c '
    address=10.203.0.'"$((1 + k))"'
    hostname gm-server'"$k"'
    mount -t tmpfs tmpfs /tmp
    for i in $(seq 100); do ip link show eth0 >/dev/null 2>&1 && break; sleep 0.1; done
    ip link set lo up
    ip addr add "$address/24" dev eth0
    ip link set eth0 up
    HOME=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups '"$server"' \
      --octave-binary="$(command -v octave-cli)" --no-auth >'"$stage/server$k.log"' 2>&1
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

cd "$root" && octave-cli -q -H --no-window-system --eval "
  addpath('$plugins'); addpath('$root/toolbox', '-end'); pkg('load', 'parallel');
  problems = {};
  for seed = 1:6
    pr = demo_point_matching_problem(seed, 1 + mod(seed, 2), 'outliers', 5);
    problems{end + 1} = struct('P', pr.P, 'Q', pr.Q, 'options', {{'scale', pr.trueScale}});
  end
  % A failing problem amid the others: its error comes back in its own result.
  rand('state', 1);
  problems = [problems(1:3), {{[rand(8, 2); NaN NaN], rand(9, 2)}}, problems(4:end)];
  sockets = pconnect({'gm-server1', 'gm-server2'}, struct('use_tls', false));
  reval(sprintf('addpath(''%s''); addpath(''%s'', ''-end'');', '$stage/plugins', '$stage/toolbox'), sockets);
  remote = match_point_sets_batch(problems, 'connections', sockets);
  sclose(sockets);
  local = match_point_sets_batch(problems);
  same = true;
  for k = 1:numel(problems)
    same = same && isequal(remote(k).matches, local(k).matches) && ...
           isequal(remote(k).confidence, local(k).confidence) && ...
           (isequal(remote(k).objective, local(k).objective) || all(isnan([remote(k).objective, local(k).objective]))) && ...
           isequal(remote(k).error, local(k).error);
  end
  same = same && isequal(remote(4).error.identifier, 'match_point_sets:badPoints') && remote(4).error.index == 4;
  printf('cluster: %d problems on 2 servers, same as serial calls: %d\n', numel(problems), same);
  exit(~same);
"
