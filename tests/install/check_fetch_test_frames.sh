#!/bin/sh
# tools/fetch-test-frames lays out its three frames: two copied as their
# packages hold them, IRAF's dev$pix written as a FITS whose pixels are the
# .pix file's own bytes; a second run asks nothing of apt; a package that
# cannot be downloaded, or a dev$pix not of its size, fails and leaves no
# frame for it. apt-get and dpkg-deb are stubs.
# Usage: check_fetch_test_frames.sh SOURCE_DIR
set -eu
tool=$1/tools/fetch-test-frames
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "fetch-test-frames: $*" >&2; exit 1; }

# apt-get download PACKAGE makes an empty PACKAGE.deb, but for $BROKEN.
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$LOG"
[ "$1" = download ] || exit 0
[ "$2" != "$BROKEN" ] || { echo "E: Unable to locate package $2" >&2; exit 100; }
: >"$2.deb"
STUB
# dpkg-deb -x PACKAGE.deb FOLDER unpacks the one file the tool takes.
# dev$pix: "impv2", its 2048-byte header, then the rows: bytes 0 to 255
# over and over, so that a shift of one byte shows. $PIX_BYTES cuts it.
cat >"$stubs/dpkg-deb" <<'STUB'
#!/bin/sh
dist=$3/usr/lib/python3/dist-packages
case ${2##*/} in
python3-ccdproc.deb)
    mkdir -p "$dist/ccdproc/tests/data"
    echo saao >"$dist/ccdproc/tests/data/a8280271.fits" ;;
python3-astroquery.deb)
    mkdir -p "$dist/astroquery/ukidss/tests/data"
    echo ukirt >"$dist/astroquery/ukidss/tests/data/image.fits" ;;
iraf.deb)
    mkdir -p "$3/usr/lib/iraf/dev"
    { printf impv2; head -c 2043 /dev/zero; cat "$PIXELS"; } | head -c "${PIX_BYTES:-526336}" >"$3/usr/lib/iraf/dev/pix.pix" ;;
esac
STUB
chmod +x "$stubs"/*
/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 2048)' \
    >"$stubs/pixels"

run() {
    LOG=$stubs/log PIXELS=$stubs/pixels BROKEN=${BROKEN:-} PIX_BYTES=${PIX_BYTES:-} \
        PATH="$stubs:$PATH" "$tool" "$stubs/frames"
}

: >"$stubs/log"
run || fail "a run with every package failed"
[ "$(cat "$stubs/frames/saao-1.0m.fits")" = saao ] || fail "saao-1.0m.fits is not ccdproc's frame"
[ "$(cat "$stubs/frames/ukirt-wfcam.fits")" = ukirt ] || fail "ukirt-wfcam.fits is not astroquery's frame"
m51=$stubs/frames/kpno-m51.fits
[ "$(wc -c <"$m51")" -eq $((184 * 2880)) ] || fail "kpno-m51.fits is $(wc -c <"$m51") bytes, not 184 blocks"
header=$(head -c 2880 "$m51")
for card in "SIMPLE  =                    T" "BITPIX  =                   16" \
    "NAXIS1  =                  512" "NAXIS2  =                  512" \
    "EXPTIME =                600.0 "; do
    case $header in *"$card"*) ;; *) fail "kpno-m51.fits has no card $card" ;; esac
done
# END is the 11th card, and blanks follow it to the block's end.
[ "$(printf '%s' "$header" | cut -c801-803)" = END ] || fail "END is not the 11th card"
[ -z "$(printf '%s' "$header" | cut -c881- | tr -d ' ')" ] || fail "the header ends in something else than blanks"
tail -c +2881 "$m51" | head -c 524288 | cmp -s - "$stubs/pixels" ||
    fail "kpno-m51.fits's pixels are not dev\$pix's bytes"
[ -z "$(tail -c 2752 "$m51" | tr -d '\0')" ] || fail "the data do not end in zeros"
[ ! -e "$stubs/frames/kpno-m51.fits.part" ] || fail "a .part was left"

: >"$stubs/log"
run || fail "a second run failed"
[ ! -s "$stubs/log" ] || fail "a second run ran $(cat "$stubs/log")"

# A package not to be had: after an update, the tool fails, that frame
# is not there and the others are kept.
rm "$stubs/frames/ukirt-wfcam.fits"
if BROKEN=python3-astroquery run 2>"$stubs/errors"; then
    fail "a package not to be had was taken as success"
fi
grep -qx "apt-get update" "$stubs/log" || fail "no update before giving up"
[ ! -e "$stubs/frames/ukirt-wfcam.fits" ] || fail "a frame was left for a package not downloaded"
[ -e "$stubs/frames/saao-1.0m.fits" ] || fail "a failure took the other frames"

# A dev$pix of another size is not written out.
rm "$m51"
if PIX_BYTES=526000 run 2>"$stubs/errors"; then
    fail "a dev\$pix cut short was taken as success"
fi
[ ! -e "$m51" ] || fail "a dev\$pix cut short was written out"
grep -q "is not the 512x512" "$stubs/errors" || fail "a dev\$pix cut short said: $(cat "$stubs/errors")"
