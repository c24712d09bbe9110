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
The file names M1 to M110 and C1 to C109 each once, and each has a type
of its kind as SEDS's Messier pages and the Caldwell list (Patrick Moore,
Sky & Telescope 1995) class it: galaxy, open or globular cluster,
planetary nebula, supernova remnant, another nebula, asterism or star
cloud, double star.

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


# The objects of each kind, by number, from those lists.
KINDS = {
    "M": {
        "galaxy": [31, 32, 33, 49, 51, 58, 59, 60, 61, 63, 64, 65, 66, 74, 77,
                   81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 94, 95, 96, 98,
                   99, 100, 101, 102, 104, 105, 106, 108, 109, 110],
        "globular": [2, 3, 4, 5, 9, 10, 12, 13, 14, 15, 19, 22, 28, 30, 53, 54,
                     55, 56, 62, 68, 69, 70, 71, 72, 75, 79, 80, 92, 107],
        "open": [6, 7, 11, 18, 21, 23, 25, 26, 29, 34, 35, 36, 37, 38, 39, 41,
                 44, 45, 46, 47, 48, 50, 52, 67, 93, 103],
        "nebula": [8, 16, 17, 20, 42, 43, 78],
        "planetary": [27, 57, 76, 97],
        "remnant": [1],
        "asterism": [24, 73],
        "double": [40],
    },
    "C": {
        "galaxy": [3, 5, 7, 12, 17, 18, 21, 23, 24, 26, 29, 30, 32, 35, 36, 38,
                   40, 43, 44, 45, 48, 51, 52, 53, 57, 60, 61, 62, 65, 67, 70,
                   72, 77, 83, 101],
        "globular": [25, 42, 47, 66, 73, 78, 79, 80, 81, 84, 86, 87, 93, 104,
                     105, 106, 107, 108],
        "open": [1, 8, 10, 13, 14, 16, 28, 37, 41, 50, 54, 58, 64, 71, 75, 76,
                 82, 85, 88, 89, 91, 94, 95, 96, 97, 98, 102],
        "nebula": [4, 9, 11, 19, 20, 27, 31, 46, 49, 68, 92, 99, 100, 103],
        "planetary": [2, 6, 15, 22, 39, 55, 56, 59, 63, 69, 74, 90, 109],
        "remnant": [33, 34],
    },
}
# The file's types of each kind.
TYPES_OF_KIND = {
    "galaxy": {"galaxy"}, "globular": {"globular cluster"},
    "open": {"open cluster"}, "planetary": {"planetary nebula"},
    "remnant": {"supernova remnant"},
    "nebula": {"star-forming region", "bright nebula", "emission nebula",
               "reflection nebula", "dark nebula", "nebula"},
    "asterism": {"asterism", "star cloud"}, "double": {"double star"},
}


def kind_of(name):
    for kind, numbers in KINDS[name[0]].items():
        if int(name[1:]) in numbers:
            return kind
    return None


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
        kind = kind_of(fields[0])
        if kind is None:
            faults.append("%s: of no kind listed" % fields[0])
        elif fields[4] not in TYPES_OF_KIND[kind]:
            faults.append("%s: type %s, not one of %s" % (
                fields[0], fields[4], ", ".join(sorted(TYPES_OF_KIND[kind]))))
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
