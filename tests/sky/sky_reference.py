#!/usr/bin/python3
"""The sky model's reference values for sky_model_test.cpp, worked out
apart from the program from Kasten & Young's airmass (1989, Applied Optics
28, 4735: eq. 3) and from Krisciunas & Schaefer (1991, PASP 103, 1033):
eq. 1 (nL from V mag/arcsec^2), eq. 2 (the zenith sky at airmass X), eq. 3
(X of the zenith distance), and the Moon's model (I*, f(rho), B_moon).
Python's decimal module at 40 digits, so that the doubles' rounding
cannot agree with the program's by accident. Run: python3 sky_reference.py
"""
from decimal import Decimal as D, getcontext

getcontext().prec = 40
PI = D("3.141592653589793238462643383279502884197")


def sin(x):
    # Taylor series; x in radians, |x| < 4.
    x = D(x)
    term, total, n = x, x, 1
    while abs(term) > D(10) ** -45:
        term = -term * x * x / ((2 * n) * (2 * n + 1))
        total += term
        n += 1
    return total


def cos(x):
    return sin(PI / 2 - D(x))


def exp(x):
    return D(x).exp()


def ln(x):
    return D(x).ln()


def pow10(x):
    return exp(D(x) * ln(D(10)))


def rad(deg):
    return D(deg) * PI / 180


def airmass(alt):
    s = sin(rad(90 - D(alt)))
    return 1 / (1 - D("0.96") * s * s).sqrt()


def kasten_young(alt):
    # Kasten & Young (1989, Applied Optics 28, 4735), their eq. 3.
    h = D(alt)
    return 1 / (sin(rad(h)) + D("0.50572") *
                exp(D("-1.6364") * ln(h + D("6.07995"))))


def nl(v):
    return D("34.08") * exp(D("20.7233") - D("0.92104") * D(v))


def mag(b):
    return (D("20.7233") - ln(D(b) / D("34.08"))) / D("0.92104")


def sky_at(b_zen, k, x):
    return D(b_zen) * pow10(D("-0.4") * D(k) * (D(x) - 1)) * D(x)


def i_star(alpha):
    a = abs(D(alpha))
    return pow10(D("-0.4") * (D("3.84") + D("0.026") * a + D("4e-9") * a ** 4))


def f_rho(rho):
    c = cos(rad(rho))
    return pow10(D("5.36")) * (D("1.06") + c * c) + pow10(D("6.15") - D(rho) / 40)


def b_moon(alpha, rho, x_moon, x, k):
    return (f_rho(rho) * i_star(alpha) * pow10(D("-0.4") * D(k) * D(x_moon)) *
            (1 - pow10(D("-0.4") * D(k) * D(x))))


print("airmass:", [(a, "%.17g" % airmass(a)) for a in (90, 60, 30, 10, 0)])
print("Kasten & Young:", [(a, "%.17g" % kasten_young(a))
                         for a in ("90", "60", "18.9", "5", "0")])
print("nL:", [(v, "%.17g" % nl(v)) for v in ("21.7", "19.2", "18")])
print("mag of 1000 nL:", "%.17g" % mag(1000))
print("sky at X=2, k=0.2, 21.7:", "%.17g" % sky_at(nl("21.7"), "0.2", 2))
print("I*:", [(a, "%.17g" % i_star(a)) for a in (0, 90, 180)])
print("f:", [(r, "%.17g" % f_rho(r)) for r in (10, 45, 90, 120)])
# A worked night: full Moon 45 degrees high, 60 degrees from a target 30
# degrees high, a 21.7 zenith, k = 0.172 (Mauna Kea's, the paper's).
k = D("0.172")
x_m, x_t = airmass(45), airmass(30)
moon = b_moon(0, 60, x_m, x_t, k)
sky = sky_at(nl("21.7"), k, x_t)
print("B_moon full, rho 60:", "%.17g" % moon)
print("sky there:", "%.17g" % mag(sky + moon))
moon_q = b_moon(90, 60, x_m, x_t, k)
print("B_moon quarter:", "%.17g" % moon_q, "sky:", "%.17g" % mag(sky + moon_q))
print("Moon down, sky there:", "%.17g" % mag(sky))
# A target 18.9 degrees high, or at Kasten & Young's airmass of that
# altitude: the sky brightens by Krisciunas & Schaefer's X of it; the
# star loses k X of Kasten & Young's, k X - k at one airmass.
x_ks = airmass("18.9")
print("sky at 18.9 degrees, k = 0.172, 21.7:",
      "%.17g" % mag(sky_at(nl("21.7"), k, x_ks)))
print("star's loss past one airmass, k = 0.2:",
      "%.17g" % (D("0.2") * (kasten_young("18.9") - 1)))
