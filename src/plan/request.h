// A request for plans: the values of every quantity, the items named
// from the instruments file, the mode and how the plans are shown, and the
// queries that the sweep, the writers and the plot make of it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gaussian_model.h"
#include "instruments.h"
#include "quantities.h"

// How a plan's limiting magnitude is worked out.
enum class model_kind {
    maglim,    // maglim's: the star's brightest pixel
    gaussian,  // a Gaussian star in its best box of pixels
};

struct plan_request {
    value_list values[option_quantity_count];
    // Set by its option or by the items named: shown, and used by the
    // model (where a row's item leaves it unset, at maglim's value).
    bool given[option_quantity_count] = {};
    // Set by its option: its value is a wheel's.
    bool by_option[option_quantity_count] = {};
    // The instruments file's items, and those named for each kind, in the
    // order of their option's list.
    std::vector<instrument> instruments;
    // Where they were looked for, and what was found there.
    std::string instruments_path;
    file_found instruments_found = file_found::missing;
    std::vector<const instrument *> items[item_kind_count];
    // The settings that --setting names, as items of their own (a name,
    // no values: the row's camera has them), for items[setting] to point
    // to.
    std::vector<instrument> settings;
    bool list_instruments = false;
    // --list-targets: the catalogue's and the file's targets.
    bool list_targets = false;
    // --measure: the frames to measure (the operands), and --site-toml's
    // name for their site.
    bool measure = false;
    std::vector<std::string> frames;
    std::string site_toml;
    // --calibrate: the bias, dark and flat frames (the operands, sorted by
    // their IMAGETYP, and those of --bias-frames, --dark-frames and
    // --flat-frames), every frame's --setting, and --camera-toml's name.
    bool calibrate = false;
    std::vector<std::string> bias_frames, dark_frames, flat_frames;
    std::string calibration_setting;
    std::string camera_toml;
    // --sky-from and --fwhm-from: frames whose medians are the plans' sky
    // and FWHM.
    std::vector<std::string> sky_from, fwhm_from;
    // What the table's first line and the plot's title add, after the
    // terms in effect: how the frames' sky was taken.
    std::vector<std::string> notes;
    // --bias-frame: a master bias, whose median is the frames' bias where
    // neither the options, the camera nor an overscan give one.
    std::string bias_frame;
    // The quantities given, in the order of the command line (each at its
    // last mention): the plans run through them with the last varying
    // fastest.
    std::vector<quantity> order;
    // For each of --at's values: given without an offset, the civil time
    // of the row's zone (UTC without one).
    std::vector<bool> civil_at;
    model_kind model = model_kind::gaussian;
    // Where a star falls on its pixel, under the Gaussian model.
    star_phase phase = star_phase::random;
    bool phase_given = false;
    // The star's profile under the Gaussian model (--psf, --beta; with
    // --fwhm-from, a Moffat of the frames' beta unless given).
    star_profile profile;
    bool psf_given = false, beta_given = false;
    // The beta is the median of the --fwhm-from frames'.
    bool frames_beta = false;
    // --columns: the CSV names of the columns to show, in order.
    bool columns_given = false;
    std::vector<std::string> columns;
    bool csv = false;
    bool plot_given = false;
    // "-" for the terminal, or a FILE.svg or FILE.png.
    std::string plot;
    // --night: the plans of each step of the night that begins on the
    // evening of that date at each site (its 00:00 UTC), the time's
    // values the steps' places; --step apart; usable above --min-altitude.
    bool night_given = false;
    double night_date_s = 0;
    // The nights of --night, each date's 00:00 UTC, in date order (the
    // first is night_date_s); --summary: a row for each night, not its
    // steps.
    std::vector<double> night_dates_s;
    bool summary = false;
    // --twilight: the Sun's altitude, degrees, at which a night begins
    // and ends (astronomical: -18).
    double twilight_deg = -18;
    double step_s = 600;
    double min_altitude_deg = 20;
    // --horizon: every site's horizon, over the sites' own; --sensor:
    // every camera's, in pixels.
    bool horizon_given = false;
    horizon_mask horizon;
    bool sensor_given = false;
    dimensions sensor_px;
    bool step_given = false, min_altitude_given = false;
    // --bayer: every camera's Bayer pattern, over the cameras' own ("":
    // not given).
    std::string bayer;
    // --line: each emission line's surface flux, erg s^-1 cm^-2
    // arcsec^-2, by its wavelength (nm, line_nm's values).
    std::vector<std::pair<double, double>> line_flux;
    // --sky-from of colour frames: each channel's sky in its own band,
    // mag per arcsec^2, for that channel's rows (NaN: none).
    std::array<double, colour_channel_count> channel_sky_mag = {NAN, NAN,
                                                                NAN};
    // The plot's x axis, when --x chose it.
    bool x_given = false;
    quantity x = quantity::fwhm;

    const value_list &operator[](quantity q) const
    {
        return values[static_cast<int>(q)];
    }
    bool has(quantity q) const
    {
        return static_cast<int>(q) < option_quantity_count &&
               given[static_cast<int>(q)];
    }
    // Set by its option (or by the program, as if by it), not by items.
    bool given_by_option(quantity q) const
    {
        return static_cast<int>(q) < option_quantity_count &&
               by_option[static_cast<int>(q)];
    }
};

// The most nights that --night spans: a year's, a leap year's.
constexpr int most_nights = 366;

// The places of each night's steps in the time's wheel: a day's, and
// one.
inline std::uint64_t night_step_count(const plan_request &request)
{
    // --summary: one place a night.
    return request.summary
               ? 1
               : static_cast<std::uint64_t>(86400 / request.step_s) + 1;
}

// How many plans the request makes: every combination of its values.
double plan_count(const plan_request &request);

// Whether an option given replaces what the items named set of q: its
// own, or for the focal ratio and length, either (the scope's focal
// quantity goes with it).
bool overridden(const plan_request &request, quantity q);

// What the options replace in the items named, as the table's first line
// says it: "--read-noise over camera ccd, camera cmos".
std::vector<std::string> overrides(const plan_request &request);

// A value of q named as messages, the plot's title and its key name it:
// "aperture 203 mm", or an item's name after its kind's ("scope newt8").
std::string named_value(const plan_request &request, quantity q,
                        double value);

// A value of quantity::channel as the table, the CSV and --channels write
// it: "R", "G", "B", "all" (colour_channel's order).
const char *channel_name(double channel);
// The channel that name writes, in any case ("g", "ALL"), or -1.
int channel_of(const std::string &name);

// Whether the plans look at a place in the sky: an altitude, an airmass
// or a target given, or the Moon. Without, the sky is the zenith's, and
// nothing is lost to extinction.
bool sky_placed(const plan_request &request);

// Whether the Sun and the Moon are computed for an instant (--at,
// --night), and the target's altitude with them.
bool bodies_computed(const plan_request &request);

// The extinction where neither a site nor --extinction gives it: a
// typical V band value at a low site.
constexpr double default_extinction_mag = 0.2;

// Whether the request's zero point follows from a band: a QE, a
// throughput or a filter given, and no zero point.
bool zero_point_derived(const plan_request &request);

// Whether a camera of the rows may be a colour one: --bayer, or a
// camera's pattern.
bool colour_in_play(const plan_request &request);

// Whether a filter of the rows has bands of its own.
bool bands_in_play(const plan_request &request);

// The terms in effect that the request leaves at maglim's values, each as
// the table's first line and the plot's title name it ("read noise 15 e-
// (maglim's)"), and where a derived zero point comes from; then the
// request's notes.
// first_zero_point: the first plan's zero point, named when the band is
// the same for every plan.
std::vector<std::string> terms_in_effect(const plan_request &request,
                                         double first_zero_point);

// Whether the plans' zero points may differ: a band's term or a zero
// point with several values, or items that differ in one.
bool band_varies(const plan_request &request);

// The most curves that a plot draws: beyond, the key hides the data.
constexpr int most_plot_curves = 20;
