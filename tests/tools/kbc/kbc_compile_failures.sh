#!/bin/sh
# dorva-kbc compile under failure: a source that opens but cannot be read, an output that cannot
# be written (a full disk, here a file size limit; a missing directory; a directory in the
# output's place). Each must exit 1 with the file named on standard error and leave no output
# file (nor a temporary one) behind; a previous output is gone too, so a build never uses it.
# Usage: kbc_compile_failures.sh DORVA-KBC
kbc=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; echo "--- stderr"; cat err; echo "--- files"; ls -la; exit 1; }

printf '(deffacts (a b))\n(defrule R (a ?x) => (printout t ?x crlf))\n' > rules.dvr
mkdir source-dir out-dir

# expect_failure WHAT TEXT-ON-STDERR COMMAND...
expect_failure() {
  what=$1 text=$2; shift 2
  echo "stale" > out.cpp
  "$@" 2>err
  status=$?
  [ "$status" -eq 1 ] || fail "status $status for $what"
  grep -qF "$text" err || fail "message for $what"
  [ ! -e out.cpp ] || fail "an output file is left for $what"
  ls -a | grep -q '^\.out\.cpp\.' && fail "a temporary file is left for $what"
  return 0
}

expect_failure "a directory as source" "source-dir: cannot read the file (Is a directory)" \
  "$kbc" compile -o out.cpp source-dir
expect_failure "a missing source" "missing.dvr: cannot open the file (No such file or directory)" \
  "$kbc" compile -o out.cpp missing.dvr
expect_failure "a full disk" "dorva-kbc: cannot write out.cpp (File too large)" \
  prlimit --fsize=200 "$kbc" compile -o out.cpp rules.dvr

"$kbc" compile -o no-such-dir/out.cpp rules.dvr 2>err
[ $? -eq 1 ] && grep -qF "cannot write no-such-dir/out.cpp (No such file or directory)" err ||
  fail "an output in a missing directory"
"$kbc" compile -o out-dir rules.dvr 2>err
[ $? -eq 1 ] && grep -qF "cannot write out-dir (it is a directory)" err && [ -d out-dir ] ||
  fail "a directory as the output"

"$kbc" compile -o out.cpp rules.dvr 2>err || fail "a good compile"
grep -q "tutor_knowledge_base" out.cpp || fail "the output of a good compile"
echo "ok"
