#!/bin/sh
# maglim-plan in French and in C, installed (it finds its catalogue from
# its own folder): French texts where French is asked for, the English of
# the C locale otherwise, and what no locale changes: the CSV, every
# number, exit statuses, the decimal point of input values, and maglim.
# The French locale is generated here, in a folder of the test's own.
# Usage: check_languages.sh BUILD_DIR SOURCE_DIR
# MAGLIM_EMULATOR, when set, is the command that runs a cross-built program.
set -eu
build_dir=$1
source_dir=$2
. "$(dirname "$0")/french_stage.sh"

# The locales asked for: C, French, and LANG and LC_NUMERIC both French,
# as a French desktop may have them.
c=LC_ALL=C
french=LC_ALL=fr_FR.UTF-8
french_numbers="LANG=fr_FR.UTF-8 LC_NUMERIC=fr_FR.UTF-8"

# run LOCALE NAME ARGUMENTS...: NAME.out, NAME.err and NAME.status.
run() {
    locale=$1 name=$2
    shift 2
    status=0
    env $locale $emulator "$stage/bin/maglim-plan" "$@" \
        >"$stage/$name.out" 2>"$stage/$name.err" || status=$?
    echo "$status" >"$stage/$name.status"
}
same() {
    cmp -s "$stage/$1" "$stage/$2" || fail "$1 and $2 differ:
$(diff "$stage/$1" "$stage/$2" | head -20)"
}
holds() {
    grep -qF -- "$2" "$stage/$1" || fail "$1 lacks '$2':
$(head -20 "$stage/$1")"
}
lacks() {
    if grep -qF -- "$2" "$stage/$1"; then fail "$1 holds '$2'"; fi
}

plan="--fwhm 3 --aperture 20.5 --focal-ratio 5 --pixel 3.76 --exposure 1h
  --count 10,20 --read-noise 1.6"

# --help: French, and the C locale's English as the build tree has it
# (the build tree has no catalogue beside it).
run "$french" help_fr --help
run "$c" help_c --help
LC_ALL=C $emulator "$build_dir/maglim-plan" --help >"$stage/help_build.out"
same help_c.out help_build.out
holds help_fr.out "Le télescope, la caméra et le plan :"
holds help_fr.out "  --read-noise VALEURS   bruit de lecture, électrons par pose (15)"
holds help_c.out "  --read-noise VALUES    read noise, electrons per exposure (15)"
# Every line fits a terminal of 80 columns, in characters.
perl -CSD -ne 'length($_) <= 81 or die "too wide: $_"' "$stage/help_fr.out" ||
    fail "French --help is wider than 80 columns"

# A usage error: French words, the same status.
run "$french" model_fr $plan --model x
run "$c" model_c $plan --model x
holds model_fr.err "--model 'x' : donnez maglim ou gaussian"
holds model_fr.err "Saisissez « maglim-plan --help » pour plus d'informations."
holds model_c.err "maglim-plan: --model 'x': give maglim or gaussian"
same model_fr.status model_c.status
[ "$(cat "$stage/model_c.status")" = 2 ] || fail "usage error status"
run "$french" missing_fr --fwhm 3
holds missing_fr.err "--aperture manque : le diamètre de l'instrument"
# An option outside its mode, and the extinction's unit on the first line.
run "$french" mode_fr --measure --plot a.svg frame.fits
holds mode_fr.err "--plot : pas pour --measure"
run "$french" extinction_fr $plan --altitude 40
holds extinction_fr.out "extinction 0.2 mag/masse d'air"

# The table: a French header over the same numbers; its columns line up
# in characters, accents and all.
run "$french" table_fr $plan
run "$c" table_c $plan
run "$french_numbers" table_fr_numbers $plan
same table_fr.out table_fr_numbers.out
holds table_fr.out "Modèle : gaussian, une étoile gaussienne n'importe où sur son pixel, dans sa meilleure boîte de pixels"
holds table_fr.out "échant."
holds table_c.out "Model: gaussian, a Gaussian star anywhere on its pixel, in its best box of pixels"
tail -n +4 "$stage/table_c.out" | tr -s ' ' >"$stage/numbers_c"
tail -n +4 "$stage/table_fr.out" | tr -s ' ' >"$stage/numbers_fr"
same numbers_c numbers_fr
holds numbers_fr " 205 "
perl -CSD -ne 'next if $. == 1; $w //= length; length == $w or die' \
    "$stage/table_fr.out" || fail "French table's columns do not line up:
$(cat "$stage/table_fr.out")"

# The CSV: byte for byte in every locale, French numbers asked for or not.
# A value's decimal mark is the point; a comma separates values.
run "$c" csv_c --csv $plan --fwhm 2.5,3
run "$french" csv_fr --csv $plan --fwhm 2.5,3
run "$french_numbers" csv_fr_numbers --csv $plan --fwhm 2.5,3
same csv_c.out csv_fr.out
same csv_c.out csv_fr_numbers.out
[ "$(wc -l <"$stage/csv_c.out")" = 5 ] || fail "2.5,3 by 10,20 is 4 rows"
holds csv_c.out "2.5,20.5,5,3.76,3600,10,"
run "$french_numbers" comma_fr --csv $plan --fwhm 2,5
[ "$(wc -l <"$stage/comma_fr.out")" = 5 ] || fail "2,5 is two values"

# The plot: French title and labels, numbers with a point.
run "$french_numbers" plot_fr $plan --plot "$stage/plan.svg"
[ "$(cat "$stage/plot_fr.status")" = 0 ] || fail "French plot:
$(cat "$stage/plot_fr.err")"
xmllint --noout "$stage/plan.svg" || fail "French SVG is not XML"
grep -q "magnitude limite (modèle gaussien) pour" "$stage/plan.svg" ||
    fail "French plot title"
grep -qF "bruit de lecture 1.6 e-" "$stage/plan.svg" ||
    fail "French plot title's inputs"
grep -q "nombre de poses" "$stage/plan.svg" || fail "French x label"
grep -qE '>[ -]*[0-9]+[.][0-9]+<' "$stage/plan.svg" ||
    fail "no decimal tick label in the French plot"
if grep -E '>[ -]*[0-9]+,[0-9]+<' "$stage/plan.svg"; then
    fail "a decimal comma in the French plot"
fi
# A translation's apostrophe reaches gnuplot quoted like any text: the key
# holds the French label whole.
run "$french" plot_dark --fwhm 3 --aperture 20 --focal-length 1m --pixel 3 \
    --exposure 1h --count 1..3 --dark 0.1,0.2 --plot "$stage/dark.svg"
[ "$(cat "$stage/plot_dark.status")" = 0 ] || fail "French plot of the dark:
$(cat "$stage/plot_dark.err")"
grep -qF "courant d&apos;obscurité 0.2 e-/s" "$stage/dark.svg" ||
    grep -qF "courant d'obscurité 0.2 e-/s" "$stage/dark.svg" ||
    fail "the French key of the dark current"

# A frame's notes and a file's fault: French where French is asked for.
$emulator "$build_dir/tests/make_frame" "$stage/frame.fits" 300 200 1
printf 'SIMPLE? no\n' >"$stage/text.fits"
run "$french" measure_fr --measure "$stage/frame.fits" "$stage/text.fits"
holds measure_fr.out "bruit de lecture inconnu : le bruit du ciel le cache"
holds measure_fr.err "text.fits : pas un fichier FITS ("
[ "$(cat "$stage/measure_fr.status")" = 1 ] || fail "French measure status"

# Completion reads the program's help and list in any language (it runs
# the program itself: natively only).
if [ -z "$emulator" ]; then
    env $french bash "$source_dir/tests/install/check_completion.sh" \
        "$source_dir" "$stage/bin/maglim-plan" ||
        fail "completion under a French locale"
fi

# maglim: the same bytes in every locale.
answers='4\n20\n10\n9\n300\n5\nn\n'
printf "$answers" | env $c $emulator "$stage/bin/maglim" >"$stage/maglim_c"
printf "$answers" | env $french_numbers $emulator "$stage/bin/maglim" \
    >"$stage/maglim_fr"
same maglim_c maglim_fr
