#!/bin/sh
# make install writes bin/dorvazun.cfg with the tutor directory DEFAULT, replaces the file
# earlier installs wrote (the tutor directory at the read-only lessons) and keeps one a teacher
# has edited.
# Usage: install_config.sh BUILD-DIR
build=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; cat "$dir/log"; exit 1; }
prefix="$dir/prefix"
cfg="$prefix/bin/dorvazun.cfg"
install() { cmake --install "$build" --prefix "$prefix" >"$dir/log" 2>&1 || fail "cmake --install"; }

install
[ "$(head -n 3 "$cfg")" = "ZUNPATH = DEFAULT
COLORPATH = DEFAULT
KEYPATH = DEFAULT" ] || fail "a fresh install: $(cat "$cfg")"

printf 'ZUNPATH = %s/share/dorva/lessons\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\n' "$prefix" >"$cfg"
install
[ "$(head -n 1 "$cfg")" = "ZUNPATH = DEFAULT" ] || fail "the earlier default stays: $(cat "$cfg")"

echo "ZUNPATH = /srv/dorva/class-a COLORPATH = DEFAULT KEYPATH = DEFAULT" >"$cfg"
install
[ "$(cat "$cfg")" = "ZUNPATH = /srv/dorva/class-a COLORPATH = DEFAULT KEYPATH = DEFAULT" ] ||
  fail "an edited configuration is overwritten"
grep -q "Keeping the edited configuration" "$dir/log" || fail "no word about the kept file"

# What the installed file says after its settings is ignored by the tutor.
rm "$cfg"
install
mkdir "$dir/class" && cd "$dir/class" || exit 1
out=$(env PATH="$prefix/bin" "$prefix/bin/dorvazun" --progress 2>&1) ||
  fail "the installed configuration is not valid: $out"
[ "$out" = "$(printf 'NAME\tLESSON\tFINISHED\tWEAKNESSES')" ] || fail "--progress here: $out"
echo "ok"
