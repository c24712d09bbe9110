#!/bin/sh
# tools/foreign-library unpacks another architecture's package and prints
# only the library's path, even while another package manager holds apt's
# lock for a while: it waits, says so once on standard error, then
# downloads. A lock that stays held fails, with apt's words.
# apt-get, dpkg-architecture and dpkg-deb are stubs.
# Usage: check_foreign_library.sh SOURCE_DIR
set -eu
tool=$1/tools/foreign-library
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "foreign-library: $*" >&2; exit 1; }

# apt-get: the lists lack the package until an update, and the lock is
# held for the first $HELD calls after the first download.
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
if [ "$1" = download ] && [ ! -e "$LISTS" ]; then
    echo "E: Can't select candidate version from package $2" >&2
    exit 100
fi
held=$(cat "$HELD")
if [ "$held" -gt 0 ]; then
    echo $((held - 1)) >"$HELD"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
    exit 100
fi
case $1 in
update) : >"$LISTS" ;;
download) : >"${2%%:*}_1.0_${2#*:}.deb" ;;
esac
STUB
cat >"$stubs/dpkg-architecture" <<'STUB'
#!/bin/sh
echo aarch64-linux-gnu
STUB
cat >"$stubs/dpkg-deb" <<'STUB'
#!/bin/sh
mkdir -p "$3/usr/lib/aarch64-linux-gnu"
: >"$3/usr/lib/aarch64-linux-gnu/libsep.so.0"
STUB
chmod +x "$stubs"/*

run() {
    LOG=$stubs/log LISTS=$stubs/lists HELD=$stubs/held LOCK_POLL=${poll:-0} \
        PATH="$stubs:$PATH" "$tool" arm64 libsep0 libsep.so.0 "$stubs/out" \
        "$@"
}

echo 2 >"$stubs/held"
: >"$stubs/log"
path=$(run 2>"$stubs/errors") || fail "a lock held for a while failed: $(cat "$stubs/errors")"
[ "$path" = "$stubs/out/usr/lib/aarch64-linux-gnu/libsep.so.0" ] ||
    fail "printed \"$path\", not the library's path"
[ "$(cat "$stubs/errors")" = "Waiting for apt's lock, which another package manager holds (up to 300 s)..." ] ||
    fail "waiting for the lock said: $(cat "$stubs/errors")"
grep -qx "apt-get download libsep0:arm64" "$stubs/log" ||
    fail "nothing downloaded once the lock was free"

# Once unpacked, nothing is asked of apt.
: >"$stubs/log"
run >/dev/null 2>&1 || fail "a second run failed"
[ ! -s "$stubs/log" ] || fail "a second run ran $(cat "$stubs/log")"

rm -rf "$stubs/out" "$stubs/lists"
echo 1000 >"$stubs/held"
if errors=$(poll=1 LOCK_WAIT=2 run 2>&1 >/dev/null); then
    fail "a lock held for good was waited out as success"
fi
case $errors in
*"Could not get lock"*) ;;
*) fail "a lock held for good said: $errors" ;;
esac
