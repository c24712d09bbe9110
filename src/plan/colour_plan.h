// A row's band as its camera and filter see it: the parts of it that each
// detector takes (a mono camera's one, a colour camera's R, G and B
// channels), their zero points and skies, a line's light in each, and the
// terms of a channel's sub-grid of the sensor.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "band_model.h"
#include "exposure_model.h"
#include "instruments.h"
#include "sky_colours.h"

// A colour camera's channels where its file gives none: a plain split of
// the visible, not any maker's curves.
constexpr pass_band generic_channel_band_nm[colour_channel_count] = {
    {575, 700}, {490, 575}, {400, 490}};
constexpr double generic_channel_qe[colour_channel_count] = {0.7, 0.8, 0.7};

// What a row's band follows from.
struct band_source {
    bool colour = false;  // a colour camera, of the channels below
    std::array<pass_band, colour_channel_count> channel_band_nm{};
    std::array<double, colour_channel_count> channel_qe{};
    // The filter's bands, when it has several (nullptr: one or none).
    const std::vector<filter_band> *bands = nullptr;
    // The row sets a wavelength or a bandwidth: a filter of one band.
    bool one_band = false;
    double wavelength_nm = 545, bandwidth_nm = 88, transmission = 1, qe = 1,
           throughput = 1;

    bool operator==(const band_source &other) const;
    bool operator!=(const band_source &other) const
    {
        return !(*this == other);
    }
};

// Channel c's pass band: the camera's (nullptr: none named) where its
// file gives one, else the generic one.
inline pass_band channel_pass_band(const instrument *camera, int c)
{
    const auto place = static_cast<std::size_t>(c);
    return camera != nullptr && camera->channel_band_given[place]
               ? camera->channel_band_nm[place]
               : generic_channel_band_nm[place];
}

// The band of a camera and a filter (nullptr: none named) and the values
// set: value_or(q, fallback) is q's value where it is set, else fallback.
// colour: the camera is a colour one.
template <class ValueOr>
band_source band_source_of(bool colour, const instrument *camera,
                           const instrument *filter, ValueOr value_or)
{
    band_source source;
    source.colour = colour;
    if (colour) {
        constexpr quantity qe_of[colour_channel_count] = {
            quantity::qe_r, quantity::qe_g, quantity::qe_b};
        for (int c = 0; c < colour_channel_count; ++c) {
            source.channel_band_nm[static_cast<std::size_t>(c)] =
                channel_pass_band(camera, c);
            source.channel_qe[static_cast<std::size_t>(c)] =
                value_or(qe_of[c], generic_channel_qe[c]);
        }
    }
    if (filter != nullptr && !filter->bands.empty())
        source.bands = &filter->bands;
    source.one_band = !std::isnan(value_or(quantity::wavelength, NAN)) ||
                      !std::isnan(value_or(quantity::bandwidth, NAN));
    source.wavelength_nm = value_or(quantity::wavelength, 545);
    source.bandwidth_nm = value_or(quantity::bandwidth, 88);
    source.transmission = value_or(quantity::transmission, 1);
    source.qe = value_or(quantity::qe, 1);
    source.throughput = value_or(quantity::throughput, 1);
    return source;
}

// The band as each detector sees it: a mono camera's one, or R, G, B.
struct band_view {
    int detectors = 1;
    std::array<band_parts, colour_channel_count> parts{};
    std::array<double, colour_channel_count> qe{};
    double throughput = 1;
    // Z of each: electrons per second per cm^2 of D^2 from a star of
    // magnitude 0 of zero colour, all of the detector's light.
    std::array<double, colour_channel_count> zero_point_rate{};
};

// The parts and zero points of source: a colour camera's channels cut
// the filter's bands (or its one band, or take their whole pass band
// without a filter); a mono camera takes each band whole, or the one band
// of the wavelength and bandwidth, as maglim-plan's zero point always had.
band_view view_of(const band_source &source);

// The row's sky colours: the dark sky's, except each band that the row
// gives (band_sky_mag[i] of B, R, I where given[i]), whose colour is its
// sky against v_reference_mag (the site's own V sky, or the row's).
sky_colours colours_of(const double band_sky_mag[3], const bool given[3],
                       double v_reference_mag);

// The sky through a detector's parts under a V sky of v_sky_mag:
// parts_sky_rate with the sky at each part's centre. Electrons per second
// per cm^2 of D^2 per arcsec^2 of the detector's own light (no share).
double detector_sky_rate(const band_view &view, int detector,
                         double v_sky_mag, const sky_colours &colours);

// Whether a mono view is the plain band of one part, whose sky is the V
// sky's at its wavelength.
inline bool single_part(const band_view &view)
{
    return view.detectors == 1 && view.parts[0].count == 1;
}

// An emission line's electrons per second per cm^2 of D^2 per arcsec^2 in
// a detector (before a colour cell's share): through the filter's band
// that holds it, at the detector's QE where its pass band holds it.
//
//   line_nm    double  the line's wavelength
//   flux_erg   double  its surface flux, erg s^-1 cm^-2 arcsec^-2
//   open_share double  the aperture's unobstructed share
double detector_line_rate(const band_source &source, const band_view &view,
                          int detector, double line_nm, double flux_erg,
                          double open_share);

// A channel's share of the cell's light, 1 for all of it (channel
// colour_channel_count) and for a mono camera's pixel.
inline double cell_share(int channel)
{
    return channel >= 0 && channel < colour_channel_count
               ? channel_share[channel]
               : 1.0;
}

// The pixels of a channel in the Bayer cell: 4 for all of it.
inline int cell_pixels(int channel)
{
    return channel >= 0 && channel < colour_channel_count
               ? channel_pixels[channel]
               : 4;
}
