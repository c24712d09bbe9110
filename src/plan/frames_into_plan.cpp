// The frames' medians put into a plan in place of the options' values.
#include "frames_into_plan.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "exposure_model.h"
#include "measure_rows.h"
#include "translation.h"

bool take_measures(plan_request &request, unsigned threads,
                   std::string &message)
{
    // Each frame once, though both options name it.
    std::vector<std::string> paths = request.sky_from;
    for (const std::string &path : request.fwhm_from)
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    if (paths.empty())
        return true;
    // The plan's exposure is not the frames'. Without a zero point the sky
    // goes through maglim's both ways: its rate in electrons, what the
    // sky-limited sub needs, is the frames'.
    measure_inputs inputs = inputs_of(request);
    inputs.exposure_s = NAN;
    if (!(inputs.zero_point > 0))
        inputs.zero_point = maglim_terms.zero_point_rate;
    const std::vector<measured_frame> measured =
        measure_frames(paths, inputs, threads);
    for (const measured_frame &frame : measured)
        if (!frame.fault.empty()) {
            message = frame.fault;
            return false;
        }
    for (const auto &[frames, q] :
         {std::pair{&request.sky_from, quantity::sky},
          std::pair{&request.fwhm_from, quantity::fwhm}}) {
        if (frames->empty())
            continue;
        std::vector<double> values;
        for (const std::string &path : *frames) {
            const auto place = std::find(paths.begin(), paths.end(), path);
            for (const frame_measure &row :
                 measured[static_cast<std::size_t>(place - paths.begin())].rows)
                values.push_back(q == quantity::sky ? row.sky_mag_per_arcsec2
                                                    : row.fwhm_arcsec);
        }
        const double median = median_of(values);
        if (!std::isfinite(median)) {
            message =
                q == quantity::sky
                    ? _("--sky-from: the frames give no sky in mag/arcsec2 "
                        "(it needs their gain and bias, and the plan's "
                        "zero point, aperture and pixel scale)")
                    : _("--fwhm-from: the frames give no FWHM in arcsec "
                        "(it needs 3 stars and a pixel scale)");
            return false;
        }
        request.values[static_cast<int>(q)].runs[0].start = median;
        request.values[static_cast<int>(q)].runs[0].end = median;
    }
    return true;
}

