#include "sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "sky_model.h"
#include "translation.h"

namespace {

// maglim's sky, as a brightness: its rate over its zero point.
constexpr double maglim_sky_mag = 19.19738222703533;

// The terms as maglim has them, and the band's and camera's defaults,
// shown where a row's item leaves one unset.
const std::pair<quantity, double> maglim_values[] = {
    {quantity::read_noise, 15},         {quantity::dark, 0.1},
    {quantity::sky, maglim_sky_mag},    {quantity::snr, 5},
    {quantity::zero_point, 318000},     {quantity::obstruction, 0},
    {quantity::binning, 1},             {quantity::qe, 1},
    {quantity::throughput, 1},          {quantity::wavelength, 545},
    {quantity::bandwidth, 88},          {quantity::transmission, 1},
    {quantity::offset, 0},              {quantity::bits, 16}};

// A row's value of q, or the default of maglim_values.
double value_or_default(const plan_row &row, quantity q)
{
    if (row.is_set(q))
        return row[q];
    for (const auto &[each, value] : maglim_values)
        if (each == q)
            return value;
    return 0;
}

// The star's light in the pixel that clips first: the centred star's
// brightest, the worst case.
double peak_share(model_kind model, double fwhm_arcsec, double pixel_arcsec)
{
    return model == model_kind::gaussian
               ? gaussian_box_share(fwhm_arcsec, pixel_arcsec, 1)
               : maglim_pixel_share(fwhm_arcsec, pixel_arcsec);
}

}  // namespace

plan_sweep::plan_sweep(const plan_request &request) : request_(request)
{
    for (quantity q : request.order)
        wheels_.push_back({q, &request[q], 0, 0, request[q].runs[0].at(0)});
    for (const auto &default_value : maglim_values)
        if (request.has(default_value.first))
            shown_defaults_.push_back(default_value);
    for (const quantity q : band_terms)
        band_given_ = band_given_ || request.has(q);
    sky_placed_ = sky_placed(request);
    bodies_computed_ = bodies_computed(request);
    // Each rig's items, by their places in their kinds' lists (-1: none).
    for (const instrument *rig :
         request.items[static_cast<int>(item_kind::rig)]) {
        auto &places = rig_places_.emplace_back();
        for (const item_kind kind :
             {item_kind::scope, item_kind::camera, item_kind::filter}) {
            const auto &list = request.items[static_cast<int>(kind)];
            double place = -1;
            for (const auto &part : rig->parts)
                if (part.first == kind)
                    for (std::size_t i = 0; i < list.size(); ++i)
                        if (list[i]->name == part.second)
                            place = static_cast<double>(i);
            places.emplace_back(quantity_of(kind), place);
        }
    }
}

double plan_sweep::peak_share_of(double fwhm_arcsec, double pixel_arcsec)
{
    if (fwhm_arcsec != peak_fwhm_arcsec_ || pixel_arcsec != peak_pixel_arcsec_) {
        peak_fwhm_arcsec_ = fwhm_arcsec;
        peak_pixel_arcsec_ = pixel_arcsec;
        peak_share_ = peak_share(request_.model, fwhm_arcsec, pixel_arcsec);
    }
    return peak_share_;
}

// Turns the last wheel, and each one before it whose successor has come
// round; only the wheels that turn look up their value.
bool plan_sweep::advance()
{
    for (auto w = wheels_.rbegin(); w != wheels_.rend(); ++w) {
        bool turned = ++w->offset < w->values->runs[w->run].count;
        if (!turned) {
            w->offset = 0;
            turned = ++w->run < w->values->runs.size();
            if (!turned)
                w->run = 0;
        }
        w->value = w->values->runs[w->run].at(w->offset);
        if (turned)
            return true;
    }
    return false;
}

void plan_sweep::seek(std::uint64_t place)
{
    // The wheels' places are the digits of place, the last wheel's the
    // lowest, each in the base of its wheel's count of values.
    for (auto w = wheels_.rbegin(); w != wheels_.rend(); ++w) {
        const std::uint64_t size = w->values->size();
        std::uint64_t digit = place % size;
        place /= size;
        w->run = 0;
        while (digit >= w->values->runs[w->run].count)
            digit -= w->values->runs[w->run++].count;
        w->offset = digit;
        w->value = w->values->runs[w->run].at(w->offset);
    }
    // Past the last plan: none left.
    done_ = place > 0;
}

bool plan_sweep::next(plan_row &row)
{
    // Past a night's end is no plan: on to the next.
    for (;;) {
        if (!done_ && started_ && !advance())
            done_ = true;
        if (done_) {
            end_night();
            return false;
        }
        started_ = true;
        if (compute(row))
            return true;
    }
}

box_result plan_sweep::limit(double fwhm_arcsec, double aperture_cm,
                             double pixel_arcsec, double exposure_s,
                             std::int32_t count, const detection_terms &terms)
{
    if (request_.model != model_kind::gaussian)
        return {limiting_magnitude(fwhm_arcsec, aperture_cm, pixel_arcsec,
                                   exposure_s, count, terms),
                1};
    return gaussian_limiting_magnitude(fwhm_arcsec, aperture_cm, pixel_arcsec,
                                       exposure_s, count, terms,
                                       shares_of(fwhm_arcsec, pixel_arcsec),
                                       request_.phase);
}

namespace {

site_place place_of(const plan_row &row)
{
    return {row[quantity::latitude], row[quantity::longitude],
            row.is_set(quantity::elevation) ? row[quantity::elevation] : 0};
}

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

const sky_at_instant &plan_sweep::bodies(const site_place &place,
                                         double instant_s)
{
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

bool plan_sweep::place_in_sky(plan_row &row, detection_terms &terms)
{
    const double extinction_mag = row.is_set(quantity::extinction)
                                      ? row[quantity::extinction]
                                      : default_extinction_mag;
    row[quantity::extinction] = extinction_mag;
    const bool moon = bodies_computed_ ||
                      request_.has(quantity::moon_phase) ||
                      request_.has(quantity::moon_angle);
    if (bodies_computed_) {
        const site_place place = place_of(row);
        const sky_at_instant &sky = bodies(place, row[quantity::time]);
        const std::array<double, 6> key = {
            row[quantity::ra],      row[quantity::dec],  place.latitude_deg,
            place.longitude_deg, place.elevation_m, row[quantity::time]};
        if (!target_known_ || key != target_key_) {
            target_at(sky, key[0], key[1], target_altitude_deg_,
                      target_separation_deg_);
            target_key_ = key;
            target_known_ = true;
        }
        row[quantity::altitude] = target_altitude_deg_;
        row[quantity::moon_separation] = target_separation_deg_;
        row[quantity::moon_altitude] = sky.moon_altitude_deg;
        row[quantity::moon_angle] = sky.moon_phase_angle_deg;
        row[quantity::sun_altitude] = sky.sun_altitude_deg;
    } else if (request_.has(quantity::moon_phase)) {
        row[quantity::moon_angle] =
            phase_angle_of_illumination(row[quantity::moon_phase]);
    }
    if (moon)
        row[quantity::moon_phase] =
            illumination_of_phase_angle(row[quantity::moon_angle]);
    double airmass = 1;
    if (request_.has(quantity::airmass)) {
        airmass = row[quantity::airmass];
    } else if (request_.has(quantity::altitude) || bodies_computed_) {
        if (!(row[quantity::altitude] > 0)) {
            row.below_horizon = true;
            return false;
        }
        airmass = airmass_of_altitude(row[quantity::altitude]);
    }
    row[quantity::airmass] = airmass;
    // Every brightening in nanolamberts, the paper's unit.
    const double zenith_mag =
        row.is_set(quantity::sky) ? row[quantity::sky] : maglim_sky_mag;
    double sky_nl = sky_at_airmass_nl(nanolamberts_of_magnitude(zenith_mag),
                                      extinction_mag, airmass);
    if (moon && row[quantity::moon_altitude] > 0)
        sky_nl += moon_sky_nl(row[quantity::moon_angle],
                              row[quantity::moon_separation],
                              airmass_of_altitude(row[quantity::moon_altitude]),
                              airmass, extinction_mag);
    row[quantity::sky_at_target] = magnitude_of_nanolamberts(sky_nl);
    // The sky as seen; the star's light as the air leaves it.
    terms.sky_rate =
        sky_rate_of_brightness(row[quantity::sky_at_target],
                               terms.zero_point_rate);
    extinction_share_ = extinction_share(extinction_mag, airmass);
    terms.zero_point_rate *= extinction_share_;
    return true;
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

detection_terms plan_sweep::terms_of(const plan_row &row) const
{
    detection_terms terms = maglim_terms;
    if (row.is_set(quantity::read_noise))
        terms.read_variance =
            row[quantity::read_noise] * row[quantity::read_noise];
    if (row.is_set(quantity::dark))
        terms.dark_rate = row[quantity::dark];
    if (row.is_set(quantity::snr))
        terms.snr_squared = row[quantity::snr] * row[quantity::snr];
    if (row.is_set(quantity::zero_point)) {
        // maglim's sky is in proportion to its zero point.
        terms.zero_point_rate = row[quantity::zero_point];
        terms.sky_rate =
            maglim_terms.sky_rate *
            (terms.zero_point_rate / maglim_terms.zero_point_rate);
    }
    if (row.is_set(quantity::sky))
        terms.sky_rate =
            sky_rate_of_brightness(row[quantity::sky], terms.zero_point_rate);
    if (row.is_set(quantity::obstruction)) {
        // The light of the star and of the sky alike.
        const double ratio = row[quantity::obstruction];
        const double open_share = 1.0 - ratio * ratio;
        terms.zero_point_rate *= open_share;
        terms.sky_rate *= open_share;
    }
    if (row.is_set(quantity::binning)) {
        // Summed after reading: each of the K^2 pixels has its dark and is
        // read.
        const double pixels = row[quantity::binning] * row[quantity::binning];
        terms.dark_rate *= pixels;
        terms.read_variance *= pixels;
    }
    return terms;
}

void plan_sweep::derive_zero_point(plan_row &row) const
{
    if (row.is_set(quantity::zero_point))
        return;
    bool band = false;
    for (const quantity q : band_terms)
        band = band || row.is_set(q);
    if (!band)
        return;
    row[quantity::zero_point] = band_zero_point_rate(
        value_or_default(row, quantity::wavelength),
        value_or_default(row, quantity::bandwidth),
        value_or_default(row, quantity::transmission),
        value_or_default(row, quantity::qe),
        value_or_default(row, quantity::throughput));
    row.set[static_cast<int>(quantity::zero_point)] = true;
}

void plan_sweep::saturation_of(plan_row &row, const detection_terms &terms,
                               double native_arcsec)
{
    const bool well = row.is_set(quantity::full_well);
    const bool gain = row.is_set(quantity::gain);
    const double aperture_cm = row[quantity::aperture];
    const double sub_s = row[quantity::exposure] /
                         static_cast<double>(row.exposure_count);
    // The native pixel's dark, before any binning.
    const double dark = value_or_default(row, quantity::dark);
    row[quantity::sky_e] = (terms.sky_rate * aperture_cm * aperture_cm *
                                native_arcsec * native_arcsec +
                            dark) *
                           sub_s;
    const double offset = value_or_default(row, quantity::offset);
    if (gain)
        row[quantity::sky_adu] =
            offset + row[quantity::sky_e] / row[quantity::gain];
    else
        row.leave_blank(quantity::sky_adu);
    if (!well && !gain) {
        row.leave_blank(quantity::saturation_magnitude);
        return;
    }
    const double capacity_e = pixel_capacity_e(
        well ? row[quantity::full_well] : INFINITY,
        gain ? row[quantity::gain] : 0, offset,
        value_or_default(row, quantity::bits));
    const double magnitude = saturation_magnitude(
        capacity_e, row[quantity::sky_e],
        peak_share_of(row[quantity::fwhm], native_arcsec),
        aperture_cm, sub_s, terms.zero_point_rate);
    if (std::isnan(magnitude)) {
        row.leave_blank(quantity::saturation_magnitude);
        row.sky_fills_pixel = true;
    } else {
        row[quantity::saturation_magnitude] = magnitude;
    }
}

box_shares plan_sweep::shares_of(double fwhm_arcsec, double pixel_arcsec)
{
    if (!shares_known_ || fwhm_arcsec != shares_fwhm_arcsec_ ||
        pixel_arcsec != shares_pixel_arcsec_) {
        shares_.clear();
        shares_widest_ = widest_box_pixels(fwhm_arcsec, pixel_arcsec);
        shares_fwhm_arcsec_ = fwhm_arcsec;
        shares_pixel_arcsec_ = pixel_arcsec;
        shares_known_ = true;
    }
    return {&shares_, shares_widest_};
}

bool plan_sweep::compute(plan_row &row)
{
    // Every value is set below but those that a row may leave unset: all
    // are cleared at once, which costs less than picking them.
    std::memset(row.value, 0, sizeof row.value);
    std::memcpy(row.set, request_.by_option, sizeof row.set);
    for (const wheel &w : wheels_)
        row[w.q] = w.value;
    row.asked_exposure_s = row[quantity::exposure];
    row.fault = plan_row::fault::none;
    row.blank.reset();
    row.sky_fills_pixel = false;
    row.below_horizon = false;
    // A rig names the row's scope, camera and filter.
    if (!rig_places_.empty())
        for (const auto &[q, place] :
             rig_places_[static_cast<std::size_t>(row[quantity::rig])])
            row[q] = place;
    // The items of the row set their quantities; a term that the row's
    // item leaves unset shows maglim's value, which the model uses.
    for (int k = 0; k < item_kind_count; ++k) {
        if (request_.items[k].empty() ||
            row[quantity_of(static_cast<item_kind>(k))] < 0)
            continue;
        const instrument &item = *request_.items[k][static_cast<std::size_t>(
            row[quantity_of(static_cast<item_kind>(k))])];
        for (const auto &[q, value] : item.values)
            if (!overridden(request_, q)) {
                row[q] = value;
                row.set[static_cast<int>(q)] = true;
            }
    }
    for (const auto &[q, value] : shown_defaults_)
        if (!row.is_set(q))
            row[q] = value;
    // What has no default is blank where the row's items leave it unset.
    for (const quantity q : {quantity::full_well, quantity::gain})
        if (!row.is_set(q))
            row.leave_blank(q);
    if (request_.night_given) {
        // The step's instant in its site's night, or none past its end.
        const night &dark = night_at(place_of(row));
        if (!dark.dark) {
            row.fault = plan_row::fault::no_darkness;
            row[quantity::time] = request_.night_date_s;
            return true;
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
        if (row[quantity::time] > dark.dawn_s)
            return false;
    }

    const double aperture_cm = row[quantity::aperture];
    if (row.is_set(quantity::focal_length))
        row[quantity::focal_ratio] = row[quantity::focal_length] / aperture_cm;
    else
        row[quantity::focal_length] = aperture_cm * row[quantity::focal_ratio];
    row.exposure_count = static_cast<std::int32_t>(row[quantity::count]);
    if (band_given_)
        derive_zero_point(row);
    detection_terms terms = terms_of(row);
    extinction_share_ = 1;
    if (sky_placed_)
        place_in_sky(row, terms);

    const double scale_inputs[3] = {aperture_cm, row[quantity::focal_ratio],
                                    row[quantity::pixel]};
    if (!scale_known_ ||
        std::memcmp(scale_inputs, scale_inputs_, sizeof scale_inputs) != 0) {
        scale_arcsec_ = pixel_scale_arcsec(scale_inputs[0], scale_inputs[1],
                                           scale_inputs[2]);
        std::memcpy(scale_inputs_, scale_inputs, sizeof scale_inputs);
        scale_known_ = true;
    }
    row[quantity::pixel_scale] = scale_arcsec_;
    // The pixels that the model counts: binned ones when binned.
    const double pixel_arcsec =
        row.is_set(quantity::binning)
            ? row[quantity::binning] * scale_arcsec_
            : scale_arcsec_;
    const double fwhm_arcsec = row[quantity::fwhm];
    const bool gaussian = request_.model == model_kind::gaussian;
    const star_phase phase = request_.phase;
    const box_shares shares =
        gaussian ? shares_of(fwhm_arcsec, pixel_arcsec) : box_shares{nullptr, 0};
    // A surface's electrons per second per cm^2 of D^2 per arcsec^2, and
    // a line's through the filter.
    // A surface's rate, kept while its brightness and the zero point
    // stay the same.
    if (request_.has(quantity::surface) &&
        (row[quantity::surface] != surface_mag_ ||
         terms.zero_point_rate != surface_zero_point_)) {
        surface_mag_ = row[quantity::surface];
        surface_zero_point_ = terms.zero_point_rate;
        surface_e_ = surface_rate(surface_mag_, surface_zero_point_);
    }
    const double surface_e = request_.has(quantity::surface) ? surface_e_ : 0;
    const double line_e =
        request_.has(quantity::line_surface)
            ? line_surface_rate(
                  row[quantity::line_surface],
                  value_or_default(row, quantity::wavelength),
                  value_or_default(row, quantity::transmission),
                  value_or_default(row, quantity::qe),
                  value_or_default(row, quantity::throughput),
                  1.0 - row[quantity::obstruction] * row[quantity::obstruction]) *
                  extinction_share_
            : 0;
    // --surface-snr's target: the surface, or else the line.
    const double target_e = request_.has(quantity::surface) ? surface_e : line_e;
    // The limiting magnitude of the row's model, and its box (maglim's is
    // the brightest pixel).
    const auto limit_of = [&](double exposure_s, std::int32_t count) {
        return limit(fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_s, count,
                     terms);
    };
    const bool seeks_snr = request_.has(quantity::surface_snr_reach);
    // Whether an exposure meets --reach or --surface-snr: both grow with
    // the subs.
    const auto meets = [&](double exposure_s, std::int32_t count) {
        return seeks_snr ? surface_pixel_snr(target_e, aperture_cm,
                                             pixel_arcsec, exposure_s, count,
                                             terms) >=
                               row[quantity::surface_snr_reach]
                         : limit_of(exposure_s, count).value >=
                               row[quantity::reach];
    };
    if (request_.has(quantity::sub_exposure)) {
        // Whole subs of the length given, as planned in fact.
        const double sub_s = row[quantity::sub_exposure];
        double subs;
        if (request_.has(quantity::reach) || seeks_snr) {
            // The fewest that meet the goal.
            double low = 1, high = most_count;
            if (!meets(high * sub_s, static_cast<std::int32_t>(high))) {
                row.fault = seeks_snr ? plan_row::fault::surface_snr_unmet
                                      : plan_row::fault::reach_unmet;
                low = high;
            }
            while (low < high) {
                const double middle = std::floor((low + high) / 2);
                if (meets(middle * sub_s, static_cast<std::int32_t>(middle)))
                    high = middle;
                else
                    low = middle + 1;
            }
            subs = low;
        } else {
            subs = std::fmax(1.0,
                             std::nearbyint(row[quantity::exposure] / sub_s));
            if (!(subs <= most_count)) {
                row.fault = plan_row::fault::too_many_subs;
                subs = most_count;
            }
        }
        row[quantity::count] = subs;
        row.exposure_count = static_cast<std::int32_t>(subs);
        row[quantity::exposure] = subs * sub_s;
    }
    const std::int32_t count = row.exposure_count;
    if (seeks_snr && !request_.has(quantity::sub_exposure))
        row[quantity::exposure] = surface_exposure_for_snr(
            target_e, aperture_cm, pixel_arcsec,
            row[quantity::surface_snr_reach], count, terms);
    if (request_.has(quantity::reach) && !request_.has(quantity::sub_exposure))
        row[quantity::exposure] =
            gaussian ? gaussian_exposure_for_magnitude(
                           fwhm_arcsec, aperture_cm, pixel_arcsec,
                           row[quantity::reach], count, terms, shares, phase)
                           .value
                     : exposure_for_magnitude(fwhm_arcsec, aperture_cm,
                                              pixel_arcsec,
                                              row[quantity::reach], count,
                                              terms);
    const double exposure_s = row[quantity::exposure];
    const box_result limit = limit_of(exposure_s, count);
    row[quantity::limiting_magnitude] = limit.value;
    row[quantity::box] = static_cast<double>(limit.box_pixels);
    if (request_.has(quantity::star)) {
        const box_result star =
            gaussian ? gaussian_star_snr(fwhm_arcsec, aperture_cm,
                                         pixel_arcsec, exposure_s, count,
                                         row[quantity::star], terms, shares,
                                         phase)
                     : box_result{star_snr(fwhm_arcsec, aperture_cm,
                                           pixel_arcsec, exposure_s, count,
                                           row[quantity::star], terms),
                                  1};
        row[quantity::star_snr] = star.value;
        row[quantity::star_box] = static_cast<double>(star.box_pixels);
    }
    const double noise_margin = request_.has(quantity::noise_margin)
                                    ? row[quantity::noise_margin] / 100.0
                                    : default_noise_margin;
    row[quantity::sky_limited_sub] =
        sky_limited_sub_s(aperture_cm, pixel_arcsec, noise_margin, terms);
    row[quantity::fwhm_pixels] = fwhm_arcsec / pixel_arcsec;
    if (!request_.has(quantity::sub_exposure))
        row[quantity::sub_exposure] =
            exposure_s / static_cast<double>(row.exposure_count);
    for (const auto &[given, rate, per_pixel, per_arcsec2] :
         {std::tuple{request_.has(quantity::surface), surface_e,
                     quantity::surface_snr, quantity::surface_snr_arcsec2},
          std::tuple{request_.has(quantity::line_surface), line_e,
                     quantity::line_snr, quantity::line_snr_arcsec2}})
        if (given) {
            row[per_pixel] = surface_pixel_snr(rate, aperture_cm, pixel_arcsec,
                                               exposure_s, count, terms);
            row[per_arcsec2] = surface_arcsec2_snr(
                rate, aperture_cm, pixel_arcsec, exposure_s, count, terms);
        }
    if (request_.has(quantity::full_well) || request_.has(quantity::gain))
        saturation_of(row, terms, scale_arcsec_);
    if (row.below_horizon)
        // Nothing of the target is seen.
        for (const quantity q :
             {quantity::airmass, quantity::sky_at_target,
              quantity::limiting_magnitude, quantity::sky_limited_sub,
              quantity::box, quantity::star_box, quantity::star_snr,
              quantity::surface_snr, quantity::surface_snr_arcsec2,
              quantity::line_snr, quantity::line_snr_arcsec2, quantity::sky_e,
              quantity::sky_adu, quantity::saturation_magnitude}) {
            row.leave_blank(q);
            row[q] = 0;
        }
    if (request_.night_given) {
        row[quantity::usable] =
            !row.below_horizon &&
                    row[quantity::altitude] >= request_.min_altitude_deg
                ? 1
                : 0;
        add_to_night(row, terms, pixel_arcsec);
    }
    return true;
}

namespace {

// The row's values of the inputs that vary, and of also even when it does
// not, as a message names them after those it quotes already: " (for
// scope newt8, exposure 7200 s)", or "" when there are none.
std::string varying_inputs(const plan_request &request, const plan_row &row,
                           std::initializer_list<quantity> quoted = {},
                           quantity also = quantity::star_snr)
{
    std::string inputs;
    for (quantity q : request.order)
        if ((request[q].size() > 1 || q == also) &&
            std::find(quoted.begin(), quoted.end(), q) == quoted.end())
            inputs += (inputs.empty() ? "" : ", ") +
                      named_value(request, q, row.asked(q));
    return inputs.empty() ? inputs : formatted(_(" (for %s)"), inputs.c_str());
}

std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

std::string row_fault(const plan_request &request, const plan_row &row)
{
    const auto sub_s = [&row] {
        return number_text(row[quantity::sub_exposure]);
    };
    switch (row.fault) {
    case plan_row::fault::none:
        break;
    case plan_row::fault::no_darkness:
        return formatted(
            _("--night %s: no astronomical darkness at latitude %s, "
              "longitude %s: the Sun stays above -18 degrees%s"),
            date_text(request.night_date_s).c_str(), number_text(row[quantity::latitude]).c_str(),
            number_text(row[quantity::longitude]).c_str(),
            varying_inputs(request, row, {quantity::time}).c_str());
    case plan_row::fault::reach_unmet:
        return formatted(
            _("--reach %s: %.0f sub-exposures of %s s reach %.2f at most%s"),
            number_text(row[quantity::reach]).c_str(), most_count,
            sub_s().c_str(), row[quantity::limiting_magnitude],
            varying_inputs(request, row,
                           {quantity::reach, quantity::sub_exposure})
                .c_str());
    case plan_row::fault::surface_snr_unmet:
        return formatted(
            _("--surface-snr %s: %.0f sub-exposures of %s s reach an SNR of "
              "%s at most%s"),
            number_text(row[quantity::surface_snr_reach]).c_str(), most_count,
            sub_s().c_str(),
            number_text(row[request.has(quantity::surface)
                                ? quantity::surface_snr
                                : quantity::line_snr])
                .c_str(),
            varying_inputs(request, row,
                           {quantity::surface_snr_reach,
                            quantity::sub_exposure})
                .c_str());
    case plan_row::fault::too_many_subs:
        return formatted(
            _("--exposure %s s in sub-exposures of %s s: more than the %.0f "
              "that a plan may have%s"),
            number_text(row.asked_exposure_s).c_str(), sub_s().c_str(),
            most_count,
            varying_inputs(request, row,
                           {quantity::exposure, quantity::sub_exposure})
                .c_str());
    }
    for (int i = 0; i < quantity_count; ++i)
        if (!std::isfinite(row.value[i]))
            // TRANSLATORS: %s is a quantity's description, whose
            // translation may carry its article; then the plan's inputs
            // that vary.
            return formatted(
                _("the %s is beyond a double's range: give values of a real "
                  "sky and instrument%s"),
                translated(info_of(static_cast<quantity>(i)).description),
                varying_inputs(request, row, {},
                               i == static_cast<int>(quantity::star_snr)
                                   ? quantity::star
                                   : quantity::star_snr)
                    .c_str());
    return "";
}

double first_zero_point(const plan_request &request)
{
    plan_sweep sweep(request);
    plan_row row;
    sweep.next(row);
    return row[quantity::zero_point];
}

bool check_plans(const plan_request &request, std::string &message)
{
    if (plan_count(request) > most_checked_plans)
        return true;
    plan_sweep sweep(request);
    plan_row row;
    while (sweep.next(row))
        if (!answered(row)) {
            message = row_fault(request, row);
            return false;
        }
    return true;
}
