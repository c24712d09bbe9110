#include "sweep.h"

#include <cstring>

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
    for (double &value : row.value)
        value = 0;
    for (const wheel &w : wheels_)
        row[w.q] = w.value;

    const double aperture_cm = row[quantity::aperture];
    if (request_.has(quantity::focal_length))
        row[quantity::focal_ratio] = row[quantity::focal_length] / aperture_cm;
    else
        row[quantity::focal_length] = aperture_cm * row[quantity::focal_ratio];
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
    const double pixel_arcsec = scale_arcsec_;
    row[quantity::pixel_scale] = pixel_arcsec;
    const double fwhm_arcsec = row[quantity::fwhm];
    if (request_.has(quantity::reach))
        row[quantity::exposure] = exposure_for_magnitude(
            fwhm_arcsec, aperture_cm, pixel_arcsec, row[quantity::reach],
            row.exposure_count, terms);
    const double exposure_s = row[quantity::exposure];
    row[quantity::limiting_magnitude] =
        limiting_magnitude(fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_s,
                           row.exposure_count, terms);
    row[quantity::fwhm_pixels] = fwhm_arcsec / pixel_arcsec;
    row[quantity::sub_exposure] =
        exposure_s / static_cast<double>(row.exposure_count);
}
