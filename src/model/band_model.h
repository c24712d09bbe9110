// The light of a band split between a colour camera's channels: the
// parts of a channel's pass band that a filter's bands let through, their
// zero point and sky, and a Bayer cell's share of each channel.
//
// Every function is stateless and validates nothing, as those of
// imaging_model.h. Wavelengths and widths are nanometres.
#pragma once

#include <array>
#include <cstddef>

// A top-hat pass band: a channel's, from low_nm to high_nm.
struct pass_band {
    double low_nm, high_nm;
};

// One band of a filter: centred on centre_nm, width_nm wide, passing
// transmission of the light (a ratio).
struct filter_band {
    double centre_nm, width_nm, transmission;
};

// The most bands that a filter may have (a tri-band has three).
constexpr std::size_t most_filter_bands = 8;

// The parts of a band that a detector sees, each a top-hat of its own.
struct band_parts {
    std::array<filter_band, most_filter_bands> part{};
    std::size_t count = 0;
};

// The parts of a channel's pass band that the filter's bands overlap:
// each overlap, centred on its own middle and as wide as it is, at its
// band's transmission. A band cut by an edge keeps the width inside; a
// band outside gives no part.
//
//   channel      pass_band          the channel's pass band, nm
//   bands        const filter_band* the filter's bands
//   band_count   std::size_t        how many, at most most_filter_bands
//
// Returns the parts, in the bands' order.
band_parts overlap_parts(pass_band channel, const filter_band *bands,
                         std::size_t band_count);

// The zero point of parts: band_zero_point_rate of each, summed.
//
//   parts       band_parts  as overlap_parts returns them
//   qe          double      the detector's peak QE, a ratio
//   throughput  double      the optics', a ratio
//
// Returns electrons per second per cm^2 of D^2 from a star of magnitude 0.
double parts_zero_point_rate(const band_parts &parts, double qe,
                             double throughput);

// The sky's electrons through parts: each part's zero point times
// 10^(-0.4 mu), mu the sky's brightness at that part's centre, summed.
//
//   parts        band_parts  as overlap_parts returns them
//   sky_mag      const double*  mu of each part, mag per arcsec^2
//   qe, throughput: as for parts_zero_point_rate
//
// Returns electrons per second per cm^2 of D^2 per arcsec^2.
double parts_sky_rate(const band_parts &parts, const double *sky_mag,
                      double qe, double throughput);

// The brightness of a sky as a band sees it: -2.5 log10(sky rate / zero
// point), mag per arcsec^2; NaN when the zero point is 0.
double band_sky_mag(double sky_rate, double zero_point_rate);

// The Bayer cell's channels, red, green and blue, and the cell summed.
enum class colour_channel { red, green, blue, all };
constexpr int colour_channel_count = 3;  // red, green and blue

// A channel's share of the cell's area (red and blue one pixel of four,
// green two) and its pixels in the cell.
constexpr double channel_share[colour_channel_count] = {0.25, 0.5, 0.25};
constexpr int channel_pixels[colour_channel_count] = {1, 2, 1};
