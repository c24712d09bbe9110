#include "quantities.h"

#include <cstdio>

#include "translation.h"

namespace {

using rules = quantity_rules;

// Units: one of each is multiplier * 10^exponent of the quantity's own.
const rules::unit centimetres = {"cm", 1, 0};
const rules::unit millimetres = {"mm", 1, -1};
const rules::unit metres = {"m", 1, 2};
const rules::unit inches = {"in", 254, -2};

// The texts that a person reads are translated where they are used; the
// units, the CSV names and the options never are.
const quantity_info quantities[quantity_count] = {
    {"fwhm", N_("FWHM of star images"), N_("FWHM of star images: arcsec"),
     {{{"arcsec", 1, 0}}, false, rules::above_zero},
     "fwhm_arcsec", csv_form::shortest, N_("FWHM"), "arcsec", 7,
     cell_form::general, 1, N_("FWHM"), "arcsec"},
    {"aperture", N_("aperture diameter"),
     N_("aperture diameter: cm, mm, m, in"),
     {{centimetres, millimetres, metres, inches}, false, rules::above_zero},
     "aperture_cm", csv_form::shortest, N_("aperture"), "mm", 8,
     cell_form::general, 10, N_("aperture"), "mm"},
    {"focal-ratio", N_("focal ratio F/D"), N_("focal ratio F/D, or else"),
     {{}, false, rules::above_zero},
     "focal_ratio", csv_form::shortest, "F/D", "", 7, cell_form::general, 1,
     "F/D", ""},
    {"focal-length", N_("focal length"), N_("focal length: cm, mm, m"),
     {{centimetres, millimetres, metres}, false, rules::above_zero},
     "focal_length_cm", csv_form::shortest, N_("focal"), "mm", 7,
     cell_form::general, 10, N_("focal length"), "mm"},
    {"pixel", N_("pixel size"),
     N_("pixel size: um (also \xc2\xb5m, \xce\xbcm)"),
     // The micro sign, and the Greek mu that normalisation makes of it.
     {{{"um", 1, 0}, {"\xc2\xb5m", 1, 0}, {"\xce\xbcm", 1, 0}}, false,
      rules::above_zero},
     "pixel_microns", csv_form::shortest, N_("pixel"), "um", 7,
     cell_form::general, 1, N_("pixel"), "um"},
    {"exposure", N_("total exposure time"),
     N_("total exposure time: s, min, h, or else"),
     {{{"s", 1, 0}, {"min", 60, 0}, {"h", 36, 2}}, false, rules::above_zero},
     "exposure_s", csv_form::shortest, N_("exposure"), "s", 9,
     cell_form::seconds, 1, N_("exposure"), "s"},
    {"reach", N_("limiting magnitude to reach"),
     N_("the limiting magnitude to reach: each row gives\n"
        "the exposure that reaches it"),
     {{}, false, rules::any_sign},
     "reach_magnitude", csv_form::shortest, N_("reach"), "mag", 7,
     cell_form::general, 1, N_("reach"), "mag"},
    {"count", N_("number of sub-exposures"),
     N_("number of sub-exposures, whole numbers, or else"),
     {{}, true, rules::above_zero, 2147483647.0},
     "exposure_count", csv_form::whole, N_("count"), "", 7, cell_form::whole,
     1, N_("sub-exposures"), ""},
    {"sub-exposure", N_("length of each sub-exposure"),
     N_("length of each sub-exposure: s, min, h; the\n"
        "count follows from it"),
     {{{"s", 1, 0}, {"min", 60, 0}, {"h", 36, 2}}, false, rules::above_zero},
     "sub_exposure_s", csv_form::shortest, N_("sub-exp."), "s", 9,
     cell_form::seconds, 1, N_("sub-exposure"), "s"},
    {"read-noise", N_("read noise, electrons"),
     N_("read noise, electrons per exposure (15)"),
     {{}, false, rules::zero_or_more},
     "read_noise_e", csv_form::shortest, N_("read"), "e-", 7,
     cell_form::general, 1, N_("read noise"), "e-", "15"},
    {"dark", N_("dark current, electrons per second per pixel"),
     N_("dark current, electrons per second per pixel\n(0.1)"),
     {{}, false, rules::zero_or_more},
     "dark_e_per_s", csv_form::shortest, N_("dark"), "e-/s", 7,
     cell_form::general, 1, N_("dark"), "e-/s", "0.1"},
    {"sky", N_("sky brightness, magnitudes per square arcsecond"),
     N_("sky brightness, magnitudes per square arcsecond\n(about 19.2)"),
     {{}, false, rules::above_zero},
     "sky_mag_per_arcsec2", csv_form::shortest, N_("sky"), "mag/as2", 8,
     cell_form::general, 1, N_("sky"), "mag/arcsec2", "19.2"},
    {"snr", N_("signal-to-noise ratio of a detection"),
     N_("signal-to-noise ratio of a detection (5)"),
     {{}, false, rules::above_zero},
     "snr", csv_form::shortest, N_("SNR"), "", 7, cell_form::general, 1,
     N_("SNR"), "", "5"},
    {"zero-point", N_("zero point, electrons per second per cm2 of D2"),
     N_("zero point: electrons per second from a star\n"
        "of magnitude 0 per cm2 of D2 (318000)"),
     {{}, false, rules::above_zero},
     "zero_point_e_per_s_cm2", csv_form::shortest, N_("zero-pt."), "e-/s", 9,
     cell_form::general, 1, N_("zero point"), "e-/s/cm2", "318000"},
    {"obstruction", N_("central obstruction over the aperture"),
     N_("central obstruction over the aperture, a\n"
        "ratio or %, below 1 (0)"),
     {{{"", 1, 0}, {"%", 1, -2}}, false, rules::zero_or_more, 1, true},
     "obstruction", csv_form::shortest, N_("obstr."), "", 7,
     cell_form::general, 1, N_("obstruction"), ""},
    {"binning", N_("binning, pixels summed each way"),
     N_("K x K pixels summed after reading, 1 to 16 (1)"),
     {{}, true, rules::above_zero, 16},
     "binning", csv_form::whole, N_("bin"), "", 7, cell_form::whole, 1,
     N_("binning"), ""},
    {"noise-margin", N_("the read noise's share of a sub's noise"),
     N_("the rise in a sub's noise that the read noise\n"
        "may cause, %, for the sky-limited sub (5)"),
     {{{"%", 1, 0}}, false, rules::above_zero},
     "noise_margin_percent", csv_form::shortest, N_("margin"), "%", 7,
     cell_form::general, 1, N_("noise margin"), "%"},
    {"star", N_("magnitude of a star whose SNR to show"),
     N_("a star's magnitude: each row gives its SNR"),
     {{}, false, rules::any_sign},
     "star_magnitude", csv_form::shortest, N_("star"), "mag", 7,
     cell_form::general, 1, N_("star"), "mag"},
    {"scope", N_("telescope"),
     N_("telescopes by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "scope", csv_form::name, N_("scope"), "", 7, cell_form::name, 1,
     N_("scope"), ""},
    {"camera", N_("camera"), N_("cameras by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "camera", csv_form::name, N_("camera"), "", 7, cell_form::name, 1,
     N_("camera"), ""},
    {"site", N_("site"), N_("sites by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "site", csv_form::name, N_("site"), "", 7, cell_form::name, 1,
     N_("site"), ""},
    // The results.
    {nullptr, N_("pixel scale"), nullptr, {{}, false, rules::any_sign},
     "pixel_arcsec", csv_form::maglim, N_("scale"), "arcsec", 7,
     cell_form::fixed_3, 1, N_("pixel scale"), "arcsec"},
    {nullptr, N_("FWHM in pixels"), nullptr, {{}, false, rules::any_sign},
     "fwhm_pixels", csv_form::shortest, N_("FWHM"), N_("pixels"), 7,
     cell_form::fixed_2, 1, N_("FWHM"), N_("pixels")},
    {nullptr, N_("limiting magnitude"), nullptr,
     {{}, false, rules::any_sign},
     "limiting_magnitude", csv_form::maglim, N_("limiting"), "mag", 9,
     cell_form::fixed_2, 1, N_("limiting magnitude"), ""},
    {nullptr, N_("sky-limited sub-exposure"), nullptr,
     {{}, false, rules::any_sign},
     "sky_limited_sub_s", csv_form::shortest, N_("sky-lim."), "s", 9,
     cell_form::seconds, 1, N_("sky-limited sub-exposure"), "s"},
    {nullptr, N_("box"), nullptr, {{}, false, rules::any_sign},
     "box_pixels", csv_form::whole, N_("box"), N_("pixels"), 7,
     cell_form::whole, 1, N_("box"), N_("pixels")},
    {nullptr, N_("star's box"), nullptr, {{}, false, rules::any_sign},
     "star_box_pixels", csv_form::whole, N_("star"), N_("box"), 7,
     cell_form::whole, 1, N_("star box"), N_("pixels")},
    {nullptr, N_("star's SNR"), nullptr, {{}, false, rules::any_sign},
     "star_snr", csv_form::shortest, N_("star"), N_("SNR"), 8,
     cell_form::general, 1, N_("star SNR"), ""},
};

}  // namespace

const quantity_info &info_of(quantity q)
{
    return quantities[static_cast<int>(q)];
}

double shown_value(quantity q, double own_value)
{
    const double scale = info_of(q).shown_scale;
    return scale == 1 ? own_value : own_value * scale;
}

std::string value_text(quantity q, double own_value)
{
    const quantity_info &info = info_of(q);
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", shown_value(q, own_value));
    return std::string(translated(info.plot_name)) + " " + number +
           (*info.plot_unit ? std::string(" ") + info.plot_unit : "");
}
