#!/bin/sh
# The manual page renders, and man has nothing to warn about; its first
# section is SECTION (NAME unless given: NOM for the French page).
# Usage: check_man_page.sh MAN_PAGE [SECTION]
set -eu
warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "man --warnings on $1:" >&2
    echo "$warnings" >&2
    exit 1
fi
MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q "^${2:-NAME}\$"
