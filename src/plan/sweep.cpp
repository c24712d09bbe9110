#include "sweep.h"

#include <cstring>

namespace {

int index_of(quantity q) { return static_cast<int>(q); }

}  // namespace

plan_sweep::plan_sweep(const plan_request &request) : request_(request)
{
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

void plan_sweep::compute(plan_row &row)
{
    for (int i = 0; i < quantity_count; ++i)
        row.input[i] = 0;
    for (const wheel &w : wheels_)
        row.input[index_of(w.q)] = w.value;

    const double aperture_cm = row[quantity::aperture];
    if (request_.has(quantity::focal_length)) {
        row.focal_length_cm = row[quantity::focal_length];
        row.input[index_of(quantity::focal_ratio)] =
            row.focal_length_cm / aperture_cm;
    } else {
        row.focal_length_cm = aperture_cm * row[quantity::focal_ratio];
        row.input[index_of(quantity::focal_length)] = row.focal_length_cm;
    }
    row.exposure_count = static_cast<std::int32_t>(row[quantity::count]);

    detection_terms terms = maglim_terms;
    if (request_.has(quantity::read_noise))
        terms.read_variance =
            row[quantity::read_noise] * row[quantity::read_noise];
    if (request_.has(quantity::dark))
        terms.dark_rate = row[quantity::dark];
    if (request_.has(quantity::sky))
        terms.sky_rate = sky_rate_of_brightness(row[quantity::sky]);
    if (request_.has(quantity::snr))
        terms.snr_squared = row[quantity::snr] * row[quantity::snr];

    const double scale_inputs[3] = {aperture_cm, row[quantity::focal_ratio],
                                    row[quantity::pixel]};
    if (!scale_known_ ||
        std::memcmp(scale_inputs, scale_inputs_, sizeof scale_inputs) != 0) {
        scale_arcsec_ = pixel_scale_arcsec(scale_inputs[0], scale_inputs[1],
                                           scale_inputs[2]);
        std::memcpy(scale_inputs_, scale_inputs, sizeof scale_inputs);
        scale_known_ = true;
    }
    row.pixel_arcsec = scale_arcsec_;
    const double fwhm_arcsec = row[quantity::fwhm];
    if (request_.has(quantity::reach))
        row.input[index_of(quantity::exposure)] = exposure_for_magnitude(
            fwhm_arcsec, aperture_cm, row.pixel_arcsec, row[quantity::reach],
            row.exposure_count, terms);
    const double exposure_s = row[quantity::exposure];
    row.limiting_magnitude =
        limiting_magnitude(fwhm_arcsec, aperture_cm, row.pixel_arcsec,
                           exposure_s, row.exposure_count, terms);
    row.fwhm_pixels = fwhm_arcsec / row.pixel_arcsec;
    row.sub_exposure_s = exposure_s / static_cast<double>(row.exposure_count);
}
