// The sweep's nights of --night: each step's instant in its site's night,
// and the steps summed up into one stack; under --summary, each night's
// usable windows found to a second and filled with whole subs, each at
// its own sky, and the stacks of the night and of the range so far.
#include "sweep.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "field_of_view.h"

double night_noon_s(double date_midnight_s, const site_place &site)
{
    // The civil noon of the site's zone; without one, the longitude's
    // mean noon.
    if (site.zone.known())
        return local_to_instant_s(site.zone, date_midnight_s + 43200);
    return date_midnight_s + 43200 - site.longitude_deg / 15 * 3600;
}

double least_altitude_deg(const plan_request &request, const plan_row &row,
                          double azimuth_deg)
{
    // The site's trees and roofs may stand higher.
    return std::fmax(request.min_altitude_deg,
                     horizon_altitude_deg(request, row, azimuth_deg));
}

const plan_sweep::night &plan_sweep::night_at(const site_place &place,
                                              double date_s)
{
    // The zone sets where the date's night is looked for.
    const std::array<double, 5> key = {place.latitude_deg, place.longitude_deg,
                                       place.elevation_m, date_s,
                                       static_cast<double>(place.zone.id)};
    const auto [found, added] = night_cache_.try_emplace(key);
    if (added) {
        const night_events &events = events_at(place, date_s);
        found->second = {events.dark, events.dusk_s, events.dawn_s};
    }
    return found->second;
}

const night_events &plan_sweep::events_at(const site_place &place,
                                          double date_s)
{
    const std::array<double, 5> key = {place.latitude_deg, place.longitude_deg,
                                       place.elevation_m, date_s,
                                       static_cast<double>(place.zone.id)};
    const auto [found, added] = events_cache_.try_emplace(key);
    if (added)
        found->second = night_events_of(place, night_noon_s(date_s, place),
                                        request_.twilight_deg);
    return found->second;
}

const sky_at_instant &plan_sweep::grid_bodies(const site_place &place,
                                              double instant_s)
{
    // Ten minutes: the Moon's place between two is within a few arcseconds
    // of a line (the nights' depths within 1e-4 mag of the bodies' at each
    // instant); the Sun's altitude, for twilight alone, within 0.02 deg.
    constexpr double grid_s = 600;
    const double before_s = std::floor(instant_s / grid_s) * grid_s;
    const auto at = [&](double grid_instant_s) -> const sky_at_instant & {
        const std::array<double, 4> key = {place.latitude_deg,
                                           place.longitude_deg,
                                           place.elevation_m, grid_instant_s};
        const auto [found, added] = grid_cache_.try_emplace(key);
        if (added)
            bodies_at(place, grid_instant_s, found->second);
        return found->second;
    };
    const sky_at_instant &a = at(before_s);
    const sky_at_instant &b = at(before_s + grid_s);
    const double share = (instant_s - before_s) / grid_s;
    const auto between = [share](double x, double y) {
        return x + (y - x) * share;
    };
    grid_sky_ = a;
    // The Earth turns 1.00273781191135448 times a day against the stars;
    // the rest of the site's place moves by far less than an arcsecond.
    constexpr double turn_rad_per_s =
        2 * 3.14159265358979323846 * 1.00273781191135448 / 86400;
    grid_sky_.astrom.eral += turn_rad_per_s * (instant_s - before_s);
    grid_sky_.sun_altitude_deg = between(a.sun_altitude_deg, b.sun_altitude_deg);
    grid_sky_.moon_phase_angle_deg =
        between(a.moon_phase_angle_deg, b.moon_phase_angle_deg);
    grid_sky_.moon_semidiameter_deg =
        between(a.moon_semidiameter_deg, b.moon_semidiameter_deg);
    grid_sky_.moon_ra_rad =
        a.moon_ra_rad +
        std::remainder(b.moon_ra_rad - a.moon_ra_rad, 2 * 3.14159265358979323846) *
            share;
    grid_sky_.moon_dec_rad = between(a.moon_dec_rad, b.moon_dec_rad);
    // The Moon's altitudes from its place, as bodies_at has them: refracted
    // only above the horizon.
    const auto zenith_deg = [this](const eraASTROM &site) {
        eraASTROM astrom = site;
        double azimuth, zenith, hour_angle, dec, ra;
        eraAtioq(grid_sky_.moon_ra_rad, grid_sky_.moon_dec_rad, &astrom,
                 &azimuth, &zenith, &hour_angle, &dec, &ra);
        return zenith * (180 / 3.14159265358979323846);
    };
    eraASTROM geometric = grid_sky_.astrom;
    geometric.refa = geometric.refb = 0;
    grid_sky_.moon_geometric_altitude_deg = 90 - zenith_deg(geometric);
    grid_sky_.moon_altitude_deg =
        grid_sky_.moon_geometric_altitude_deg > 0
            ? 90 - zenith_deg(grid_sky_.astrom)
            : grid_sky_.moon_geometric_altitude_deg;
    return grid_sky_;
}

plan_sweep::night_step plan_sweep::place_step(plan_row &row)
{
    // The time's place counts the steps of every night in turn.
    const double per_night = static_cast<double>(night_step_count(request_));
    const double nights_before = std::floor(row[quantity::time] / per_night);
    const double step = row[quantity::time] - nights_before * per_night;
    const double date_s =
        request_.night_dates_s[static_cast<std::size_t>(nights_before)];
    row[quantity::night] = date_s;
    const night &dark = night_at(place_of(row), date_s);
    if (step == 0) {
        end_night();
        stack_.active = true;
        stack_.has_plan = false;
        stack_.summary = night_summary{};
        stack_.summary.date_s = date_s;
        stack_.summary.dark = dark.dark;
        stack_.summary.dusk_s = dark.dusk_s;
        stack_.summary.dawn_s = dark.dawn_s;
        stack_.night_place = static_cast<std::size_t>(nights_before);
    }
    if (!dark.dark) {
        // The night's first step alone says so; the others are no plans.
        if (step != 0)
            return night_step::past_dawn;
        row.fault = plan_row::fault::no_darkness;
        row[quantity::time] = date_s;
        stack_.summary.plan = row;
        stack_.has_plan = true;
        return night_step::no_darkness;
    }
    row[quantity::time] =
        std::ceil(dark.dusk_s / 60) * 60 + step * request_.step_s;
    return row[quantity::time] > dark.dawn_s ? night_step::past_dawn
                                             : night_step::dark;
}

void plan_sweep::add_to_night(const plan_row &row)
{
    // The night's first step holds the plan's inputs for its summary.
    if (!stack_.has_plan) {
        stack_.summary.plan = row;
        stack_.has_plan = true;
    }
}

void plan_sweep::end_night()
{
    if (!stack_.active)
        return;
    stack_.active = false;
    night_summary &summary = stack_.summary;
    if (!summary.dark || !stack_.has_plan) {
        nights_.push_back(summary);
        return;
    }
    // The steps only show the night: it is summed up as --summary sums
    // it, from its usable windows found to a second, so that the line
    // under the table does not depend on --step.
    plan_row row = summary.plan;
    row[quantity::time] = static_cast<double>(stack_.night_place);
    summarise_night(row);
}

void plan_sweep::first_inputs(plan_row &row)
{
    fill_inputs(row);
    if (band_given_)
        derive_zero_point(row);
}

void plan_sweep::summarise_night(plan_row &row)
{
    const std::size_t place = static_cast<std::size_t>(row[quantity::time]);
    const double date_s = request_.night_dates_s[place];
    row[quantity::night] = date_s;
    if (place == 0)
        range_subs_.clear();
    const site_place site = place_of(row);
    const night_events events = events_at(site, date_s);
    night_summary summary;
    summary.plan = row;
    summary.date_s = date_s;
    summary.dark = events.dark;
    summary.dusk_s = events.dusk_s;
    summary.dawn_s = events.dawn_s;
    if (!events.dark) {
        nights_.push_back(summary);
        return;
    }
    summary.moonrise_s = events.moonrise_s;
    summary.moonset_s = events.moonset_s;
    const double ra_hours = row[quantity::ra], dec_deg = row[quantity::dec];
    summary.transit_s = upper_transit_s(
        site, ra_hours, dec_deg, (events.dusk_s + events.dawn_s) / 2);
    // Above the least altitude; and then under a sky that the model
    // covers: the Sun below astronomical twilight, the Moon down or 10
    // degrees away, as the rows' states have it.
    const auto high = [&](double instant_s) {
        const target_place there =
            target_place_at(bodies(site, instant_s), ra_hours, dec_deg);
        return there.altitude_deg -
               least_altitude_deg(request_, row, there.azimuth_deg);
    };
    const auto seen = [&](double instant_s) {
        const sky_at_instant &sky = bodies(site, instant_s);
        const target_place there = target_place_at(sky, ra_hours, dec_deg);
        const double moon_clear_deg =
            std::fmax(there.moon_separation_deg - moon_nearest_deg,
                      -sky.moon_altitude_deg);
        return std::fmin(
            there.altitude_deg -
                least_altitude_deg(request_, row, there.azimuth_deg),
            std::fmin(astronomical_twilight_deg - sky.sun_altitude_deg,
                      moon_clear_deg));
    };
    // The target climbs 15 degrees an hour at most: ten minutes hold no
    // rise and fall through the least altitude but at a grazing transit.
    // A horizon's narrow trees pass by in less: a minute there.
    const double sample_s = horizon_of(request_, row) != nullptr ? 60 : 600;
    summary.high_s = 0;
    for (const time_window &window :
         windows_where(high, events.dusk_s, events.dawn_s, sample_s))
        summary.high_s += window.end_s - window.start_s;
    const std::vector<time_window> windows =
        summary.high_s > 0
            ? windows_where(seen, events.dusk_s, events.dawn_s, sample_s)
            : std::vector<time_window>{};
    // The Moon's upper limb, as moon_limb_altitude_at has it.
    const auto moon_down = [&](double instant_s) {
        const sky_at_instant &sky = bodies(site, instant_s);
        const double limb_deg = sky.moon_geometric_altitude_deg +
                                sky.moon_semidiameter_deg +
                                horizon_refraction_deg;
        return std::fmin(seen(instant_s), -limb_deg);
    };
    for (const time_window &window : windows) {
        summary.usable_s += window.end_s - window.start_s;
        for (const time_window &dark :
             windows_where(moon_down, window.start_s, window.end_s, sample_s))
            summary.moon_free_s += dark.end_s - dark.start_s;
    }
    // The plan's sub, unless --sub-exposure gives one.
    const double sub_s = row.is_set(quantity::sub_exposure)
                             ? row[quantity::sub_exposure]
                             : row[quantity::exposure] / row[quantity::count];
    std::vector<sub_terms> subs;
    pack_subs(row, windows, sub_s, summary, subs);
    summary.subs = static_cast<double>(subs.size());
    if (!subs.empty()) {
        stack_results(row, subs, summary.stack_magnitude, summary.star_snr,
                      summary.surface_snr);
        range_subs_.insert(range_subs_.end(), subs.begin(), subs.end());
    }
    if (!range_subs_.empty())
        stack_results(row, range_subs_, summary.cumulative_magnitude,
                      summary.cumulative_star_snr,
                      summary.cumulative_surface_snr);
    nights_.push_back(summary);
}

void plan_sweep::pack_subs(plan_row &row,
                           const std::vector<time_window> &windows,
                           double sub_s, night_summary &summary,
                           std::vector<sub_terms> &subs)
{
    const plan_row plan = row;
    if (!(sub_s > 0))
        return;
    // The plan's exposure in whole subs of the length, as its rows have
    // it: its best moment is its depth there.
    const double plan_subs =
        plan.is_set(quantity::sub_exposure)
            ? std::fmin(std::fmax(1.0, std::nearbyint(plan[quantity::exposure] /
                                                      sub_s)),
                        most_count)
            : plan[quantity::count];
    for (const time_window &window : windows)
        for (double start_s = window.start_s;
             start_s + sub_s <= window.end_s; start_s += sub_s) {
            row = plan;
            row[quantity::time] = start_s + sub_s / 2;
            working work = work_of(row);
            // No sky is modelled in twilight or beside the Moon: a sub
            // there adds nothing.
            if (!row.seen())
                continue;
            subs.push_back({sub_s, work.terms.zero_point_rate,
                            work.terms.sky_rate, 1});
            common_terms_ = work.terms;
            stack_fwhm_arcsec_ = work.fwhm_arcsec;
            stack_aperture_cm_ = work.aperture_cm;
            stack_pixel_arcsec_ = work.pixel_arcsec;
            // The plan's own exposure at this sub's sky; under --reach,
            // the sub alone.
            const bool seeks = request_.has(quantity::reach) ||
                               request_.has(quantity::surface_snr_reach);
            const double magnitude =
                seeks ? limit_of(work, sub_s, 1).value
                      : limit_of(work, plan_subs * sub_s,
                                 static_cast<std::int32_t>(plan_subs))
                            .value;
            if (!summary.usable || magnitude > summary.best_magnitude) {
                summary.best_magnitude = magnitude;
                summary.best_s = row[quantity::time];
            }
            summary.usable = true;
        }
    row = plan;
}

void plan_sweep::stack_results(const plan_row &row,
                               const std::vector<sub_terms> &subs,
                               double &magnitude, double &star_snr,
                               double &surface_snr)
{
    const double fwhm = stack_fwhm_arcsec_, aperture = stack_aperture_cm_,
                 pixel = stack_pixel_arcsec_;
    const bool gaussian = request_.model == model_kind::gaussian;
    const box_shares shares =
        gaussian ? shares_of(fwhm, pixel) : box_shares{nullptr, 0};
    magnitude = gaussian ? stack_gaussian_limiting_magnitude(
                               fwhm, aperture, pixel, subs, common_terms_,
                               shares, request_.phase, request_.profile)
                               .value
                         : stack_limiting_magnitude(fwhm, aperture, pixel,
                                                    subs, common_terms_);
    if (request_.has(quantity::star))
        star_snr = gaussian ? stack_gaussian_star_snr(
                                  fwhm, aperture, pixel, subs,
                                  row[quantity::star], common_terms_, shares,
                                  request_.phase, request_.profile)
                                  .value
                            : stack_star_snr(fwhm, aperture, pixel, subs,
                                             row[quantity::star],
                                             common_terms_);
    if (request_.has(quantity::surface))
        surface_snr = stack_surface_pixel_snr(row[quantity::surface], aperture,
                                              pixel, subs, common_terms_);
}
