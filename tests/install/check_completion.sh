#!/bin/bash
# maglim-plan's bash completion, completing for real: the completion file
# sourced into bash, alone and after Debian's bash-completion, its function
# driven with the words as bash splits them (COMP_WORDBREAKS holds = and
# :, so --instruments=F is three words and C11:f10 three), the built
# maglim-plan answering its --help and --list-instruments; then Tab
# pressed in a real bash under tmux, which quotes what is offered.
# Usage: check_completion.sh SOURCE_DIR PROGRAM
set -eu
source_dir=$1
program=$(readlink -f "$2")
work=$(mktemp -d)
trap 'tmux -L "maglim-$$" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# No file past 100 MB (bash counts 1024-byte blocks); a lower limit
# given stays.
[ "$(ulimit -f)" != unlimited ] || ulimit -f 100000
fail() { echo "completion: $*" >&2; exit 1; }
cat >"$work/gear.toml" <<'TOML'
[scope.newt8]
aperture = "203mm"
[scope.frac4]
aperture = "102mm"
[scope."big dob"]
aperture = 40
[scope."C11:f10"]
aperture = 28
[scope."star*"]
aperture = 10
[scope."o'neil"]
aperture = 20
[scope.bare]
[camera.asi-a]
pixel = 3.76
[camera.asi-b]
pixel = 2.4
[filter.ha7]
wavelength = 656.3
bandwidth = 7
[rig.big]
scope = "newt8"
camera = "asi-a"
[rig."small one"]
scope = "frac4"
camera = "asi-b"
filter = "ha7"
[target.m51]
ra = "13:29:52.7"
dec = "47:11:43"
[target.m42]
ra = 5.59
dec = -5.4
TOML
mkdir "$work/folder"
cp "$work/gear.toml" "$work/folder/my gear.toml"
: >"$work/one-hour.svg"
: >"$work/one hour.svg"
: >"$work/folder/starfile"
mkfifo "$work/fifo"
mkdir "$work/home"
cp "$work/gear.toml" "$work/home/g.toml"

checks() {
    # $1: what completing must offer, one a line; then the words as bash
    # splits them, the last one the word at the cursor.
    check() {
        local expected=$1
        shift
        COMP_WORDS=("$program" "$@")
        COMP_CWORD=$#
        # The line as typed: the pieces that bash split at = and : glued.
        COMP_LINE=$program
        local word previous=
        for word in "$@"; do
            if [[ $word == [=:] || $previous == *[=:] ]]; then
                COMP_LINE+=$word
            else
                COMP_LINE+=" $word"
            fi
            previous=$word
        done
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        _maglim_plan
        local offered
        offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
        [ "$offered" = "$expected" ] ||
            fail "$COMP_LINE offers:
$offered
not:
$(printf '%s' "$expected")"
    }
    local g=$work/gear.toml
    check $'--reach\n--read-noise' --re
    check $'--fwhm\n--fwhm-from' --fw
    check $'200cm\n200in\n200m\n200mm' --aperture 200
    check $'1..4h\n1..4min\n1..4s' --exposure 1..4
    check $'gaussian' --model g
    check $'centred\nrandom' --phase ''
    check 'ha7' --instruments "$g" --filter h
    check $'big\nsmall one' --instruments "$g" --rig ''
    check $'m42\nm51' --instruments "$g" --target m
    check $'count' --x co
    check $'C11:f10\nbare\nbig dob\nfrac4\nnewt8\no\'neil\nstar*' \
        --instruments "$g" --scope ''
    check $'asi-a,asi-a\nasi-a,asi-b' --instruments "$g" --camera asi-a,a
    # Whole names: a blank, a * never globbed, a quote.
    check 'big dob' --instruments "$g" --scope bi
    check 'big dob' --instruments "$g" --scope "'bi"
    (cd "$work/folder" && check 'star*' --instruments "$g" --scope s)
    check "o'neil" --instruments "$g" --scope o
    # After a colon bash replaces what follows it.
    check 'C11:f10' --instruments "$g" --scope C
    check 'f10' --instruments "$g" --scope C11 : f
    # The file named with =, with ~/, quoted, or with a blank escaped.
    check 'big dob' --instruments = "$g" --scope bi
    (HOME=$work/home && check 'big dob' --instruments '~/g.toml' --scope bi)
    check 'big dob' --instruments "'$work/folder/my gear.toml'" --scope bi
    check 'big dob' --instruments "${work// /\\ }/folder/my\\ gear.toml" \
        --scope bi
    # Files with blanks, after --plot, --plot= and --instruments.
    check "$work/one hour.svg"$'\n'"$work/one-hour.svg" --plot "$work/one"
    check "$work/one hour.svg" --plot = "$work/one\\ "
    check "$work/folder/my gear.toml" --instruments "$work/folder/my"
    # A FIFO with no writer never holds Tab up.
    check '' --instruments "$work/fifo" --scope ''
}

# Alone, then under Debian's bash-completion.
source "$source_dir/completion/maglim-plan"
(checks)
[ -r /usr/share/bash-completion/bash_completion ] ||
    fail "Debian's bash-completion is not installed"
(
    set +eu
    source /usr/share/bash-completion/bash_completion
    source "$source_dir/completion/maglim-plan"
    set -eu
    checks
)
# complete names the function for maglim-plan.
[ "$(complete -p maglim-plan)" = "complete -F _maglim_plan maglim-plan" ] ||
    fail "complete -p: $(complete -p maglim-plan)"

# Tab in a real bash: the line that it leaves, as readline quoted it.
command -v tmux >/dev/null || fail "tmux is not installed"
socket="maglim-$$"
cat >"$work/bashrc" <<RC
source '$source_dir/completion/maglim-plan'
maglim-plan() { :; }
PATH='$(dirname "$program")':\$PATH
PS1='$ '
cd '$work/folder'
RC
# A cross build's unpacked libraries stay found (LD_LIBRARY_PATH).
tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 20 \
    "env -i HOME='$work/home' TERM=xterm PATH=/usr/bin:/bin ${LD_LIBRARY_PATH:+LD_LIBRARY_PATH='$LD_LIBRARY_PATH'} bash --noprofile --rcfile '$work/bashrc' -i"
# Keys sent before readline starts would be the terminal's: wait for the
# prompt.
deadline=$((SECONDS + 10))
until tmux -L "$socket" capture-pane -p | grep -q '^\$'; do
    ((SECONDS < deadline)) || fail "bash under tmux shows no prompt"
    sleep 0.1
done
# $1: what is typed before Tab; $2: the line that Tab makes of it (the
# pane shows no trailing blank).
tab() {
    tmux -L "$socket" send-keys C-u "$1" Tab
    local line expected deadline=$((SECONDS + 10))
    expected=$(printf '$ %s' "$2" | sed 's/ *$//')
    while ((SECONDS < deadline)); do
        line=$(tmux -L "$socket" capture-pane -p | grep '^\$' | tail -n 1)
        [ "$line" = "$expected" ] && return 0
        sleep 0.1
    done
    fail "Tab after '$1' leaves '$line', not '$expected'"
}
g=$work/gear.toml
tab "maglim-plan --instruments $g --scope bi" \
    "maglim-plan --instruments $g --scope big\\ dob "
tab "maglim-plan --instruments $g --scope C" \
    "maglim-plan --instruments $g --scope C11\\:f10 "
tab "maglim-plan --instruments=$g --scope s" \
    "maglim-plan --instruments=$g --scope star\\* "
tab "maglim-plan --instruments $g --scope 'bi" \
    "maglim-plan --instruments $g --scope 'big dob' "
tab "maglim-plan --instruments $g --scope o" \
    "maglim-plan --instruments $g --scope o\\'neil "
tab "maglim-plan --instruments 'my gear.toml' --scope fr" \
    "maglim-plan --instruments 'my gear.toml' --scope frac4 "
tab "maglim-plan --plot ../one\\ " "maglim-plan --plot ../one\\ hour.svg "
