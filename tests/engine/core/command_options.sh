#!/bin/sh
# A program of the system answers its command line as they all do: --help and -h the usage on
# standard output with status 0; --version the line "<program> (DORVA) <version>", status 0;
# a misuse one line "<program>: ..." and the usage on standard error, status 2.
# Usage: command_options.sh VERSION PROGRAM MISUSE...   (a misuse is one word list, split here)
version=$1
prog=$2
shift 2
name=$(basename "$prog")
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failed=0
fail() { echo "FAIL: $name $*"; echo "--- stdout"; cat out; echo "--- stderr"; cat err; failed=1; }

# Never waits on a terminal; no configuration file can be found.
run() { timeout 20 env TERM=dumb PATH=/nonexistent-dorva "$prog" "$@" </dev/null >out 2>err; status=$?; }

for opt in --help -h; do
  run "$opt"
  [ "$status" -eq 0 ] || fail "$opt: status $status"
  head -n 1 out | grep -q "^usage: $name" || fail "$opt: no usage on stdout"
  [ ! -s err ] || fail "$opt: output on stderr"
done
run --version
[ "$status" -eq 0 ] || fail "--version: status $status"
[ "$(cat out)" = "$name (DORVA) $version" ] || fail "--version: stdout"
[ ! -s err ] || fail "--version: output on stderr"

for misuse in "$@"; do
  # shellcheck disable=SC2086 # the words of one misuse
  run $misuse
  [ "$status" -eq 2 ] || fail "$misuse: status $status, not 2"
  [ ! -s out ] || fail "$misuse: output on stdout"
  [ "$(wc -l <err)" -ge 2 ] || fail "$misuse: not a message and the usage"
  head -n 1 err | grep -q "^$name: ." || fail "$misuse: no one-line message first"
  sed -n 2p err | grep -q "^usage: $name" || fail "$misuse: no usage after the message"
done
[ "$failed" -eq 0 ] && echo "ok"
exit "$failed"
