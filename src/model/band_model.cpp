/*
 * Cuts a filter's bands down to what one channel passes, then sums zero point and sky over those
 * pieces; dividing the two sums turns the sky back into one magnitude, weighted by each piece's
 * zero point.
 */
#include "band_model.h"

#include <cmath>

#include "imaging_model.h"

band_parts overlap_parts(pass_band channel, const filter_band *bands,
                         std::size_t band_count)
{
    band_parts parts;
    // Bands past the eighth are dropped, as the part array has no room for them.
    for (std::size_t i = 0; i < band_count && i < most_filter_bands; ++i) {
        const double half_nm = bands[i].width_nm / 2.0;
        const double low_nm =
            std::fmax(channel.low_nm, bands[i].centre_nm - half_nm);
        const double high_nm =
            std::fmin(channel.high_nm, bands[i].centre_nm + half_nm);
        // Bands that merely touch the channel's edge have zero width and are skipped too. A
        // channel of 500 to 600 with a band at 600, 40 wide, keeps 580 to 600: centre 590, width
        // 20.
        if (!(high_nm > low_nm))
            continue;
        parts.part[parts.count++] = {(low_nm + high_nm) / 2.0,
                                     high_nm - low_nm,
                                     bands[i].transmission};
    }
    return parts;
}

double parts_zero_point_rate(const band_parts &parts, double qe,
                             double throughput)
{
    double rate = 0;
    for (std::size_t i = 0; i < parts.count; ++i)
        rate += band_zero_point_rate(parts.part[i].centre_nm,
                                     parts.part[i].width_nm,
                                     parts.part[i].transmission, qe,
                                     throughput);
    return rate;
}

double parts_sky_rate(const band_parts &parts, const double *sky_mag,
                      double qe, double throughput)
{
    double rate = 0;
    // sky_mag follows the parts, not the filter's bands: a skipped band has no entry.
    for (std::size_t i = 0; i < parts.count; ++i)
        rate += sky_rate_of_brightness(
            sky_mag[i],
            band_zero_point_rate(parts.part[i].centre_nm,
                                 parts.part[i].width_nm,
                                 parts.part[i].transmission, qe, throughput));
    return rate;
}

double band_sky_mag(double sky_rate, double zero_point_rate)
{
    // Written negated so that a NaN zero point also returns NaN.
    if (!(zero_point_rate > 0))
        return NAN;
    return -2.5 * std::log10(sky_rate / zero_point_rate);
}
