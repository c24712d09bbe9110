#!/bin/sh
# tools/ensure-packages reads dpkg's state per architecture: a package
# installed for the native architecture (or for all) is there, whatever
# other architectures also have; NAME:ARCH asks for that architecture's.
# dpkg-query, dpkg and apt-get are stubs that record what would be run.
# Usage: check_ensure_packages.sh SOURCE_DIR
set -eu
tool=$1/tools/ensure-packages
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "ensure-packages: $*" >&2; exit 1; }

cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
# The last argument is the package; its lines come from $STATE, where each
# entry is NAME=STATUS ARCH and entries are separated by ";".
echo "$STATE" | tr ';' '\n' | sed -n "s/^$(eval echo \${$#})=//p"
STUB
cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
case $1 in
--print-architecture) echo amd64 ;;
--print-foreign-architectures) echo i386 ;;
*) echo "dpkg $*" >>"$LOG" ;;
esac
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
STUB
printf '#!/bin/sh\necho 0\n' >"$stubs/id"  # root: no sudo
chmod +x "$stubs"/*

# $1: dpkg's state; $2: what to ask for; $3: the packages apt-get must
# install, or nothing.
check() {
    LOG=$stubs/log
    : >"$LOG"
    STATE=$1 LOG=$LOG PATH="$stubs:$PATH" "$tool" $2 >/dev/null
    installed=$(sed -n 's/^apt-get install -y -qq --no-install-recommends //p' "$LOG")
    [ "$installed" = "$3" ] ||
        fail "with \"$1\", asking for \"$2\" installed \"$installed\", not \"$3\""
}

check "libf2c2-dev=installed amd64" "libf2c2-dev" ""
check "libf2c2-dev=installed amd64;libf2c2-dev=installed arm64" "libf2c2-dev" ""
check "libf2c2-dev=installed arm64;libf2c2-dev=installed i386" "libf2c2-dev" "libf2c2-dev"
check "libf2c2-dev=config-files amd64" "libf2c2-dev" "libf2c2-dev"
check "dpkg-dev=installed all" "dpkg-dev" ""
check "libf2c2-dev=installed amd64" "libf2c2-dev:arm64" "libf2c2-dev:arm64"
check "libf2c2-dev=installed amd64;libf2c2-dev=installed arm64" \
    "libf2c2-dev libf2c2-dev:arm64" ""
check "" "cmake libf2c2-dev:i386" "cmake libf2c2-dev:i386"

# A foreign architecture that dpkg does not know yet is added first.
check "" "libf2c2-dev:arm64" "libf2c2-dev:arm64"
grep -qx "dpkg --add-architecture arm64" "$stubs/log" ||
    fail "arm64 was not added to dpkg"
