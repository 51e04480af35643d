#!/bin/sh
# make bench-peer: the engine beside nools on the workloads of bench/workloads, then beside the
# hand-written join (bench/join_reference.cpp) and at a million facts.
#   bench_peer.sh BUILD-DIR [REPS] [FILTER]
# nools is installed with npm into BUILD-DIR/bench-peer, only when npm exists (and the table beside
# nools is asked for); without npm the comparisons are skipped (both run under node).
set -u
build=$1
reps=${2:-5}
filter=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "bench-peer: npm (and node) not found; skipping the comparison with nools"
  exit 0
fi
scratch="$build/bench-peer"
mkdir -p "$scratch"
if [ "$filter" != reference ] && [ ! -d "$scratch/node_modules/nools" ]; then
  echo "bench-peer: installing nools 0.4.4 into $scratch"
  (cd "$scratch" && npm install --no-audit --no-fund --no-save --silent nools@0.4.4) || {
    echo "bench-peer: npm install nools failed" >&2; exit 1; }
fi
# FILTER=reference runs only the table beside the hand-written join; any other FILTER only the
# table beside nools.
if [ "$filter" != reference ]; then
  NODE_PATH="$(cd "$scratch" && pwd)/node_modules" node "$here/compare.js" \
    "$build/bench/engine_workload" "$here/../workloads" "$reps" "$filter" || exit 1
fi
if [ -z "$filter" ] || [ "$filter" = reference ]; then
  echo
  node "$here/reference.js" "$build" "$here/../workloads" "$scratch/reference" "$reps"
fi
