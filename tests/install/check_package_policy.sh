#!/bin/sh
# What Debian checks on every package: lintian --pedantic -I finds no tag,
# hardening-check finds every protection of Debian's hardening flags in the
# packaged programs, and two clean copies of the source, at different paths
# and built at different times, give the same .deb byte for byte: clones of
# the last commit in a clone, in an unpacked tarball copies of the tree as
# make dist packs it.
# Usage: check_package_policy.sh SOURCE_DIR BUILD_DIR [ARCH]
#   BUILD_DIR holds a configured and built tree; ARCH defaults to native.
set -eu
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
arch=${3:-$(dpkg --print-architecture)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# $1: a build directory; $2: where the .deb goes. Prints the .deb's path.
make_package() {
    cpack --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1 ||
        { cat "$2.log" >&2; fail "cpack failed"; }
    ls "$2"/maglim_*_"$arch".deb
}

deb=$(make_package "$build_dir" "$work/package")

# lintian writes its tags on standard output; as root it also warns on
# standard error, which says nothing of the package.
status=0
tags=$(lintian --pedantic -I "$deb" 2>"$work/lintian.err") || status=$?
[ -z "$tags" ] || fail "lintian --pedantic -I:
$tags"
[ "$status" -eq 0 ] || { cat "$work/lintian.err" >&2; fail "lintian failed"; }

dpkg-deb -x "$deb" "$work/contents"
# For a foreign program hardening-check's disassembly complains on standard
# error; the facts it reports come from the ELF headers and stand.
for program in maglim maglim-plan; do
    report=$(hardening-check "$work/contents/usr/bin/$program" \
        2>"$work/hardening.err" || true)
    for protection in "Position Independent Executable" "Stack protected" \
        "Fortify Source functions" "Read-only relocations" "Immediate binding"; do
        echo "$report" | grep -q "^ $protection: yes" ||
            fail "hardening-check: $protection is missing from $program:
$report
$(cat "$work/hardening.err")"
    done
done

# A clean copy of the source in $1/maglim.
copy_source() {
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git clone --quiet "$source_dir" "$1/maglim"
    else
        # The tree of the release tarball that this tree makes.
        tar -xzf "$("$source_dir/tools/make-dist" "$source_dir" "$1")" -C "$1"
        mv "$1"/maglim-*/ "$1/maglim"
    fi
}

# Two copies, SOURCE_DATE_EPOCH taken from the changelog in each.
build_clone() {
    copy_source "$1"
    cross=
    [ "$arch" = "$(dpkg --print-architecture)" ] ||
        cross="-DCMAKE_TOOLCHAIN_FILE=$1/maglim/cmake/cross.cmake -DMAGLIM_DEB_ARCH=$arch"
    cmake -S "$1/maglim" -B "$1/maglim/build" -DBUILD_TESTING=OFF $cross \
        >"$1/configure.log" 2>&1 &&
        cmake --build "$1/maglim/build" --target maglim maglim-plan package_docs \
            >"$1/build.log" 2>&1 ||
        { cat "$1/configure.log" "$1/build.log" >&2; fail "clone build failed"; }
    (unset SOURCE_DATE_EPOCH; make_package "$1/maglim/build" "$1/package")
}
mkdir -p "$work/first" "$work/second/elsewhere"
first=$(build_clone "$work/first")
sleep 1
second=$(build_clone "$work/second/elsewhere")
cmp "$first" "$second" ||
    fail "two copies built different packages: $first $second"
echo "check-package: $(basename "$deb"): lintian and hardening-check clean, reproducible"
