#!/bin/sh
# Every program's output onto a device that is full (/dev/full) or a full disk: the program must
# say so and end with a failure, never 0 with its output lost; and a device given as dorva-kbc's output is
# written, never removed or replaced.
# Usage: full_output.sh DORVAZUN DORVA-KBC DORVA-LESSON
dorvazun=$1 kbc=$2 lesson=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL: $*"; echo "--- stderr"; cat err; exit 1; }
[ -c /dev/full ] || { echo "no /dev/full here: nothing to try"; exit 0; }

printf '(deffacts (a b))\n(defrule R (a ?x) => (printout t ?x crlf))\n' > rules.dvr
mkdir class
printf '(current-lesson 1)\n(current-problem 1)\n' > class/smith.dat

# expect_failure WHAT COMMAND...: the standard output is /dev/full.
expect_failure() {
  what=$1; shift
  "$@" >/dev/full 2>err
  status=$?
  [ "$status" -ne 0 ] || fail "status 0 for $what"
  grep -Eq "No space left on device|output could not be written" err || fail "not said for $what"
}
expect_failure "dorvazun --progress" "$dorvazun" --progress class
expect_failure "dorvazun --help" "$dorvazun" --help
expect_failure "dorva-kbc --version" "$kbc" --version
expect_failure "dorva-kbc dump" "$kbc" dump rules.dvr
expect_failure "dorva-kbc run" "$kbc" run rules.dvr
expect_failure "dorva-lesson --help" "$lesson" --help

# Onto a full disk (a file size limit, which the programs meet like ENOSPC): the report cut
# short is a failure too. (Lessons beside the models, so that standard error, a file under the
# same limit, holds only the failure.)
printf '(current-lesson 0)\n(current-problem 0)\n(problems-required 1 1)\n' > class/new-student.dat
i=0
while [ $i -lt 40 ]; do
  printf '(current-lesson 1)\n(current-problem 1)\n' > "class/student$i.dat"
  i=$((i + 1))
done
prlimit --fsize=100 "$dorvazun" --progress class >report 2>err
[ $? -eq 1 ] || fail "dorvazun --progress onto a full disk ended well"
grep -q "could not be written" err || fail "dorvazun --progress onto a full disk: no message"

"$kbc" compile -o /dev/full rules.dvr 2>err
[ $? -eq 1 ] || fail "dorva-kbc compile -o /dev/full ended well"
grep -qF "cannot write /dev/full" err || fail "dorva-kbc compile -o /dev/full: no message"
[ -c /dev/full ] || fail "/dev/full is no longer a device"
echo "ok"
