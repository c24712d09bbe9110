#!/bin/sh
# `make install` puts exactly three files under DESTDIR/PREFIX, the
# installed program works, and `make uninstall` takes every file away.
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/maglim-check

make --no-print-directory -s -C "$source_dir" install \
    BUILD_DIR="$build_dir" PREFIX="$prefix" DESTDIR="$stage" >/dev/null

found=$(cd "$stage" && find . -type f | sort)
expected="./opt/maglim-check/bin/maglim
./opt/maglim-check/share/doc/maglim/README.md
./opt/maglim-check/share/man/man1/maglim.1"
if [ "$found" != "$expected" ]; then
    printf 'installed files:\n%s\nexpected:\n%s\n' "$found" "$expected" >&2
    exit 1
fi
printf '4\n20\n10\n9\n300\n5\nn\n' | "$stage$prefix/bin/maglim" |
    grep -qx ' Magnitude limite =   17.6515111'
MANWIDTH=80 man -M "$stage$prefix/share/man" maglim 2>/dev/null |
    grep -q '^NAME'

make --no-print-directory -s -C "$source_dir" uninstall \
    PREFIX="$prefix" DESTDIR="$stage" >/dev/null
left=$(cd "$stage" && find . -type f)
if [ -n "$left" ]; then
    printf 'left after uninstall:\n%s\n' "$left" >&2
    exit 1
fi
