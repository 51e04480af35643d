#!/bin/sh
# Runs the program in a scratch directory: an invalid dorvazun.cfg must give the message on the
# standard error stream, nothing else and a non-zero status; no file at all a normal end.
# Usage: dorvazun_config.sh PROGRAM
prog=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; echo "--- stdout"; cat out; echo "--- stderr"; cat err; exit 1; }

for text in 'COLORPATH = DEFAULT ZUNPATH = DEFAULT KEYPATH = DEFAULT' \
            'ZUNPATH: DEFAULT COLORPATH: DEFAULT KEYPATH: DEFAULT' \
            'ZUNPATH = DEFAULT COLORPATH = DEFAULT'; do
  printf '%s\n' "$text" > dorvazun.cfg
  timeout 20 env PATH=/nonexistent-dorva TERM=dumb "$prog" </dev/null >out 2>err
  status=$?
  [ "$status" -ne 0 ] || fail "status 0 for: $text"
  [ "$status" -ne 124 ] || fail "still running after 20 s for: $text"
  [ "$(cat err)" = "Invalid configuration file!" ] || fail "stderr for: $text"
  [ ! -s out ] || fail "output on stdout for: $text"
done

rm dorvazun.cfg
timeout 20 env PATH=/nonexistent-dorva TERM=dumb "$prog" </dev/null >out 2>err
status=$?
[ "$status" -eq 0 ] || fail "status $status without a configuration file"
! grep -q "Invalid configuration" err || fail "message without a configuration file"
echo "ok"
