// The sweep's nights of --night: each step's instant in its site's night,
// and the steps summed up into one stack.
#include "sweep.h"

#include <cmath>
#include <cstdint>

namespace {

bool same_place(const site_place &a, const site_place &b)
{
    return a.latitude_deg == b.latitude_deg &&
           a.longitude_deg == b.longitude_deg &&
           a.elevation_m == b.elevation_m;
}

}  // namespace

const plan_sweep::night &plan_sweep::night_at(const site_place &place)
{
    for (const night &known : night_cache_)
        if (same_place(known.place, place))
            return known;
    night found{place, false, 0, 0};
    found.dark = night_of(place, request_.night_date_s, found.dusk_s,
                          found.dawn_s);
    night_cache_.push_back(found);
    return night_cache_.back();
}

plan_sweep::night_step plan_sweep::place_step(plan_row &row)
{
    const night &dark = night_at(place_of(row));
    if (!dark.dark) {
        row.fault = plan_row::fault::no_darkness;
        row[quantity::time] = request_.night_date_s;
        return night_step::no_darkness;
    }
    const double step = row[quantity::time];
    if (step == 0) {
        end_night();
        stack_.active = true;
        stack_.has_plan = false;
        stack_.summary = night_summary{};
        stack_.summary.dusk_s = dark.dusk_s;
        stack_.summary.dawn_s = dark.dawn_s;
        stack_.zero_point_time = stack_.sky_time = 0;
    }
    row[quantity::time] =
        std::ceil(dark.dusk_s / 60) * 60 + step * request_.step_s;
    return row[quantity::time] > dark.dawn_s ? night_step::past_dawn
                                             : night_step::dark;
}

void plan_sweep::add_to_night(const plan_row &row,
                              const detection_terms &terms,
                              double pixel_arcsec)
{
    night_summary &summary = stack_.summary;
    if (!stack_.has_plan) {
        summary.plan = row;
        stack_.has_plan = true;
    }
    if (!(row[quantity::usable] > 0))
        return;
    // The step lasts until the next one, or the night's end, and holds
    // the whole subs of the plan's length (or the step's, if shorter)
    // that fit in it.
    const double step_s =
        std::fmin(request_.step_s, summary.dawn_s - row[quantity::time]);
    const double sub_s = std::fmin(row[quantity::sub_exposure], request_.step_s);
    const double subs = std::floor(step_s / sub_s);
    const double exposure_s = subs * sub_s;
    summary.usable_s += exposure_s;
    summary.subs += subs;
    stack_.zero_point_time += terms.zero_point_rate * exposure_s;
    stack_.sky_time += terms.sky_rate * exposure_s;
    stack_.terms = terms;
    stack_.fwhm_arcsec = row[quantity::fwhm];
    stack_.aperture_cm = row[quantity::aperture];
    stack_.pixel_arcsec = pixel_arcsec;
    if (!summary.usable ||
        row[quantity::limiting_magnitude] > summary.best_magnitude) {
        summary.best_magnitude = row[quantity::limiting_magnitude];
        summary.best_s = row[quantity::time];
    }
    summary.usable = true;
}

void plan_sweep::end_night()
{
    if (!stack_.active)
        return;
    stack_.active = false;
    night_summary &summary = stack_.summary;
    if (summary.usable && summary.subs > 0) {
        // The signal and the sky of each step add up: one exposure of the
        // whole time at the mean rates.
        detection_terms terms = stack_.terms;
        terms.zero_point_rate = stack_.zero_point_time / summary.usable_s;
        terms.sky_rate = stack_.sky_time / summary.usable_s;
        summary.subs = std::fmin(summary.subs, most_count);
        summary.stack_magnitude =
            limit(stack_.fwhm_arcsec, stack_.aperture_cm, stack_.pixel_arcsec,
                  summary.usable_s, static_cast<std::int32_t>(summary.subs),
                  terms)
                .value;
    }
    nights_.push_back(summary);
}
