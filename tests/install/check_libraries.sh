#!/bin/sh
# The program loads libf2c, libm and libc and nothing else: nothing of the
# C++ run-time, so that it starts as fast as a C program on libf2c.
# Usage: check_libraries.sh PROGRAM
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort)
expected=$(printf '%s\n' libc.so.6 libf2c.so.2 libm.so.6)
case $needed in
*ld-linux*) needed=$(echo "$needed" | grep -v ld-linux) ;;
esac
if [ "$needed" != "$expected" ]; then
    printf '%s loads:\n%s\nexpected:\n%s\n' "$1" "$needed" "$expected" >&2
    exit 1
fi
