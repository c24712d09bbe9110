#!/bin/sh
# The Debian package: its name, files and control fields; installed with
# dpkg it gives a working maglim and manual page, and removing it removes
# every file. dpkg works on a root of its own, not on this machine.
# Usage: check_package.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/out/maglim_1.0.0_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/out")"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected="./usr/bin/maglim
./usr/share/doc/maglim/README.md
./usr/share/man/man1/maglim.1.gz"
[ "$files" = "$expected" ] || fail "package files:
$files"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = maglim ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0 ] || fail "Version: $(field Version)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
field Maintainer | grep -Eq '^[^<]+ <[^@>]+@[^>]+>$' ||
    fail "Maintainer: $(field Maintainer)"
field Depends | grep -Eq '(^|, )libf2c2 \(>= [^)]+\)' ||
    fail "Depends: $(field Depends)"
[ "$(field Description | wc -l)" -ge 3 ] ||
    fail "Description: $(field Description)"

# The manual page is compressed as Debian does: gzip -9n, no name, no time.
dpkg-deb -x "$deb" "$work/contents"
gz="$work/contents/usr/share/man/man1/maglim.1.gz"
gzip -dc "$gz" | cmp -s - "$source_dir/man/maglim.1" || fail "man page differs"
[ "$(od -An -tu1 -j4 -N4 "$gz" | tr -d ' ')" = 0000 ] ||
    fail "man page gzip carries a time stamp"

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_here() { dpkg --root="$root" --log=/dev/null --force-depends "$@" >/dev/null; }

dpkg_here -i "$deb"
printf '4\n20\n10\n9\n300\n5\nn\n' | "$root/usr/bin/maglim" |
    grep -qx ' Magnitude limite =   17.6515111' || fail "installed maglim"
MANWIDTH=80 man -M "$root/usr/share/man" maglim 2>/dev/null |
    grep -q '^NAME' || fail "installed manual page"

dpkg_here -r maglim
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "left after dpkg -r: $left"
