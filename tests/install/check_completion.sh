#!/bin/bash
# maglim-plan's bash completion, completing for real: the completion file
# sourced into bash, its function driven as bash drives it (COMP_WORDS,
# COMP_CWORD), the built maglim-plan answering its --help and
# --list-instruments.
# Usage: check_completion.sh SOURCE_DIR PROGRAM
set -eu
source "$1/completion/maglim-plan"
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "completion: $*" >&2; exit 1; }
cat >"$work/gear.toml" <<'TOML'
[scope.newt8]
aperture = "203mm"
[scope.frac4]
aperture = "102mm"
[camera.asi-a]
pixel = 3.76
[camera.asi-b]
pixel = 2.4
TOML
: >"$work/one-hour.svg"

# $1: what completing the words after maglim-plan must offer, one a line.
check() {
    local expected=$1
    shift
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    _maglim_plan
    local offered
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    [ "$offered" = "$expected" ] ||
        fail "maglim-plan $* offers:
$offered
not:
$expected"
}

check $'--reach\n--read-noise' --re
check $'--fwhm' --fw
check $'200cm\n200in\n200m\n200mm' --aperture 200
check $'1..4h\n1..4min\n1..4s' --exposure 1..4
check $'gaussian' --model g
check $'count' --x co
check $'frac4\nnewt8' --instruments "$work/gear.toml" --scope ''
check $'asi-a,asi-a\nasi-a,asi-b' --instruments "$work/gear.toml" --camera asi-a,a
check "$work/one-hour.svg" --plot "$work/one"
# complete names the function for maglim-plan.
[ "$(complete -p maglim-plan)" = "complete -F _maglim_plan maglim-plan" ] ||
    fail "complete -p: $(complete -p maglim-plan)"
