// A site's night: where the Sun crosses twilight and the horizon, where
// the Moon rises and sets, and where a target transits, each found by
// bisection to a second from ephemeris.h's places.
//
// Instants are calendar.h's: seconds since 1970-01-01T00:00 UTC.
#pragma once

#include <functional>
#include <vector>

struct site_place;

// Where a night begins and ends: the Sun's centre this far below the
// horizon (geometric altitudes, as twilight is defined).
constexpr double astronomical_twilight_deg = -18.0;
constexpr double nautical_twilight_deg = -12.0;
constexpr double civil_twilight_deg = -6.0;

// The horizon's standard refraction, 34 arcminutes, in degrees.
constexpr double horizon_refraction_deg = 34.0 / 60.0;

// The Sun's centre's geometric altitude at sunset and sunrise: its upper
// limb on the horizon, 34' of refraction and a semidiameter of 16' below
// it. The semidiameter stays within 15.8' and 16.3' over the year, a
// couple of seconds of time at most away from the poles.
constexpr double sunset_sun_deg = -50.0 / 60.0;

// A span of time.
struct time_window {
    double start_s, end_s;
};

struct night_events {
    // The Sun's lowest altitude in the span is below twilight_deg.
    bool dark;
    // The Sun's altitude at its lower culmination, degrees (geometric).
    double lowest_sun_deg;
    // The crossings of twilight_deg; when the Sun never comes up to it on
    // one side of its lowest (polar night), the span's end there. NAN
    // when !dark.
    double dusk_s, dawn_s;
    // The Sun's upper limb on the horizon; NAN when it does not set (or
    // rise) within the span.
    double sunset_s, sunrise_s;
    // The first of each between sunset and the next sunrise (dusk and
    // dawn where the Sun does not set or rise); NAN when none.
    double moonrise_s, moonset_s;
};

// The night of the day whose local noon is noon_s: the span noon_s to
// noon_s + 86400. twilight_deg is one of the twilights above.
night_events night_events_of(const site_place &site, double noon_s,
                             double twilight_deg);

// Where margin(t) >= 0 within [from_s, to_s], in time order. margin is
// sampled every sample_s at most (it must not go up and down through 0
// within a sample), each crossing found by bisection to a second.
std::vector<time_window> windows_where(const std::function<double(double)> &margin,
                                       double from_s, double to_s,
                                       double sample_s);

// The Moon's upper limb's altitude, degrees, seen from the site: its
// centre's geometric altitude, its semidiameter and the horizon's 34' of
// refraction. Its sign says whether the Moon is up as the almanacs reckon
// rising and setting (>= 0: up); high in the sky it is up to half a
// degree above the true one.
double moon_limb_altitude_at(const site_place &site, double instant_s);

// The target's upper transit (hour angle 0) nearest near_s, to a second.
//
//   ra_hours, dec_deg  the target, ICRS (J2000)
double upper_transit_s(const site_place &site, double ra_hours, double dec_deg,
                       double near_s);
