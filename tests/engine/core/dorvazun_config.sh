#!/bin/sh
# Runs the program in a scratch directory: an invalid dorvazun.cfg (a named pipe among them,
# which must not hold the start-up) must give the message on the standard error stream with the
# file, the line and what is wrong, nothing else and a non-zero status; no file at all goes on to the screen, which cannot be set up
# without a terminal (status 3).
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
  [ "$(head -n 1 err)" = "Invalid configuration file!" ] || fail "stderr for: $text"
  sed -n 2p err | grep -q "^$dir/dorvazun.cfg:[0-9][0-9]*: " || fail "the file and line for: $text"
  [ "$(wc -l < err)" -eq 2 ] || fail "more than the message for: $text"
  [ ! -s out ] || fail "output on stdout for: $text"
done

rm dorvazun.cfg
mkfifo dorvazun.cfg
timeout 20 env PATH=/nonexistent-dorva TERM=dumb "$prog" </dev/null >out 2>err
status=$?
[ "$status" -ne 124 ] || fail "waiting on a pipe as the configuration file"
[ "$(head -n 1 err)" = "Invalid configuration file!" ] || fail "stderr for a pipe"
grep -q "^$dir/dorvazun.cfg: it is not a regular file" err || fail "the reason for a pipe"
[ "$status" -eq 1 ] || fail "status $status for a pipe"

# A classmate's file (here another user's, when this runs as root) or one others may write is
# not obeyed: skipped with a warning naming it, and the tutor goes on as without it.
rm dorvazun.cfg
printf 'ZUNPATH = /srv/hers COLORPATH = c KEYPATH = k\n' > dorvazun.cfg
chmod 666 dorvazun.cfg
timeout 20 env PATH=/nonexistent-dorva TERM=dumb "$prog" </dev/null >out 2>err
status=$?
[ "$status" -eq 3 ] || fail "status $status for a file others may write"
grep -qF "dorvazun: $dir/dorvazun.cfg is not used: others may write it (mode 0666)." err ||
  fail "no warning for a file others may write"
if [ "$(id -u)" -eq 0 ]; then
  chmod 644 dorvazun.cfg && chown 4242 dorvazun.cfg
  timeout 20 env PATH=/nonexistent-dorva TERM=dumb "$prog" </dev/null >out 2>err
  grep -qF "is not used: it belongs to user 4242, not to you or root." err ||
    fail "no warning for another user's file"
fi

rm dorvazun.cfg
timeout 20 env PATH=/nonexistent-dorva TERM=dumb "$prog" </dev/null >out 2>err
status=$?
[ "$status" -eq 3 ] || fail "status $status without a configuration file"
! grep -q "Invalid configuration" err || fail "message without a configuration file"
echo "ok"
