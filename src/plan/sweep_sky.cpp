// The sweep's sky: where a row's target is, the Sun and the Moon at its
// instant, and the sky's light at the target.
#include "sweep.h"

#include <array>
#include <cmath>

#include "local_time.h"
#include "night.h"
#include "sky_model.h"

site_place place_of(const plan_row &row)
{
    return {row[quantity::latitude], row[quantity::longitude],
            row.is_set(quantity::elevation) ? row[quantity::elevation] : 0,
            zone_of(row)};
}

const sky_at_instant &plan_sweep::bodies(const site_place &place,
                                         double instant_s)
{
    if (request_.summary)
        return grid_bodies(place, instant_s);
    const std::array<double, 4> key = {place.latitude_deg, place.longitude_deg,
                                       place.elevation_m, instant_s};
    // A sweep of many instants keeps the recent ones.
    if (bodies_cache_.size() > 4096)
        bodies_cache_.clear();
    const auto [found, added] = bodies_cache_.try_emplace(key);
    if (added)
        bodies_at(place, instant_s, found->second);
    return found->second;
}

void plan_sweep::place_bodies(plan_row &row)
{
    const site_place place = place_of(row);
    const sky_at_instant &sky = bodies(place, row[quantity::time]);
    const std::array<double, 6> key = {
        row[quantity::ra],      row[quantity::dec],  place.latitude_deg,
        place.longitude_deg, place.elevation_m, row[quantity::time]};
    if (!target_known_ || key != target_key_) {
        target_place_ = target_place_at(sky, key[0], key[1]);
        target_key_ = key;
        target_known_ = true;
    }
    row[quantity::altitude] = target_place_.altitude_deg;
    row[quantity::target_azimuth] = target_place_.azimuth_deg;
    row[quantity::moon_separation] = target_place_.moon_separation_deg;
    row[quantity::moon_altitude] = sky.moon_altitude_deg;
    row[quantity::moon_angle] = sky.moon_phase_angle_deg;
    row[quantity::sun_altitude] = sky.sun_altitude_deg;
}

namespace {

// Whether the row's sky is one that the model covers: no Sun above
// astronomical twilight (when sun, the row's Sun is placed), no Moon up
// beside the target. The row's light says which, when not.
bool dark_enough(plan_row &row, bool sun, bool moon)
{
    using light = plan_row::sky_light;
    if (sun) {
        const double sun_deg = row[quantity::sun_altitude];
        if (sun_deg > sunset_sun_deg)
            row.light = light::day;
        else if (sun_deg > astronomical_twilight_deg)
            row.light = light::twilight;
    }
    if (row.light == light::dark && moon && row[quantity::moon_altitude] > 0 &&
        row[quantity::moon_separation] < moon_nearest_deg)
        row.light = light::moon_near;
    return row.light == light::dark;
}

}  // namespace

bool plan_sweep::place_in_sky(plan_row &row, detection_terms &terms)
{
    const double extinction_mag = row.is_set(quantity::extinction)
                                      ? row[quantity::extinction]
                                      : default_extinction_mag;
    row[quantity::extinction] = extinction_mag;
    const bool moon = bodies_computed_ ||
                      request_.has(quantity::moon_phase) ||
                      request_.has(quantity::moon_angle);
    if (bodies_computed_)
        place_bodies(row);
    else if (request_.has(quantity::moon_phase))
        row[quantity::moon_angle] =
            phase_angle_of_illumination(row[quantity::moon_phase]);
    if (moon)
        row[quantity::moon_phase] =
            illumination_of_phase_angle(row[quantity::moon_angle]);
    // The star's airmass is Kasten & Young's; the sky's brightening keeps
    // Krisciunas & Schaefer's X of the same altitude, which their fit
    // took.
    double airmass = 1, sky_airmass = 1;
    if (request_.has(quantity::airmass)) {
        airmass = row[quantity::airmass];
        sky_airmass = airmass_of_altitude(
            altitude_of_kasten_young_airmass(airmass));
    } else if (request_.has(quantity::altitude) || bodies_computed_) {
        if (!(row[quantity::altitude] > 0)) {
            row.below_horizon = true;
            return false;
        }
        airmass = kasten_young_airmass(row[quantity::altitude]);
        sky_airmass = airmass_of_altitude(row[quantity::altitude]);
    }
    row[quantity::airmass] = airmass;
    if (!dark_enough(row, bodies_computed_, moon))
        return false;
    // Every brightening in nanolamberts, the paper's unit.
    const double zenith_mag =
        row.is_set(quantity::sky) ? row[quantity::sky] : maglim_sky_mag;
    double sky_nl = sky_at_airmass_nl(nanolamberts_of_magnitude(zenith_mag),
                                      extinction_mag, sky_airmass);
    if (moon && row[quantity::moon_altitude] > 0)
        sky_nl += moon_sky_nl(row[quantity::moon_angle],
                              row[quantity::moon_separation],
                              airmass_of_altitude(row[quantity::moon_altitude]),
                              sky_airmass, extinction_mag);
    row[quantity::sky_at_target] = magnitude_of_nanolamberts(sky_nl);
    // The sky as seen; the star's light as the air leaves it.
    terms.sky_rate =
        band_sky_rate(row[quantity::sky_at_target], terms.zero_point_rate);
    extinction_share_ = extinction_share(extinction_mag, airmass);
    terms.zero_point_rate *= extinction_share_;
    return true;
}
