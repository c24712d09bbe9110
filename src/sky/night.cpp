#include "night.h"

#include <cmath>

#include "ephemeris.h"

namespace {

constexpr double day_s = 86400.0;

}  // namespace

bool night_of(const site_place &site, double date_midnight_s, double &dusk_s,
              double &dawn_s)
{
    constexpr double twilight_deg = -18.0;
    // Twenty minutes, in which the Sun moves 5 degrees at most: it cannot
    // cross -18 twice unseen.
    constexpr double sample_s = 1200.0;
    const double noon_s = date_midnight_s + day_s / 2 -
                          site.longitude_deg / 15.0 * 3600.0;
    const auto dark = [&](double t) {
        return sun_altitude_at(site, t) < twilight_deg;
    };
    // The instant, to a second, where dark() turns from was between a and b.
    const auto crossing = [&](double a, double b) {
        const bool at_a = dark(a);
        while (b - a > 1.0) {
            const double middle = (a + b) / 2;
            (dark(middle) == at_a ? a : b) = middle;
        }
        return b;
    };
    bool was_dark = dark(noon_s);
    dusk_s = was_dark ? noon_s : NAN;
    dawn_s = NAN;
    for (double t = noon_s + sample_s; t <= noon_s + day_s + 0.5;
         t += sample_s) {
        const bool now_dark = dark(t);
        if (now_dark && !was_dark && std::isnan(dusk_s))
            dusk_s = crossing(t - sample_s, t);
        if (!now_dark && was_dark && std::isnan(dawn_s) && !std::isnan(dusk_s))
            dawn_s = crossing(t - sample_s, t);
        was_dark = now_dark;
    }
    if (std::isnan(dusk_s))
        return false;
    if (std::isnan(dawn_s))
        dawn_s = noon_s + day_s;
    return true;
}
