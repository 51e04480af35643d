#!/bin/sh
# Checks for what the build and the tests need and installs what is missing with apt-get when
# run as root; otherwise prints the exact command and stops.
set -u

missing=""
need() {  # need PACKAGE TEST-COMMAND...
  pkg=$1; shift
  if ! "$@" >/dev/null 2>&1; then missing="$missing $pkg"; fi
}
have_header() { [ -e "/usr/include/$1" ] || [ -e "/usr/include/x86_64-linux-gnu/$1" ]; }

need g++ command -v g++
need cmake command -v cmake
need make command -v make
need libncurses-dev have_header ncursesw/curses.h
need libgtest-dev have_header gtest/gtest.h
need libgmock-dev have_header gmock/gmock.h
need libbenchmark-dev have_header benchmark/benchmark.h
need libvterm-dev have_header vterm.h
need libedit-dev have_header histedit.h  # dorva: line editing and history
need tmux command -v tmux
need aspell command -v aspell
need aspell-en [ -e /usr/lib/aspell/en_GB.multi ]
# make fuzz: clang with libFuzzer's runtime.
need clang command -v clang++
need libclang-rt-dev sh -c 'test -e "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)"'

need ncurses-term [ -e /usr/share/terminfo/x/xterm-1003 ] || [ -e /lib/terminfo/x/xterm-1003 ]
need groff-base command -v groff      # the manual pages' test
# make package and its test: the Debian package built with debhelper, checked with lintian and
# devscripts' hardening-check.
need dpkg-dev command -v dpkg-buildpackage
need debhelper command -v dh
need lintian command -v lintian
need devscripts command -v hardening-check

if [ -z "$missing" ]; then
  exit 0
fi
cmd="apt-get install -y$missing"
if [ "$(id -u)" = 0 ]; then
  echo "bootstrap: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null || {
    echo "bootstrap: '$cmd' failed" >&2; exit 1; }
else
  echo "bootstrap: missing packages:$missing" >&2
  echo "run as root: apt-get update && $cmd" >&2
  exit 1
fi
