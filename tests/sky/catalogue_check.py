#!/usr/bin/python3
"""maglim-plan's catalogue of targets (data/targets.tsv) against a second
source: the Messier catalogue of Debian's astronomical-almanac (Moshier's
aa, /usr/share/aa/messier.cat, from the Astronomical Almanac or Sky
Catalogue 2000), its 1986.5 places brought to J2000 by python3-ephem.

Every Messier object within 1.5 arcmin of aa's place: 1 arcmin, and aa's
rounding (RA to 0.1 min of time, 0.75 arcmin at the equator, and Dec to
1 arcmin). Its V magnitude within 0.3 of aa's J2000 lines' (Sky Catalogue
2000's visual ones); the 1986.5 lines give the Almanac's B magnitudes
(M31 4.37, whose V is 3.4), which are not compared. aa has no M102.
The file names M1 to M110 and C1 to C109 each once.

Usage: catalogue_check.py CATALOGUE [MESSIER_CAT]
"""
import math
import sys

import ephem


def second_source(path):
    places = {}
    for line in open(path):
        fields = line.split()
        if len(fields) < 13 or fields[0] not in ("2000", "1986.5"):
            continue
        name = fields[12].split("_")[0]
        if not name.startswith("M") or name.startswith("There"):
            continue
        negative = any(f.startswith("-") for f in fields[4:7])
        ra_h = sum(abs(float(f)) / 60 ** i for i, f in enumerate(fields[1:4]))
        dec_deg = sum(abs(float(f)) / 60 ** i for i, f in enumerate(fields[4:7]))
        dec_deg = -dec_deg if negative else dec_deg
        epoch = ephem.J2000 if fields[0] == "2000" else fields[0]
        there = ephem.Equatorial(math.radians(ra_h * 15), math.radians(dec_deg),
                                 epoch=epoch)
        j2000 = ephem.Equatorial(there, epoch=ephem.J2000)
        v_mag = float(fields[11]) if fields[0] == "2000" and float(fields[11]) > 0 else None
        places[name] = (math.degrees(j2000.ra), math.degrees(j2000.dec), v_mag)
    return places


def separation_arcmin(ra1, dec1, ra2, dec2):
    r = math.radians
    cos = (math.sin(r(dec1)) * math.sin(r(dec2)) +
           math.cos(r(dec1)) * math.cos(r(dec2)) * math.cos(r(ra1 - ra2)))
    return math.degrees(math.acos(min(1.0, max(-1.0, cos)))) * 60


def main():
    catalogue = sys.argv[1]
    reference = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/aa/messier.cat"
    places = second_source(reference)
    if len(places) < 100:
        sys.exit("%s: %d Messier objects read, not 109" % (reference, len(places)))
    faults, names, compared = [], [], 0
    for line in open(catalogue, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        fields = line.rstrip("\n").split("\t")
        names.append(fields[0])
        there = places.get(fields[0])
        if there is None:
            continue
        compared += 1
        apart = separation_arcmin(float(fields[2]), float(fields[3]), there[0], there[1])
        if apart > 1.5:
            faults.append("%s: %.2f arcmin from aa's place" % (fields[0], apart))
        if there[2] is not None and fields[5] and abs(float(fields[5]) - there[2]) > 0.3:
            faults.append("%s: V %s, aa's %.2f" % (fields[0], fields[5], there[2]))
    wanted = ["M%d" % n for n in range(1, 111)] + ["C%d" % n for n in range(1, 110)]
    if sorted(names) != sorted(wanted):
        missing = sorted(set(wanted) - set(names))
        extra = sorted(n for n in set(names) if names.count(n) > 1 or n not in wanted)
        faults.append("names: missing %s, extra or twice %s" % (missing, extra))
    if compared != 109:
        faults.append("%d objects compared with aa, not 109" % compared)
    for fault in faults:
        print(fault)
    print("%d Messier objects compared, %d faults" % (compared, len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
