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

# apt's lock held by another package manager: one line, then the install
# once the lock is free; a lock that stays held fails, with apt's words.
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
held=$(cat "$HELD")
if [ "$held" -gt 0 ]; then
    echo $((held - 1)) >"$HELD"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
    exit 100
fi
STUB
chmod +x "$stubs/apt-get"
HELD=$stubs/held
echo 2 >"$HELD"
: >"$stubs/log"
said=$(STATE= LOG=$stubs/log HELD=$HELD LOCK_POLL=0 PATH="$stubs:$PATH" "$tool" cmake 2>&1) ||
    fail "a lock held for a while failed the install"
[ "$said" = "Installing: cmake
Waiting for apt's lock, which another package manager holds (up to 300 s)..." ] ||
    fail "waiting for the lock said: $said"
grep -qx "apt-get install -y -qq --no-install-recommends cmake" "$stubs/log" ||
    fail "nothing installed once the lock was free"
echo 1000 >"$HELD"
if errors=$(STATE= LOG=$stubs/log HELD=$HELD LOCK_POLL=1 LOCK_WAIT=2 \
    PATH="$stubs:$PATH" "$tool" cmake 2>&1 >/dev/null); then
    fail "a lock held for good was waited out as success"
fi
case $errors in
*"Could not get lock"*) ;;
*) fail "a lock held for good said: $errors" ;;
esac
