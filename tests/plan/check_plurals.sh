#!/bin/sh
# A night's summary counts its subs in the plural form of its language:
# English "1 sub" and "8 subs", French "1 pose" and "8 poses"; a night
# that holds no whole sub says so, and has no stack. Installed, so that the
# program finds its catalogue; the French locale made in a folder of the
# test's own.
# Usage: check_plurals.sh BUILD_DIR
# MAGLIM_EMULATOR, when set, is the command that runs a cross-built program.
set -eu
build_dir=$1
. "$(dirname "$0")/french_stage.sh"

# The night of 2027-03-14 at 48 N is dark from 19:03 to 03:46 UTC, and
# M51 rises from 31 degrees at dusk to 72 at 03:04: steps of an hour hold
# a sub of an hour each but the last, of 42 minutes.
night="--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 --latitude 48
  --longitude 11 --night 2027-03-14 --ra 13.5 --dec 47"
# summary LOCALE ARGUMENTS...: the night's line, after its text of steps.
summary() {
    locale=$1
    shift
    env LC_ALL="$locale" timeout -k 1 30 $emulator "$stage/bin/maglim-plan" \
        $night "$@" | tail -n 1
}
holds() {
    case $1 in
    *"$2"*) ;;
    *) fail "'$1' lacks '$2'" ;;
    esac
}

# One step of 8 hours, and the rest of the night: one sub. The target
# above 50 degrees only in the last step: no whole sub. Eight whole hours.
one="--sub-exposure 8h --step 8h"
none="--sub-exposure 8h --step 8h --min-altitude 50"
eight="--sub-exposure 1h --step 1h"
holds "$(summary C $one)" "as one weighted stack of 1 sub: "
holds "$(summary C $none)" "; no whole sub fits"
holds "$(summary C $eight)" "as one weighted stack of 8 subs: "
holds "$(summary fr_FR.UTF-8 $one)" "en un empilement pondéré de 1 pose : "
holds "$(summary fr_FR.UTF-8 $none)" " ; aucune pose entière ne tient"
holds "$(summary fr_FR.UTF-8 $eight)" "en un empilement pondéré de 8 poses : "
