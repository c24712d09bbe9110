#!/bin/sh
# What `make install` does to an existing build, into a staging directory:
# exactly ten files under DESTDIR/PREFIX, stripped programs that work;
# then `make uninstall` takes every file away, and every folder that
# install made under the prefix and the prefix itself, but none that was
# there before or still holds anything. It neither builds nor installs packages, so it runs beside
# the other tests of the same build.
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

record=$stage/installed-folders
make_here() {
    make --no-print-directory -s -C "$source_dir" "$1" PREFIX="$prefix" \
        DESTDIR="$stage" BUILD_DIR="$build_dir" INSTALLED_FOLDERS="$record" \
        >/dev/null
}
make_here install-built

found=$(cd "$stage" && find . -type f ! -name 'installed-folders*' | sort)
expected="./opt/maglim-check/bin/maglim
./opt/maglim-check/bin/maglim-plan
./opt/maglim-check/share/bash-completion/completions/maglim-plan
./opt/maglim-check/share/doc/maglim/README.md
./opt/maglim-check/share/doc/maglim/instruments.toml
./opt/maglim-check/share/locale/fr/LC_MESSAGES/maglim-plan.mo
./opt/maglim-check/share/maglim/targets.tsv
./opt/maglim-check/share/man/fr/man1/maglim-plan.1
./opt/maglim-check/share/man/man1/maglim-plan.1
./opt/maglim-check/share/man/man1/maglim.1"
[ "$found" = "$expected" ] ||
    fail "installed files:
$found
expected:
$expected"
for name in maglim maglim-plan; do
    case $(readelf -SW "$stage$prefix/bin/$name") in
    *" .symtab "* | *" .debug_"*) fail "installed $name is not stripped" ;;
    esac
    MANWIDTH=80 man -M "$stage$prefix/share/man" "$name" 2>/dev/null |
        grep -q '^NAME' || fail "installed manual page of $name"
done
# -L looks in a language's folder of MANPATH's entries, not of -M's.
MANPATH="$stage$prefix/share/man" MANWIDTH=80 man -L fr maglim-plan 2>/dev/null |
    grep -q '^NOM' || fail "installed French manual page of maglim-plan"
printf '4\n20\n10\n9\n300\n5\nn\n' | $emulator "$stage$prefix/bin/maglim" |
    grep -qx ' Magnitude limite =   17.6515111' || fail "installed maglim"
$emulator "$stage$prefix/bin/maglim-plan" --csv --model maglim --fwhm 4 --aperture 20 \
    --focal-ratio 10 --pixel 9 --exposure 300 --count 5 |
    grep -q ',17.6515111,' || fail "installed maglim-plan"
# Its catalogue of targets, found from its own folder: the tree installed
# is not where the build would have put it.
targets=$(env -u MAGLIM_CATALOGUE XDG_CONFIG_HOME="$stage/none" LC_ALL=C \
    $emulator "$stage$prefix/bin/maglim-plan" --list-targets) ||
    fail "installed maglim-plan --list-targets"
echo "$targets" | grep -qx "Targets of the catalogue $stage$prefix/share/maglim/targets.tsv:" ||
    fail "installed maglim-plan did not read the installed catalogue: $(echo "$targets" | head -1)"
[ "$(echo "$targets" | grep -c '^[MC][0-9]')" = 219 ] ||
    fail "installed maglim-plan lists $(echo "$targets" | grep -c '^[MC][0-9]') objects, not 219"

make_here uninstall
# The prefix too was made by install, and goes.
left=$(cd "$stage" && find . -mindepth 1 ! -name 'installed-folders*')
[ "$left" = "./opt" ] || fail "left after uninstall:
$left"

# Folders that were there before stay, and so does one that holds
# something else.
mkdir -p "$stage$prefix/bin" "$stage$prefix/share/man/man1"
: >"$stage$prefix/share/man/man1/other.1"
make_here install-built
make_here uninstall
left=$(cd "$stage$prefix" && find . -mindepth 1 | sort)
[ "$left" = "./bin
./share
./share/man
./share/man/man1
./share/man/man1/other.1" ] || fail "after uninstall over folders of others:
$left"
