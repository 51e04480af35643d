#!/bin/sh
# make bench-peer: the engine beside nools and durable on the workloads of bench/workloads, then
# beside the hand-written join (bench/join_reference.cpp) and at a million facts.
#   bench_peer.sh BUILD-DIR [REPS] [FILTER]
# The peers are installed with npm into BUILD-DIR/bench-peer, only when npm exists (and the table
# beside them is asked for); without npm the comparisons are skipped (both run under node).
set -u
build=$1
reps=${2:-5}
filter=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "bench-peer: npm (and node) not found; skipping the comparison with nools and durable"
  exit 0
fi
scratch="$build/bench-peer"
mkdir -p "$scratch"

# durable has a native part that its install builds with node-gyp. Its own node-gyp (6) stops on
# the Node.js of this machine (it writes to process.config, read-only since Node.js 19), so a
# later one is pinned in its place. node-gyp would fetch the running Node.js's headers from the
# network; the Node.js package ships them under its prefix (PREFIX/include/node), which nodedir
# names. durable is a plain dependency (npm skips an optional one silently, its declared engines
# being Node.js 12); when it cannot be built, nools is installed alone.
nodedir=$(dirname "$(dirname "$(node -p process.execPath)")")
manifest() {  # manifest DEPENDENCIES
  printf '{\n  "name": "dorva-bench-peers",\n  "private": true,\n  "dependencies": { %s },\n' "$1"
  printf '  "overrides": { "node-gyp": "10.2.0" }\n}\n'
}
install() {  # install DEPENDENCIES
  manifest "$1" > "$scratch/package.json"
  (cd "$scratch" && npm_config_nodedir="$nodedir" npm install --no-audit --no-fund --loglevel=error)
}
both='"nools": "0.4.4", "durable": "2.0.35"'
# A failed build of durable is not tried again on every run: remove BUILD-DIR/bench-peer for that.
needs_install() {
  [ -d "$scratch/node_modules/nools" ] || return 0
  [ ! -e "$scratch/durable-failed" ] &&
    [ "$(cat "$scratch/package.json" 2>/dev/null)" != "$(manifest "$both")" ]
}
if [ "$filter" != reference ] && needs_install; then
  echo "bench-peer: installing nools 0.4.4 and durable 2.0.35 into $scratch"
  [ -e "$nodedir/include/node/node.h" ] ||
    echo "bench-peer: no Node.js headers in $nodedir/include/node: durable cannot be built" >&2
  rm -f "$scratch/durable-failed"
  if ! install "$both" > "$scratch/install.log" 2>&1; then
    echo "bench-peer: durable could not be installed (see $scratch/install.log);" \
         "installing nools alone" >&2
    touch "$scratch/durable-failed"
    install '"nools": "0.4.4"' || {
      rm -f "$scratch/package.json"; echo "bench-peer: npm install nools failed" >&2; exit 1; }
  fi
fi
modules="$(cd "$scratch" && pwd)/node_modules"
peers=nools
if NODE_PATH="$modules" node -e "require('durable'); process.exit(0)" >/dev/null 2>&1; then
  peers="nools durable"
elif [ "$filter" != reference ]; then
  echo "bench-peer: durable is not installed or does not load; comparing with nools only"
fi
# FILTER=reference runs only the table beside the hand-written join; any other FILTER only the
# table beside the peers.
if [ "$filter" != reference ]; then
  PEERS="$peers" NODE_PATH="$modules" node "$here/compare.js" \
    "$build/bench/engine_workload" "$here/../workloads" "$reps" "$filter" || exit 1
fi
if [ -z "$filter" ] || [ "$filter" = reference ]; then
  echo
  node "$here/reference.js" "$build" "$here/../workloads" "$scratch/reference" "$reps"
fi
