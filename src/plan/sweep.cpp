#include "sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "translation.h"

plan_sweep::plan_sweep(const plan_request &request) : request_(request)
{
    // Every input but the wheels', and the results that some rows have.
    for (int i = 0; i < option_quantity_count; ++i)
        if (!request.by_option[i])
            cleared_.push_back(i);
    cleared_.push_back(static_cast<int>(quantity::star_box));
    cleared_.push_back(static_cast<int>(quantity::star_snr));
    for (quantity q : request.order)
        wheels_.push_back({q, &request[q], 0, 0, request[q].runs[0].at(0)});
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

bool plan_sweep::next(plan_row &row)
{
    if (done_)
        return false;
    if (started_ && !advance()) {
        done_ = true;
        return false;
    }
    started_ = true;
    compute(row);
    return true;
}

namespace {

// The terms as maglim has them, shown where a row's item leaves one unset.
const std::pair<quantity, double> maglim_values[] = {
    {quantity::read_noise, 15},         {quantity::dark, 0.1},
    {quantity::sky, 19.19738222703533}, {quantity::snr, 5},
    {quantity::zero_point, 318000},     {quantity::obstruction, 0},
    {quantity::binning, 1}};

}  // namespace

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

void plan_sweep::compute(plan_row &row)
{
    // Only what a row may leave unset is cleared.
    for (const int index : cleared_)
        row.value[index] = 0;
    std::memcpy(row.set, request_.by_option, sizeof row.set);
    for (const wheel &w : wheels_)
        row[w.q] = w.value;
    row.asked_exposure_s = row[quantity::exposure];
    row.fault = plan_row::fault::none;
    // The items of the row set their quantities; a term that the row's
    // item leaves unset shows maglim's value, which the model uses.
    for (int k = 0; k < item_kind_count; ++k) {
        if (request_.items[k].empty())
            continue;
        const instrument &item = *request_.items[k][static_cast<std::size_t>(
            row[quantity_of(static_cast<item_kind>(k))])];
        for (const auto &[q, value] : item.values)
            if (!overridden(request_, q)) {
                row[q] = value;
                row.set[static_cast<int>(q)] = true;
            }
    }
    for (const auto &[q, value] : maglim_values)
        if (request_.has(q) && !row.is_set(q))
            row[q] = value;

    const double aperture_cm = row[quantity::aperture];
    if (row.is_set(quantity::focal_length))
        row[quantity::focal_ratio] = row[quantity::focal_length] / aperture_cm;
    else
        row[quantity::focal_length] = aperture_cm * row[quantity::focal_ratio];
    row.exposure_count = static_cast<std::int32_t>(row[quantity::count]);
    const detection_terms terms = terms_of(row);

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
    const box_shares shares =
        gaussian ? shares_of(fwhm_arcsec, pixel_arcsec) : box_shares{nullptr, 0};
    // The limiting magnitude of the row's model, and its box (maglim's is
    // the brightest pixel).
    const auto limit_of = [&](double exposure_s, std::int32_t count) {
        return gaussian ? gaussian_limiting_magnitude(fwhm_arcsec, aperture_cm,
                                                      pixel_arcsec, exposure_s,
                                                      count, terms, shares)
                        : box_result{limiting_magnitude(fwhm_arcsec,
                                                        aperture_cm,
                                                        pixel_arcsec,
                                                        exposure_s, count,
                                                        terms),
                                     1};
    };
    if (request_.has(quantity::sub_exposure)) {
        // Whole subs of the length given, as planned in fact.
        const double sub_s = row[quantity::sub_exposure];
        double subs;
        if (request_.has(quantity::reach)) {
            // The fewest that reach the magnitude: it grows with them.
            const double reach = row[quantity::reach];
            double low = 1, high = most_count;
            if (!(limit_of(high * sub_s, static_cast<std::int32_t>(high))
                      .value >= reach)) {
                row.fault = plan_row::fault::reach_unmet;
                low = high;
            }
            while (low < high) {
                const double middle = std::floor((low + high) / 2);
                if (limit_of(middle * sub_s, static_cast<std::int32_t>(middle))
                        .value >= reach)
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
    if (request_.has(quantity::reach) && !request_.has(quantity::sub_exposure))
        row[quantity::exposure] =
            gaussian ? gaussian_exposure_for_magnitude(
                           fwhm_arcsec, aperture_cm, pixel_arcsec,
                           row[quantity::reach], count, terms, shares)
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
                                         row[quantity::star], terms, shares)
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
    case plan_row::fault::reach_unmet:
        return formatted(
            _("--reach %s: %.0f sub-exposures of %s s reach %.2f at most%s"),
            number_text(row[quantity::reach]).c_str(), most_count,
            sub_s().c_str(), row[quantity::limiting_magnitude],
            varying_inputs(request, row,
                           {quantity::reach, quantity::sub_exposure})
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
