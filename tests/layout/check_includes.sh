#!/bin/sh
# Each folder of src includes only its own headers and those of the
# folders below it: model and common include nothing else, sky takes
# common, measure takes sky and common, dialogue takes model and common,
# and plan takes all but dialogue. A header is found by its name in the
# folders of src.
# Usage: check_includes.sh SOURCE_DIR
set -eu
cd "$1/src"
fail=0
allowed() {
    case $1 in
    common) echo common ;;
    model) echo model ;;
    sky) echo sky common ;;
    measure) echo measure sky common ;;
    dialogue) echo dialogue model common ;;
    plan) echo plan model sky measure common ;;
    *) echo "$1" ;;
    esac
}
for folder in */; do
    folder=${folder%/}
    for file in "$folder"/*.cpp "$folder"/*.h; do
        [ -e "$file" ] || continue
        for header in $(sed -n 's/^#include "\([^"/]*\)".*/\1/p' "$file"); do
            home=$(for f in */"$header"; do [ -e "$f" ] && dirname "$f"; done | head -1)
            [ -n "$home" ] || continue  # made by the build
            case " $(allowed "$folder") " in
            *" $home "*) ;;
            *) echo "src/$file includes $home/$header" >&2; fail=1 ;;
            esac
        done
    done
done
exit "$fail"
