#!/bin/sh
# Why the screen cannot be set up is said on the standard error stream, never on standard
# output (which may be a file or a pipe), with the reason and what works instead; status 3.
# Usage: screen_errors.sh DORVAZUN
prog=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; echo "--- stdout"; cat out; echo "--- stderr"; cat err; exit 1; }

# expect TERM WHAT...: status 3, nothing on stdout, each WHAT on stderr.
expect() {
  term=$1; shift
  timeout 20 env PATH=/nonexistent-dorva TERM="$term" "$prog" </dev/null >out 2>err
  status=$?
  [ "$status" -eq 3 ] || fail "status $status for TERM=$term"
  [ ! -s out ] || fail "output on stdout for TERM=$term"
  for what in "$@"; do grep -qF "$what" err || fail "no \"$what\" for TERM=$term"; done
}
expect nosuchterm "Bad terminal type nosuchterm!" "has no entry for it" '"TERM=xterm-256color"'
expect dumb "Unable to load screen environment." "cannot move the cursor" "TERM=xterm-256color"
expect xterm-256color "Unable to load screen environment." "The standard input is not a terminal"
echo "ok"
