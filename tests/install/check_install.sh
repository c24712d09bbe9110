#!/bin/sh
# What `make install` does to an existing build, into a staging directory:
# exactly three files under DESTDIR/PREFIX, a stripped program that works;
# then `make uninstall` takes every file away. It neither builds nor
# installs packages, so it runs beside the other tests of the same build.
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
# MAGLIM_EMULATOR, when set, is the command that runs a cross-built program.
set -eu
emulator=${MAGLIM_EMULATOR:-}
source_dir=$1
build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/maglim-check
fail() { echo "$*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" --strip \
    >/dev/null

found=$(cd "$stage" && find . -type f | sort)
expected="./opt/maglim-check/bin/maglim
./opt/maglim-check/share/doc/maglim/README.md
./opt/maglim-check/share/man/man1/maglim.1"
[ "$found" = "$expected" ] ||
    fail "installed files:
$found
expected:
$expected"
program=$stage$prefix/bin/maglim
sections=$(readelf -SW "$program")
case $sections in
*" .symtab "* | *" .debug_"*) fail "installed maglim is not stripped" ;;
esac
printf '4\n20\n10\n9\n300\n5\nn\n' | $emulator "$program" |
    grep -qx ' Magnitude limite =   17.6515111' || fail "installed maglim"
MANWIDTH=80 man -M "$stage$prefix/share/man" maglim 2>/dev/null |
    grep -q '^NAME' || fail "installed manual page"

make --no-print-directory -s -C "$source_dir" uninstall \
    PREFIX="$prefix" DESTDIR="$stage" >/dev/null
left=$(cd "$stage" && find . -type f)
[ -z "$left" ] || fail "left after uninstall:
$left"
