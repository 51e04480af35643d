#!/bin/sh
# Builds the Debian package of this build tree with CPack, unpacks it into a scratch root and
# runs the programs from there: dorvazun --version, dorva-kbc run on a small rule file, and
# dorvazun --progress, which finds the lessons installed beside the unpacked program.
# Usage: deb_test.sh BUILD-DIR VERSION
build=$1
version=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$dir/out" >"$dir/cpack.log" 2>&1 ||
  { cat "$dir/cpack.log"; fail "cpack"; }
deb="$dir/out/dorva_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$dir/out"; fail "no $deb"; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libncursesw6' || fail "Depends lacks the ncursesw runtime: $depends"
dpkg-deb -c "$deb" | awk '{print $6}' >"$dir/contents"
for f in ./usr/bin/dorvazun ./usr/bin/dorva-kbc ./usr/share/dorva/lessons/new-student.dat \
         ./usr/share/man/man1/dorvazun.1.gz ./usr/share/man/man1/dorva-kbc.1.gz \
         ./usr/share/man/man7/dorva.7.gz; do
  grep -qx "$f" "$dir/contents" || fail "the package lacks $f"
done
! grep -q 'dorvazun.cfg' "$dir/contents" || fail "the package carries a dorvazun.cfg"

root="$dir/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
cd "$dir" || exit 1

out=$(env PATH=/nonexistent-dorva "$root/usr/bin/dorvazun" --version) || fail "dorvazun --version"
[ "$out" = "dorvazun (DORVA) $version" ] || fail "dorvazun --version: $out"

cat >count.dvr <<'RULES'
(deffacts "" (count 0))
(defrule COUNT
  ?f <- (count ?n&:(< ?n 3))
  =>
  (retract ?f)
  (printout t "count " ?n crlf)
  (assert (count (+ ?n 1))))
RULES
out=$(env PATH=/nonexistent-dorva "$root/usr/bin/dorva-kbc" run count.dvr) || fail "dorva-kbc run"
[ "$out" = "count 0
count 1
count 2" ] || fail "dorva-kbc run printed: $out"

mkdir class
# Lesson 1 of the course done (its seven required problems), lesson 2's eight (problems 11 to 18)
# left.
printf '(current-lesson 1)\n(current-problem 7)\n(problems-required 1)\n(problems-required 2 11 12 13 14 15 16 17 18)\n' \
  >class/smith.dat
out=$(env PATH=/nonexistent-dorva "$root/usr/bin/dorvazun" --progress class 2>&1) ||
  fail "dorvazun --progress"
[ "$out" = "$(printf 'NAME\tLESSON\tFINISHED\tL1\tL2\tWEAKNESSES\nsmith\t1\t7\t7/7\t0/8\t')" ] ||
  fail "dorvazun --progress printed: $out"
echo "ok"
