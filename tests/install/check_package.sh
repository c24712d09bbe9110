#!/bin/sh
# The Debian package: its name, files and control fields; installed with
# dpkg it gives a working maglim and manual page, and removing it removes
# every file. dpkg works on a root of its own, not on this machine.
# Usage: check_package.sh BUILD_DIR VERSION ARCH
# MAGLIM_EMULATOR, when set, is the command that runs a cross-built program.
set -eu
build_dir=$1
version=$2
arch=$3
emulator=${MAGLIM_EMULATOR:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/out/maglim_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/out")"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected="./usr/bin/maglim
./usr/bin/maglim-plan
./usr/share/bash-completion/completions/maglim-plan
./usr/share/doc/maglim/README.md
./usr/share/doc/maglim/changelog.gz
./usr/share/doc/maglim/copyright
./usr/share/doc/maglim/instruments.toml
./usr/share/locale/fr/LC_MESSAGES/maglim-plan.mo
./usr/share/maglim/targets.tsv
./usr/share/man/fr/man1/maglim-plan.1.gz
./usr/share/man/man1/maglim-plan.1.gz
./usr/share/man/man1/maglim.1.gz"
[ "$files" = "$expected" ] || fail "package files:
$files"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = maglim ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -Eq '^[^<]+ <[^@>]+@[^>]+>$' ||
    fail "Maintainer: $(field Maintainer)"
field Depends | grep -Eq '(^|, )libf2c2 \(>= [^)]+\)' ||
    fail "Depends: $(field Depends)"
field Suggests | grep -q 'gnuplot-nox' || fail "Suggests: $(field Suggests)"
[ "$(field Description | wc -l)" -ge 3 ] ||
    fail "Description: $(field Description)"

# The manual page and the changelog are compressed as Debian does: gzip
# -9n, no name, no time.
dpkg-deb -x "$deb" "$work/contents"
doc="$work/contents/usr/share/doc/maglim"
# Each as PACKAGED:BUILT.
for page in man1/maglim:maglim man1/maglim-plan:maglim-plan \
    fr/man1/maglim-plan:fr/maglim-plan; do
    gzip -dc "$work/contents/usr/share/man/${page%%:*}.1.gz" |
        cmp -s - "$build_dir/${page#*:}.1" || fail "man page ${page%%:*} differs"
done
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^maglim ($version) " ||
    fail "changelog: $(gzip -dc "$doc/changelog.gz" | head -1)"
for gz in "$work/contents/usr/share/man/man1/"*.gz \
    "$work/contents/usr/share/man/fr/man1/"*.gz "$doc/changelog.gz"; do
    [ "$(od -An -tu1 -j4 -N4 "$gz" | tr -d ' ')" = 0000 ] ||
        fail "$gz carries a time stamp"
done
head -1 "$doc/copyright" | grep -q '^Format: .*copyright-format/1.0/' ||
    fail "copyright is not machine-readable"

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The private root knows no foreign architecture.
dpkg_here() {
    dpkg --root="$root" --log=/dev/null --force-depends \
        --force-architecture "$@" >/dev/null 2>&1
}

dpkg_here -i "$deb"
printf '4\n20\n10\n9\n300\n5\nn\n' | $emulator "$root/usr/bin/maglim" |
    grep -qx ' Magnitude limite =   17.6515111' || fail "installed maglim"
$emulator "$root/usr/bin/maglim-plan" --csv --model maglim --fwhm 4 --aperture 20 \
    --focal-ratio 10 --pixel 9 --exposure 300 --count 5 |
    grep -q ',17.6515111,' || fail "installed maglim-plan"
# Its catalogue of targets, from its own folder in the private root.
env -u MAGLIM_CATALOGUE XDG_CONFIG_HOME="$work/none" LC_ALL=C \
    $emulator "$root/usr/bin/maglim-plan" --list-targets |
    grep -qx "Targets of the catalogue $root/usr/share/maglim/targets.tsv:" ||
    fail "installed maglim-plan did not read the package's catalogue"
for page in maglim maglim-plan; do
    MANWIDTH=80 man -M "$root/usr/share/man" "$page" 2>/dev/null |
        grep -q '^NAME' || fail "installed manual page of $page"
done
# -L looks in a language's folder of MANPATH's entries, not of -M's.
MANPATH="$root/usr/share/man" MANWIDTH=80 man -L fr maglim-plan 2>/dev/null |
    grep -q '^NOM' || fail "installed French manual page of maglim-plan"

dpkg_here -r maglim
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "left after dpkg -r: $left"
