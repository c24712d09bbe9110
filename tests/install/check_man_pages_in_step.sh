#!/bin/sh
# A translated manual page says what the English one says: as many
# sections, the same options described in the same order, the same
# options named anywhere, and the same examples and files (the lines
# between .nf and .fi), byte for byte.
# Usage: check_man_pages_in_step.sh ENGLISH_PAGE TRANSLATED_PAGE
set -eu
english=$1
translated=$2
fail() { echo "$translated and $english: $*" >&2; exit 1; }

sections() { grep -c '^\.SH ' "$1"; }
# The option that each item of a list describes, in order.
described() { awk 'item && /^\.BI? \\-\\-/ { print $2 } { item = /^\.T[PQ]/ }' "$1"; }
named() { grep -o '\\-\\-[a-z][a-z\\-]*' "$1" | sort -u; }
verbatim() { sed -n '/^\.nf/,/^\.fi/p' "$1"; }

[ "$(sections "$english")" = "$(sections "$translated")" ] ||
    fail "$(sections "$translated") sections for $(sections "$english")"
[ "$(described "$english")" = "$(described "$translated")" ] ||
    fail "the options described differ: $(described "$english" | tr '\n' ' ') / $(described "$translated" | tr '\n' ' ')"
[ "$(named "$english")" = "$(named "$translated")" ] ||
    fail "the options named differ: $(named "$english" | tr '\n' ' ') / $(named "$translated" | tr '\n' ' ')"
[ "$(verbatim "$english")" = "$(verbatim "$translated")" ] ||
    fail "the examples or files differ"
