#include "night.h"

#include <algorithm>
#include <cmath>

#include "ephemeris.h"

namespace {

constexpr double day_s = 86400.0;
constexpr double hour_s = 3600.0;
// The Earth turns once under the stars in a sidereal day.
constexpr double sidereal_day_s = 86164.0905;
// The Moon moves 0.25 degrees of altitude a minute at most: in twenty
// minutes it rises and sets again only where it grazes the horizon, by
// five degrees at most.
constexpr double moon_sample_s = 1200.0;
// An extreme's instant to half a minute: near it the Sun's altitude is
// then within 0.0002 degrees of its extreme (0.5 A w^2 t^2, A the
// swing's amplitude and w the Earth's turn).
constexpr double extreme_tolerance_s = 30.0;

using curve = std::function<double(double)>;

// The instant between a and b, to a second, where margin turns from its
// sign at a (>= 0 or < 0) to the other, margin_a and margin_b its values
// there: the last instant of the window when it falls, the first when it
// rises. By false position (Illinois's: the end kept twice has its value
// halved), a step that does not halve the span followed by a bisection,
// so that a margin with corners takes twice bisection's steps at most.
double crossing_s(const curve &margin, double a, double margin_a, double b,
                  double margin_b)
{
    const bool up_at_a = margin_a >= 0;
    int kept = 0;  // -1: a kept last time, 1: b
    bool bisect = false;
    while (b - a > 1.0) {
        const double width_s = b - a;
        double c = bisect || !(margin_a != margin_b)
                       ? (a + b) / 2
                       : b - margin_b * (b - a) / (margin_b - margin_a);
        c = std::fmin(std::fmax(c, a + 0.5), b - 0.5);
        const double margin_c = margin(c);
        if ((margin_c >= 0) == up_at_a) {
            a = c;
            margin_a = margin_c;
            if (kept == 1)
                margin_b /= 2;
            kept = 1;
        } else {
            b = c;
            margin_b = margin_c;
            if (kept == -1)
                margin_a /= 2;
            kept = -1;
        }
        bisect = !bisect && b - a > width_s / 2;
    }
    return up_at_a ? a : b;
}

// f every step_s or less from from_s to to_s, its ends included.
struct samples {
    double from_s, step_s;
    std::vector<double> values;
    double instant_s(int i) const { return from_s + i * step_s; }
    int last() const { return static_cast<int>(values.size()) - 1; }
};
samples sampled(const curve &f, double from_s, double to_s, double step_s)
{
    const int steps =
        std::max(1, static_cast<int>(std::ceil((to_s - from_s) / step_s)));
    samples s{from_s, (to_s - from_s) / steps, {}};
    for (int i = 0; i <= steps; ++i)
        s.values.push_back(f(s.instant_s(i)));
    return s;
}

// The instant in [from_s, to_s] where f is least (or, lowest false,
// greatest): its best hourly sample there, then a golden-section search
// between that sample's neighbours, to half a minute. The Sun has one such
// extreme in a few hours about it: its culminations are twelve hours
// apart.
double extreme_s(const curve &f, const samples &hourly, double from_s,
                 double to_s, bool lowest)
{
    if (!(to_s - from_s > extreme_tolerance_s))
        return from_s;
    const double sign = lowest ? 1.0 : -1.0;
    int best = -1;
    for (int i = 0; i <= hourly.last(); ++i) {
        const double t = hourly.instant_s(i);
        if (t >= from_s && t <= to_s &&
            (best < 0 || sign * hourly.values[i] < sign * hourly.values[best]))
            best = i;
    }
    double a = from_s, b = to_s;
    if (best >= 0) {
        a = std::fmax(from_s, hourly.instant_s(best) - hourly.step_s);
        b = std::fmin(to_s, hourly.instant_s(best) + hourly.step_s);
    }
    constexpr double ratio = 0.6180339887498949;  // (sqrt 5 - 1) / 2
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = sign * f(c), fd = sign * f(d);
    while (b - a > extreme_tolerance_s) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = sign * f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = sign * f(d);
        }
    }
    return (a + b) / 2;
}

// Where the Sun's altitude passes level_deg between from_s and to_s, along
// which it only falls or only rises; NAN when it stays on one side.
double sun_crossing_s(const site_place &site, double level_deg, double from_s,
                      double to_s)
{
    const curve margin = [&](double t) {
        return sun_altitude_at(site, t) - level_deg;
    };
    const double margin_from = margin(from_s), margin_to = margin(to_s);
    if ((margin_from >= 0) == (margin_to >= 0))
        return NAN;
    return crossing_s(margin, from_s, margin_from, to_s, margin_to);
}

// The instants where margin crosses 0 in [from_s, to_s], each with
// whether it rises there, in time order; up_at_from, whether it is up at
// from_s.
struct crossing {
    double instant_s;
    bool rising;
};
std::vector<crossing> crossings_of(const curve &margin, double from_s,
                                   double to_s, double sample_s,
                                   bool &up_at_from)
{
    std::vector<crossing> found;
    double before_s = from_s, margin_before = margin(from_s);
    up_at_from = margin_before >= 0;
    if (!(to_s > from_s))
        return found;
    const double steps = std::ceil((to_s - from_s) / sample_s);
    for (double i = 1; i <= steps; ++i) {
        const double now_s =
            i == steps ? to_s : from_s + (to_s - from_s) * (i / steps);
        const double margin_now = margin(now_s);
        const bool up = margin_now >= 0;
        if (up != (margin_before >= 0))
            found.push_back(
                {crossing_s(margin, before_s, margin_before, now_s, margin_now),
                 up});
        before_s = now_s;
        margin_before = margin_now;
    }
    return found;
}

// The Moon's first rise and first set between from_s and to_s.
void moon_events(const site_place &site, double from_s, double to_s,
                 night_events &night)
{
    night.moonrise_s = night.moonset_s = NAN;
    if (std::isnan(from_s) || std::isnan(to_s))
        return;
    const curve limb = [&](double t) { return moon_limb_altitude_at(site, t); };
    bool up;
    for (const crossing &c :
         crossings_of(limb, from_s, to_s, moon_sample_s, up)) {
        double &event_s = c.rising ? night.moonrise_s : night.moonset_s;
        if (std::isnan(event_s))
            event_s = c.instant_s;
    }
}

}  // namespace

night_events night_events_of(const site_place &site, double noon_s,
                             double twilight_deg)
{
    const double end_s = noon_s + day_s;
    const curve sun = [&](double t) { return sun_altitude_at(site, t); };
    night_events night;
    // The Sun's lower culmination, and its highest on either side of it:
    // it only falls from the one and only rises to the other.
    const samples hourly = sampled(sun, noon_s, end_s, hour_s);
    const double lowest_s = extreme_s(sun, hourly, noon_s, end_s, true);
    const double evening_s = extreme_s(sun, hourly, noon_s, lowest_s, false);
    const double morning_s = extreme_s(sun, hourly, lowest_s, end_s, false);
    night.lowest_sun_deg = sun(lowest_s);
    night.dark = night.lowest_sun_deg < twilight_deg;
    night.dusk_s = night.dawn_s = NAN;
    if (night.dark) {
        night.dusk_s = sun_crossing_s(site, twilight_deg, evening_s, lowest_s);
        night.dawn_s = sun_crossing_s(site, twilight_deg, lowest_s, morning_s);
        // Below twilight from the span's end to the lowest.
        if (std::isnan(night.dusk_s))
            night.dusk_s = noon_s;
        if (std::isnan(night.dawn_s))
            night.dawn_s = end_s;
    }
    night.sunset_s = sun_crossing_s(site, sunset_sun_deg, evening_s, lowest_s);
    night.sunrise_s = sun_crossing_s(site, sunset_sun_deg, lowest_s, morning_s);
    moon_events(site,
                std::isnan(night.sunset_s) ? night.dusk_s : night.sunset_s,
                std::isnan(night.sunrise_s) ? night.dawn_s : night.sunrise_s,
                night);
    return night;
}

std::vector<time_window> windows_where(const curve &margin, double from_s,
                                       double to_s, double sample_s)
{
    std::vector<time_window> windows;
    if (!(to_s >= from_s))
        return windows;
    bool up;
    double start_s = from_s;
    for (const crossing &c : crossings_of(margin, from_s, to_s, sample_s, up)) {
        if (c.rising)
            start_s = c.instant_s;
        else
            windows.push_back({start_s, c.instant_s});
        up = c.rising;
    }
    if (up)
        windows.push_back({start_s, to_s});
    return windows;
}

double moon_limb_altitude_at(const site_place &site, double instant_s)
{
    sky_at_instant sky;
    bodies_at(site, instant_s, sky);
    return sky.moon_geometric_altitude_deg + sky.moon_semidiameter_deg +
           horizon_refraction_deg;
}

double upper_transit_s(const site_place &site, double ra_hours, double dec_deg,
                       double near_s)
{
    // The hour angle grows at the sidereal rate, near enough that each
    // step takes a hundredfold off the error.
    double instant_s = near_s;
    for (int i = 0; i < 6; ++i) {
        const double step_s =
            target_hour_angle_deg(site, instant_s, ra_hours, dec_deg) / 360.0 *
            sidereal_day_s;
        instant_s -= step_s;
        if (std::fabs(step_s) < 0.5)
            break;
    }
    return instant_s;
}
