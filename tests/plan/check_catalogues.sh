#!/bin/sh
# po/maglim-plan.pot holds every text that the sources mark, and nothing
# else; each catalogue of po/LINGUAS translates every one of them, none
# fuzzy, with the same printf formats (msgfmt --check).
# Usage: check_catalogues.sh SOURCE_DIR
set -eu
cd "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

tools/update-po --template-only "$work/sources.pot"
msgcmp --use-untranslated "$work/sources.pot" po/maglim-plan.pot ||
    fail "po/maglim-plan.pot lacks texts of the sources: make update-po"
msgcmp --use-untranslated po/maglim-plan.pot "$work/sources.pot" ||
    fail "po/maglim-plan.pot holds texts that the sources no longer have: make update-po"
grep -v '^#' po/LINGUAS | while read -r language; do
    [ -n "$language" ] || continue
    msgcmp "po/$language.po" po/maglim-plan.pot ||
        fail "po/$language.po leaves texts untranslated or fuzzy"
    msgfmt --check --output-file=/dev/null "po/$language.po" ||
        fail "po/$language.po does not build"
    if msgattrib --only-obsolete "po/$language.po" | grep -q '^#~'; then
        fail "po/$language.po holds obsolete texts: make update-po"
    fi
done
