#!/bin/sh
# The Debian package as a maintainer checks it. Built from a copy of the source tree with
# dpkg-buildpackage (scripts/build_deb.sh, without the test suite, which make test runs itself):
# lintian reports nothing, every program passes hardening-check, the documentation is installed,
# and the programs run from the unpacked package. Then, in a throwaway dpkg root, an upgrade from
# that build to a second one of a later version keeps the teacher's /etc/dorvazun.cfg and the
# students' files, and a purge removes what the package installed and nothing else.
# Usage: deb_test.sh SOURCE-DIR VERSION RELEASE-DATE
# Skips (status 77) where the Debian packaging tools cannot be had.
src=$1
version=$2
date=$3
missing=""
for tool in dpkg-buildpackage dh lintian hardening-check git; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "SKIP: the Debian packaging tools are missing:$missing (scripts/bootstrap.sh installs them)"
  exit 77
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The package's version agrees with the project's, and its changelog entry with the release date.
deb_version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "${deb_version%-*}" = "$version" ] ||
  fail "debian/changelog is at $deb_version, the project at $version"
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Date)" +%F)
[ "$changelog_date" = "$date" ] ||
  fail "debian/changelog's entry is of $changelog_date, the release of $date"

export DEB_BUILD_OPTIONS="nocheck parallel=4"
debs="$dir/debs"
sh "$src/scripts/build_deb.sh" "$debs" -Pnocheck >"$dir/build.log" 2>&1 ||
  { tail -n 40 "$dir/build.log"; fail "dpkg-buildpackage"; }
arch=$(dpkg --print-architecture)
deb="$debs/dorva_${deb_version}_$arch.deb"
[ -f "$deb" ] || { ls "$debs"; fail "no $deb"; }

# Nothing from lintian: no error, warning or information that is not overridden with a reason.
lintian --fail-on error,warning,info --display-info "$deb" >"$dir/lintian" 2>&1 ||
  { cat "$dir/lintian"; fail "lintian"; }
if grep -q '^[EWI]:' "$dir/lintian"; then cat "$dir/lintian"; fail "lintian reports tags"; fi

dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || fail "Depends lacks the ncursesw runtime"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = "/etc/dorvazun.cfg" ] ||
  fail "/etc/dorvazun.cfg is not the package's one conffile"
dpkg-deb -c "$deb" | awk '{print $6}' >"$dir/contents"
for f in ./usr/bin/dorvazun ./usr/bin/dorva ./usr/bin/dorva-kbc ./usr/bin/dorva-lesson \
         ./usr/lib/dorva/dorva-run ./usr/share/man/man1/dorva.1.gz \
         ./etc/dorvazun.cfg \
         ./usr/share/dorva/lessons/new-student.dat ./usr/share/doc/dorva/copyright \
         ./usr/share/doc/dorva/changelog.gz ./usr/share/doc/dorva/changelog.Debian.gz \
         ./usr/share/doc/dorva/README.md.gz ./usr/share/doc/dorva/lessons/README.md \
         ./usr/share/man/man1/dorvazun.1.gz ./usr/share/man/man1/dorva-kbc.1.gz \
         ./usr/share/man/man1/dorva-lesson.1.gz ./usr/share/man/man7/dorva.7.gz; do
  grep -qx "$f" "$dir/contents" || fail "the package lacks $f"
done
! grep -q 'bin/dorvazun.cfg' "$dir/contents" || fail "the package carries a bin/dorvazun.cfg"

root="$dir/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for program in "$root"/usr/bin/* "$root"/usr/lib/dorva/*; do
  # Debian 12's C start files carry no control-flow protection, so no program linked with them
  # can (dpkg's own fails the same check).
  hardening-check --nocfprotection "$program" >"$dir/hardening" 2>&1 ||
    { cat "$dir/hardening"; fail "hardening-check ${program#"$root"}"; }
done
guide=/usr/share/doc/dorva/lessons/README.md
"$root/usr/bin/dorva-lesson" --help | grep -qF "$guide" || fail "dorva-lesson --help: no $guide"
for page in "$root"/usr/share/man/man*/*.gz; do
  gzip -dc "$page" | grep -qxF "Report bugs to $maintainer." ||
    fail "${page#"$root"} does not send bug reports to the Maintainer, $maintainer"
done
gzip -dc "$root/usr/share/man/man1/dorva-lesson.1.gz" | grep -qF "$guide" ||
  fail "dorva-lesson(1) does not name $guide"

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
model='(current-lesson 1)\n(current-problem 7)\n(problems-required 1)\n(problems-required 2 11 12 13 14 15 16 17 18)\n'
printf "$model" >class/smith.dat
out=$(env PATH=/nonexistent-dorva "$root/usr/bin/dorvazun" --progress class 2>&1) ||
  fail "dorvazun --progress"
[ "$out" = "$(printf 'NAME\tLESSON\tFINISHED\tL1\tL2\tWEAKNESSES\nsmith\t1\t7\t7/7\t0/8\t')" ] ||
  fail "dorvazun --progress printed: $out"

# A second build of a later version: the same tree with a changelog entry more, built again
# without cleaning, so that only what the version changes is rebuilt.
tree="$debs/dorva-$version"
next="$version-$((${deb_version##*-} + 1))"
{ printf 'dorva (%s) unstable; urgency=medium\n\n  * Rebuilt for the upgrade test.\n\n' "$next"
  printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
  cat "$tree/debian/changelog"; } >"$dir/changelog"
mv "$dir/changelog" "$tree/debian/changelog"
(cd "$tree" && dpkg-buildpackage -us -uc -b -nc -Pnocheck) >"$dir/build2.log" 2>&1 ||
  { tail -n 40 "$dir/build2.log"; fail "the second dpkg-buildpackage"; }
newer="$debs/dorva_${next}_$arch.deb"
[ -f "$newer" ] || { ls "$debs"; fail "no $newer"; }

# The throwaway root: a dpkg database of its own and the teacher's and students' files. The
# package's dependencies are not in it, and no maintainer script needs them.
sys="$dir/sys"
mkdir -p "$sys/var/lib/dpkg/info" "$sys/var/lib/dpkg/updates" "$sys/srv/dorva/class-a" \
         "$sys/home/jones"
touch "$sys/var/lib/dpkg/status" "$sys/var/lib/dpkg/available"
printf "$model" >"$sys/srv/dorva/class-a/smith.dat"
printf "$model" >"$sys/home/jones/JONES.dat"
listing() { (cd "$sys" && find . -path ./var/lib/dpkg -prune -o -print | sort); }
listing >"$dir/before"
in_root() { dpkg --root="$sys" --log=/dev/null --force-depends --force-script-chrootless "$@"; }
status_of() { dpkg-query --admindir="$sys/var/lib/dpkg" -W -f '${Version} ${db:Status-Abbrev}' dorva; }

in_root -i "$deb" >"$dir/dpkg.log" 2>&1 || { cat "$dir/dpkg.log"; fail "dpkg -i $deb"; }
[ "$(status_of)" = "$deb_version ii " ] || fail "after the first install: $(status_of)"
edited='ZUNPATH = /srv/dorva/class-a
COLORPATH = DEFAULT
KEYPATH = DEFAULT'
echo "$edited" >"$sys/etc/dorvazun.cfg"

in_root -i "$newer" >"$dir/dpkg.log" 2>&1 </dev/null || { cat "$dir/dpkg.log"; fail "the upgrade"; }
[ "$(status_of)" = "$next ii " ] || fail "after the upgrade: $(status_of)"
[ "$(cat "$sys/etc/dorvazun.cfg")" = "$edited" ] || fail "the upgrade lost the teacher's edits"
for f in srv/dorva/class-a/smith.dat home/jones/JONES.dat; do
  [ "$(cat "$sys/$f")" = "$(printf "$model")" ] || fail "the upgrade changed /$f"
done
ls "$sys/etc" | grep -q 'dpkg-' && fail "the upgrade left $(ls "$sys/etc")"

in_root -r dorva >"$dir/dpkg.log" 2>&1 || { cat "$dir/dpkg.log"; fail "dpkg -r"; }
[ -f "$sys/etc/dorvazun.cfg" ] || fail "removing (not purging) took the configuration"
[ ! -e "$sys/usr/bin/dorvazun" ] || fail "removing left /usr/bin/dorvazun"
in_root -P dorva >"$dir/dpkg.log" 2>&1 || { cat "$dir/dpkg.log"; fail "dpkg -P"; }
listing >"$dir/after"
diff "$dir/before" "$dir/after" >"$dir/diff" ||
  { cat "$dir/diff"; fail "the purge did not leave the root as it was before the install"; }
for f in srv/dorva/class-a/smith.dat home/jones/JONES.dat; do
  [ "$(cat "$sys/$f")" = "$(printf "$model")" ] || fail "the purge changed /$f"
done
echo "ok"
