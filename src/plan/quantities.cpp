/*
 * Keeps one table with a row for each quantity that a plan takes or gives, and reads and prints
 * values by it. A row is found by its enumerator's number, so the rows and the enumerators must
 * stand in the same order. Text from an option enters through parse_quantity, which reads zones
 * and instants itself, turns angles into plain decimals and leaves the rest to parse_values with
 * the row's rules. Values stay in the quantity's own unit, and shown_value and value_text scale
 * them on their way out. The table is constant and is the state that the functions share.
 */
#include "quantities.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "angle_text.h"
#include "ephemeris.h"
#include "time_zone.h"
#include "translation.h"

namespace {

using rules = quantity_rules;

// Units: one of each is multiplier * 10^exponent of the quantity's own.
const rules::unit centimetres = {"cm", 1, 0};
// 1 * 10^-1 of a centimetre, as the lengths that use it are kept in cm: an aperture of 203 mm is
// stored as 20.3. These units must stay above the table, since objects of one file are initialised
// from top to bottom and the rows are built from them.
const rules::unit millimetres = {"mm", 1, -1};
// A hundred of the own unit, right only for a quantity kept in centimetres (aperture, focal
// length). The elevation is kept in metres and so spells its own "m" with exponent 0; with this
// one, 100 m would become 10000.
const rules::unit metres = {"m", 1, 2};
// 254 * 10^-2 = 2.54 cm, written with whole numbers: an 8 in aperture is 8 * 2.54 = 20.32 in its
// own unit.
const rules::unit inches = {"in", 254, -2};
// Exponent 0, since the wavelength, the bandwidth and the line are kept in nanometres: 656.3nm and
// a bare 656.3 stand for the same number.
const rules::unit nanometres = {"nm", 1, 0};
// A ratio, or a percentage of it.
const std::vector<rules::unit> ratio_units = {{"", 1, 0}, {"%", 1, -2}};
// Scales nothing; it lets --surface take its number with the unit written out. The sky rows have
// an empty unit list instead, so a unit to be accepted there has to be added to their rows.
const rules::unit mag_per_arcsec2 = {"mag/arcsec2", 1, 0};
// Degrees, also with the degree sign.
const std::vector<rules::unit> degrees = {{"deg", 1, 0}, {"\xc2\xb0", 1, 0}};

// The texts that a person reads are translated where they are used; the
// units, the CSV names and the options never are.
// TRANSLATORS: a text of the context "heading" is one of a table
// column's two header lines, as short as its numbers; one of the context
// "label" names a value on a plot's axis or key and in a list ("aperture
// 203 mm"). Give neither an article. A description (no context) follows
// words such as "missing --aperture:" and may carry its article.
const quantity_info quantities[] = {
    {"fwhm", N_("FWHM of star images"), N_("FWHM of star images: arcsec"),
     {{{"arcsec", 1, 0}}, false, rules::above_zero},
     "fwhm_arcsec", csv_form::shortest, NC_("heading", "FWHM"), "arcsec", 7,
     cell_form::general, 1, NC_("label", "FWHM"), "arcsec"},
    {"aperture", N_("aperture diameter"),
     N_("aperture diameter: cm, mm, m, in"),
     {{centimetres, millimetres, metres, inches}, false, rules::above_zero},
     "aperture_cm", csv_form::shortest, NC_("heading", "aperture"), "mm", 8,
     cell_form::general, 10, NC_("label", "aperture"), "mm"},
    {"focal-ratio", N_("focal ratio F/D"), N_("focal ratio F/D, or else"),
     {{}, false, rules::above_zero},
     "focal_ratio", csv_form::shortest, "F/D", "", 7, cell_form::general, 1,
     "F/D", ""},
    {"focal-length", N_("focal length"), N_("focal length: cm, mm, m"),
     {{centimetres, millimetres, metres}, false, rules::above_zero},
     "focal_length_cm", csv_form::shortest, NC_("heading", "focal"), "mm", 7,
     cell_form::general, 10, NC_("label", "focal length"), "mm"},
    {"pixel", N_("pixel size"),
     N_("pixel size: um (also \xc2\xb5m, \xce\xbcm)"),
     // The micro sign, and the Greek mu that normalisation makes of it.
     {{{"um", 1, 0}, {"\xc2\xb5m", 1, 0}, {"\xce\xbcm", 1, 0}}, false,
      rules::above_zero},
     "pixel_microns", csv_form::shortest, NC_("heading", "pixel"), "um", 7,
     cell_form::general, 1, NC_("label", "pixel"), "um"},
    {"exposure", N_("total exposure time"),
     N_("total exposure time: s, min, h, or else"),
     {{{"s", 1, 0}, {"min", 60, 0}, {"h", 36, 2}}, false, rules::above_zero},
     "exposure_s", csv_form::shortest, NC_("heading", "exposure"), "s", 9,
     cell_form::seconds, 1, NC_("label", "exposure"), "s"},
    {"reach", N_("limiting magnitude to reach"),
     N_("the limiting magnitude to reach: each row gives\n"
        "the exposure that reaches it"),
     {{}, false, rules::any_sign},
     "reach_magnitude", csv_form::shortest, NC_("heading", "reach"), "mag", 7,
     cell_form::general, 1, NC_("label", "reach"), "mag"},
    {"surface-snr", N_("SNR of a surface's pixel to reach"),
     N_("the SNR that one pixel of --surface's or\n"
        "--line-surface's is to reach: each row gives the\n"
        "exposure that reaches it"),
     {{}, false, rules::above_zero},
     "reach_surface_snr", csv_form::shortest, NC_("heading", "reach"),
     NC_("heading", "SNR"), 7, cell_form::general, 1,
     NC_("label", "surface SNR to reach"), ""},
    {"count", N_("number of sub-exposures"),
     N_("number of sub-exposures, whole numbers, or else"),
     {{}, true, rules::above_zero, 2147483647.0},
     "exposure_count", csv_form::whole, NC_("heading", "count"), "", 7, cell_form::whole,
     1, NC_("label", "sub-exposures"), ""},
    {"sub-exposure", N_("length of each sub-exposure"),
     N_("length of each sub-exposure: s, min, h; the\n"
        "count follows from it"),
     {{{"s", 1, 0}, {"min", 60, 0}, {"h", 36, 2}}, false, rules::above_zero},
     "sub_exposure_s", csv_form::shortest, NC_("heading", "sub-exp."), "s", 9,
     cell_form::seconds, 1, NC_("label", "sub-exposure"), "s"},
    {"read-noise", N_("read noise, electrons"),
     N_("read noise, electrons per exposure (15)"),
     {{}, false, rules::zero_or_more},
     "read_noise_e", csv_form::shortest, NC_("heading", "read"), "e-", 7,
     cell_form::general, 1, NC_("label", "read noise"), "e-", "15"},
    {"dark", N_("dark current, electrons per second per pixel"),
     N_("dark current, electrons per second per pixel\n(0.1)"),
     {{}, false, rules::zero_or_more},
     "dark_e_per_s", csv_form::shortest, NC_("heading", "dark"), "e-/s", 7,
     cell_form::general, 1, NC_("label", "dark"), "e-/s", "0.1"},
    {"sky", N_("sky brightness, magnitudes per square arcsecond"),
     N_("sky brightness, magnitudes per square arcsecond\n(about 19.2)"),
     {{}, false, rules::above_zero},
     "sky_mag_per_arcsec2", csv_form::shortest, NC_("heading", "sky"), "mag/as2", 8,
     cell_form::general, 1, NC_("label", "sky"), "mag/arcsec2", "19.2"},
    {"snr", N_("signal-to-noise ratio of a detection"),
     N_("signal-to-noise ratio of a detection (5)"),
     {{}, false, rules::above_zero},
     "snr", csv_form::shortest, NC_("heading", "SNR"), "", 7, cell_form::general, 1,
     NC_("label", "SNR"), "", "5"},
    {"zero-point", N_("zero point, electrons per second per cm2 of D2"),
     N_("zero point: electrons per second from a star\n"
        "of magnitude 0 per cm2 of D2 (318000)"),
     {{}, false, rules::above_zero},
     "zero_point_e_per_s_cm2", csv_form::shortest, NC_("heading", "zero-pt."), "e-/s", 9,
     cell_form::general, 1, NC_("label", "zero point"), "e-/s/cm2", "318000"},
    {"obstruction", N_("central obstruction over the aperture"),
     N_("central obstruction over the aperture, a\n"
        "ratio or %, below 1 (0)"),
     {{{"", 1, 0}, {"%", 1, -2}}, false, rules::zero_or_more, 1, true},
     "obstruction", csv_form::shortest, NC_("heading", "obstr."), "", 7,
     cell_form::general, 1, NC_("label", "obstruction"), ""},
    {"binning", N_("binning, pixels summed each way"),
     N_("K x K pixels summed after reading, 1 to 16 (1)"),
     {{}, true, rules::above_zero, 16},
     "binning", csv_form::whole, NC_("heading", "bin"), "", 7, cell_form::whole, 1,
     NC_("label", "binning"), ""},
    {"qe", N_("camera's quantum efficiency"),
     N_("the camera's quantum efficiency, a ratio or %"),
     {ratio_units, false, rules::above_zero, 1},
     "qe", csv_form::shortest, "QE", "", 7, cell_form::general, 1, "QE", ""},
    {"throughput", N_("optics' throughput"),
     N_("the share of light that the optics pass, a\n"
        "ratio or %"),
     {ratio_units, false, rules::above_zero, 1},
     "throughput", csv_form::shortest, NC_("heading", "optics"), "", 7,
     cell_form::general, 1, NC_("label", "throughput"), ""},
    {"wavelength", N_("band's or filter's wavelength"),
     N_("the filter's centre: nm, 300 to 1100 (V, 545)"),
     {{nanometres}, false, rules::above_zero, 1100, false, 300},
     "wavelength_nm", csv_form::shortest, NC_("heading", "lambda"), "nm", 7,
     cell_form::general, 1, NC_("label", "wavelength"), "nm"},
    {"bandwidth", N_("band's or filter's width"),
     N_("the filter's width: nm, up to 1000 (V, 88)"),
     {{nanometres}, false, rules::above_zero, 1000},
     "bandwidth_nm", csv_form::shortest, NC_("heading", "width"), "nm", 7,
     cell_form::general, 1, NC_("label", "bandwidth"), "nm"},
    {"transmission", N_("filter's transmission"),
     N_("the filter's peak transmission, a ratio or %"),
     {ratio_units, false, rules::above_zero, 1},
     "transmission", csv_form::shortest, NC_("heading", "transm."), "", 7,
     cell_form::general, 1, NC_("label", "transmission"), ""},
    {"full-well", N_("full well, electrons"),
     N_("a pixel's full well, electrons"),
     {{}, false, rules::above_zero},
     "full_well_e", csv_form::shortest, NC_("heading", "well"), "e-", 7,
     cell_form::general, 1, NC_("label", "full well"), "e-"},
    {"gain", N_("gain, electrons per ADU"), N_("the gain, electrons per ADU"),
     {{}, false, rules::above_zero},
     "gain_e_per_adu", csv_form::shortest, NC_("heading", "gain"), "e-/ADU", 7,
     cell_form::general, 1, NC_("label", "gain"), "e-/ADU"},
    {"offset", N_("offset, ADU"), N_("the offset (bias level), ADU (0)"),
     {{}, false, rules::zero_or_more},
     "offset_adu", csv_form::shortest, NC_("heading", "offset"), "ADU", 7,
     cell_form::general, 1, NC_("label", "offset"), "ADU"},
    {"bits", N_("ADC's bits"), N_("the ADC's bits, 8 to 32 (16)"),
     {{}, true, rules::above_zero, 32, false, 8},
     "adc_bits", csv_form::whole, NC_("heading", "bits"), "", 7,
     cell_form::whole, 1, NC_("label", "bits"), ""},
    {"noise-margin", N_("the read noise's share of a sub's noise"),
     N_("the rise in a sub's noise that the read noise\n"
        "may cause, %, for the sky-limited sub (5)"),
     {{{"%", 1, 0}}, false, rules::above_zero},
     "noise_margin_percent", csv_form::shortest, NC_("heading", "margin"), "%", 7,
     cell_form::general, 1, NC_("label", "noise margin"), "%"},
    {"star", N_("magnitude of a star whose SNR to show"),
     N_("a star's magnitude: each row gives its SNR"),
     {{}, false, rules::any_sign},
     "star_magnitude", csv_form::shortest, NC_("heading", "star"), "mag", 7,
     cell_form::general, 1, NC_("label", "star"), "mag"},
    {"surface", N_("surface brightness of a target"),
     N_("a nebula's or galaxy's surface brightness,\n"
        "mag/arcsec2: each row gives its SNR"),
     {{mag_per_arcsec2}, false, rules::any_sign},
     "surface_mag_per_arcsec2", csv_form::shortest, NC_("heading", "surface"),
     "mag/as2", 8, cell_form::general, 1, NC_("label", "surface"),
     "mag/arcsec2"},
    {"line-surface", N_("emission line's surface flux"),
     N_("an emission line's surface flux through the\n"
        "filter, erg/s/cm2/arcsec2 (1e-16): each row\n"
        "gives its SNR"),
     {{}, false, rules::above_zero},
     "line_surface_erg", csv_form::shortest, NC_("heading", "line"),
     "erg", 8, cell_form::general, 1, NC_("label", "line"),
     "erg/s/cm2/arcsec2"},
    {"latitude", N_("site's latitude"),
     N_("the site's latitude, degrees, north positive"),
     {degrees, false, rules::any_sign, 90, false, -90},
     "latitude_deg", csv_form::shortest, NC_("heading", "lat."), "deg", 7,
     cell_form::general, 1, NC_("label", "latitude"), "deg"},
    {"longitude", N_("site's longitude"),
     N_("the site's longitude, degrees, east positive"),
     {degrees, false, rules::any_sign, 180, false, -180},
     "longitude_deg", csv_form::shortest, NC_("heading", "long."), "deg", 7,
     cell_form::general, 1, NC_("label", "longitude"), "deg"},
    {"elevation", N_("site's elevation"),
     N_("the site's height above sea level: m, km (0)"),
     {{{"m", 1, 0}, {"km", 1, 3}}, false, rules::any_sign, 10000, false, -500},
     "elevation_m", csv_form::shortest, NC_("heading", "elev."), "m", 7,
     cell_form::general, 1, NC_("label", "elevation"), "m"},
    {"extinction", N_("extinction, magnitudes per airmass"),
     N_("the extinction, magnitudes per airmass (0.2)"),
     {{}, false, rules::zero_or_more, 5},
     "extinction_mag_per_airmass", csv_form::shortest,
     NC_("heading", "extinct."), "mag/X", 8, cell_form::general, 1,
     NC_("label", "extinction"), N_("mag/airmass")},
    {"altitude", N_("target's altitude"),
     N_("the target's altitude, degrees, -90 to 90"),
     {degrees, false, rules::any_sign, 90, false, -90},
     "target_altitude_deg", csv_form::shortest, NC_("heading", "altitude"),
     "deg", 8, cell_form::fixed_2, 1, NC_("label", "altitude"), "deg"},
    {"airmass", N_("target's airmass"),
     N_("the target's airmass, 1 (the zenith) to 37.9 (the\nhorizon)"),
     // Its bound, the horizon's, is check_sky's, with a message of it.
     {{}, false, rules::above_zero, HUGE_VAL, false, 1},
     "airmass", csv_form::shortest, NC_("heading", "airmass"), "", 7,
     cell_form::fixed_3, 1, NC_("label", "airmass"), ""},
    {"moon-phase", N_("Moon's illuminated fraction"),
     N_("the Moon's illuminated fraction, a ratio or %"),
     {ratio_units, false, rules::zero_or_more, 1},
     "moon_illumination", csv_form::shortest, NC_("heading", "Moon"),
     NC_("heading", "lit"), 7, cell_form::fixed_2, 1,
     NC_("label", "Moon illuminated"), ""},
    {"moon-angle", N_("Moon's phase angle"),
     N_("the Moon's phase angle, degrees: 0 full, 180 new"),
     {degrees, false, rules::zero_or_more, 180},
     "moon_angle_deg", csv_form::shortest, NC_("heading", "Moon ph."),
     "deg", 8, cell_form::fixed_2, 1, NC_("label", "Moon phase angle"),
     "deg"},
    {"moon-separation", N_("Moon's angle from the target"),
     N_("the Moon's angle from the target, degrees, 0\n"
        "to 180"),
     {degrees, false, rules::zero_or_more, 180},
     "moon_separation_deg", csv_form::shortest, NC_("heading", "Moon sep."),
     "deg", 9, cell_form::fixed_2, 1, NC_("label", "Moon separation"), "deg"},
    {"moon-altitude", N_("Moon's altitude"),
     N_("the Moon's altitude, degrees, -90 to 90"),
     {degrees, false, rules::any_sign, 90, false, -90},
     "moon_altitude_deg", csv_form::shortest, NC_("heading", "Moon alt."),
     "deg", 9, cell_form::fixed_2, 1, NC_("label", "Moon altitude"), "deg"},
    {"ra", N_("target's right ascension"),
     N_("the target's right ascension (J2000): h, or\n"
        "HH:MM:SS, or 5h35m17s"),
     {{{"h", 1, 0}}, false, rules::zero_or_more, 24, true},
     "ra_hours", csv_form::shortest, "RA", "h", 8, cell_form::general, 1,
     "RA", "h"},
    {"dec", N_("target's declination"),
     N_("the target's declination (J2000): degrees, or\n"
        "DD:MM:SS, or -5d23m28s"),
     {degrees, false, rules::any_sign, 90, false, -90},
     "dec_deg", csv_form::shortest, NC_("heading", "Dec"), "deg", 8,
     cell_form::general, 1, NC_("label", "Dec"), "deg"},
    {"at", N_("instant of the plan"),
     N_("instants, ISO 8601, UTC unless an offset is\n"
        "given: 2027-03-14T21:30, 2027-03-14T22:30+01:00"),
     {{}, false, rules::any_sign},
     "time_utc", csv_form::time, NC_("heading", "time"), "UTC", 16,
     cell_form::time, 1, NC_("label", "time"), "UTC"},
    {"time-zone", N_("site's time zone"),
     N_("the sites' time zone, from the system's tzdata\n"
        "(Europe/Paris): the night's date is its civil\n"
        "date, --at without an offset its civil time, and\n"
        "the table's time is its own, with its offset"),
     {{}, false, rules::any_sign},
     "time_zone", csv_form::name, NC_("heading", "zone"), "", 7,
     cell_form::name, 1, NC_("label", "time zone"), ""},
    {"qe-r", N_("red pixels' quantum efficiency"),
     N_("a colour camera's red pixels' peak quantum\n"
        "efficiency, a ratio or % (0.7)"),
     {ratio_units, false, rules::above_zero, 1},
     "qe_r", csv_form::shortest, "QE R", "", 7, cell_form::general, 1,
     "QE R", ""},
    {"qe-g", N_("green pixels' quantum efficiency"),
     N_("a colour camera's green pixels' peak quantum\n"
        "efficiency, a ratio or % (0.8)"),
     {ratio_units, false, rules::above_zero, 1},
     "qe_g", csv_form::shortest, "QE G", "", 7, cell_form::general, 1,
     "QE G", ""},
    {"qe-b", N_("blue pixels' quantum efficiency"),
     N_("a colour camera's blue pixels' peak quantum\n"
        "efficiency, a ratio or % (0.7)"),
     {ratio_units, false, rules::above_zero, 1},
     "qe_b", csv_form::shortest, "QE B", "", 7, cell_form::general, 1,
     "QE B", ""},
    {"sky-b", N_("sky brightness in B, magnitudes per square arcsecond"),
     N_("the sky in B, mag/arcsec2 (the V sky's + 0.8)"),
     {{}, false, rules::above_zero},
     "sky_b_mag_per_arcsec2", csv_form::shortest, NC_("heading", "sky B"),
     "mag/as2", 8, cell_form::general, 1, NC_("label", "sky B"),
     "mag/arcsec2"},
    {"sky-r", N_("sky brightness in R, magnitudes per square arcsecond"),
     N_("the sky in R, mag/arcsec2 (the V sky's - 0.9)"),
     {{}, false, rules::above_zero},
     "sky_r_mag_per_arcsec2", csv_form::shortest, NC_("heading", "sky R"),
     "mag/as2", 8, cell_form::general, 1, NC_("label", "sky R"),
     "mag/arcsec2"},
    {"sky-i", N_("sky brightness in I, magnitudes per square arcsecond"),
     N_("the sky in I, mag/arcsec2 (the V sky's - 1.9)"),
     {{}, false, rules::above_zero},
     "sky_i_mag_per_arcsec2", csv_form::shortest, NC_("heading", "sky I"),
     "mag/as2", 8, cell_form::general, 1, NC_("label", "sky I"),
     "mag/arcsec2"},
    {"line", N_("emission line's wavelength"),
     N_("an emission line's wavelength, nm, and its\n"
        "surface flux, erg/s/cm2/arcsec2 (656.3:2e-16):\n"
        "each row gives its SNR; a list, or given again,\n"
        "a row for each line"),
     {{nanometres}, false, rules::above_zero},
     "line_nm", csv_form::shortest, NC_("heading", "line"), "nm", 7,
     cell_form::general, 1, NC_("label", "line"), "nm"},
    {"channels", N_("colour camera's channel"),
     N_("a colour camera's rows, in the order given: R,\n"
        "G, B, all (its cell summed); all four unless\n"
        "given"),
     {{}, false, rules::any_sign},
     "channel", csv_form::name, NC_("heading", "chan."), "", 7,
     cell_form::name, 1, NC_("label", "channel"), ""},
    {"scope", N_("telescope"),
     N_("telescopes by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "scope", csv_form::name, NC_("heading", "scope"), "", 7, cell_form::name, 1,
     NC_("label", "scope"), ""},
    {"camera", N_("camera"), N_("cameras by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "camera", csv_form::name, NC_("heading", "camera"), "", 7, cell_form::name, 1,
     NC_("label", "camera"), ""},
    {"site", N_("site"), N_("sites by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "site", csv_form::name, NC_("heading", "site"), "", 7, cell_form::name, 1,
     NC_("label", "site"), ""},
    {"filter", N_("filter"), N_("filters by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "filter", csv_form::name, NC_("heading", "filter"), "", 7,
     cell_form::name, 1, NC_("label", "filter"), ""},
    {"rig", N_("rig"),
     N_("rigs by name, from the instruments file: each\n"
        "a scope, a camera and a filter that go together"),
     {{}, false, rules::any_sign},
     "rig", csv_form::name, NC_("heading", "rig"), "", 7, cell_form::name, 1,
     NC_("label", "rig"), ""},
    {"target", N_("target"),
     N_("targets by name, from the instruments file"),
     {{}, false, rules::any_sign},
     "target", csv_form::name, NC_("heading", "target"), "", 7,
     cell_form::name, 1, NC_("label", "target"), ""},
    {"setting", N_("camera's setting"),
     N_("the cameras' gain settings (100, HCG), each\n"
        "camera's [camera.NAME.setting.KEY] values"),
     {{}, false, rules::any_sign},
     "setting", csv_form::name, NC_("heading", "setting"), "", 7,
     cell_form::name, 1, NC_("label", "setting"), ""},
    // The results.
    {nullptr, N_("pixel scale"), nullptr, {{}, false, rules::any_sign},
     "pixel_arcsec", csv_form::maglim, NC_("heading", "scale"), "arcsec", 7,
     cell_form::fixed_3, 1, NC_("label", "pixel scale"), "arcsec"},
    {nullptr, N_("FWHM in pixels"), nullptr, {{}, false, rules::any_sign},
     "fwhm_pixels", csv_form::shortest, NC_("heading", "FWHM"), NC_("heading", "pixels"), 7,
     cell_form::fixed_2, 1, NC_("label", "FWHM"), NC_("label", "pixels")},
    {nullptr, N_("limiting magnitude"), nullptr,
     {{}, false, rules::any_sign},
     "limiting_magnitude", csv_form::maglim, NC_("heading", "limiting"), "mag", 9,
     cell_form::fixed_2, 1, NC_("label", "limiting magnitude"), ""},
    {nullptr, N_("sky-limited sub-exposure"), nullptr,
     {{}, false, rules::any_sign},
     "sky_limited_sub_s", csv_form::shortest, NC_("heading", "sky-lim."), "s", 9,
     cell_form::seconds, 1, NC_("label", "sky-limited sub-exposure"), "s"},
    {nullptr, N_("box"), nullptr, {{}, false, rules::any_sign},
     "box_pixels", csv_form::whole, NC_("heading", "box"), NC_("heading", "pixels"), 7,
     cell_form::whole, 1, NC_("label", "box"), NC_("label", "pixels")},
    {nullptr, N_("star's box"), nullptr, {{}, false, rules::any_sign},
     "star_box_pixels", csv_form::whole, NC_("heading", "star"), NC_("heading", "box"), 7,
     cell_form::whole, 1, NC_("label", "star box"), NC_("label", "pixels")},
    {nullptr, N_("star's SNR"), nullptr, {{}, false, rules::any_sign},
     "star_snr", csv_form::shortest, NC_("heading", "star"), NC_("heading", "SNR"), 8,
     cell_form::general, 1, NC_("label", "star SNR"), ""},
    {nullptr, N_("surface's SNR per pixel"), nullptr,
     {{}, false, rules::any_sign},
     "surface_snr", csv_form::shortest, NC_("heading", "SNR"),
     NC_("heading", "pixel"), 7, cell_form::general, 1,
     NC_("label", "surface SNR per pixel"), ""},
    {nullptr, N_("surface's SNR per square arcsecond"), nullptr,
     {{}, false, rules::any_sign},
     "surface_snr_arcsec2", csv_form::shortest, NC_("heading", "SNR"),
     "arcsec2", 8, cell_form::general, 1,
     NC_("label", "surface SNR per arcsec2"), ""},
    {nullptr, N_("line's SNR per pixel"), nullptr,
     {{}, false, rules::any_sign},
     "line_snr", csv_form::shortest, NC_("heading", "line SNR"),
     NC_("heading", "pixel"), 8, cell_form::general, 1,
     NC_("label", "line SNR per pixel"), ""},
    {nullptr, N_("line's SNR per square arcsecond"), nullptr,
     {{}, false, rules::any_sign},
     "line_snr_arcsec2", csv_form::shortest, NC_("heading", "line SNR"),
     "arcsec2", 8, cell_form::general, 1,
     NC_("label", "line SNR per arcsec2"), ""},
    {nullptr, N_("sky electrons of a pixel in one sub"), nullptr,
     {{}, false, rules::any_sign},
     "sky_e", csv_form::shortest, NC_("heading", "sky/sub"), "e-", 8,
     cell_form::general, 1, NC_("label", "sky per sub"), "e-"},
    {nullptr, N_("sky level of a pixel in one sub"), nullptr,
     {{}, false, rules::any_sign},
     "sky_adu", csv_form::shortest, NC_("heading", "sky/sub"), "ADU", 8,
     cell_form::general, 1, NC_("label", "sky per sub"), "ADU"},
    {nullptr, N_("saturation magnitude"), nullptr,
     {{}, false, rules::any_sign},
     "saturation_magnitude", csv_form::shortest, NC_("heading", "clips"),
     "mag", 7, cell_form::fixed_2, 1,
     NC_("label", "saturation magnitude"), "mag"},
    {nullptr, N_("Sun's altitude"), nullptr, {{}, false, rules::any_sign},
     "sun_altitude_deg", csv_form::shortest, NC_("heading", "Sun alt."),
     "deg", 8, cell_form::fixed_2, 1, NC_("label", "Sun altitude"), "deg"},
    {nullptr, N_("sky at the target"), nullptr, {{}, false, rules::any_sign},
     "sky_at_target_mag_per_arcsec2", csv_form::shortest,
     NC_("heading", "sky there"), "mag/as2", 9, cell_form::fixed_2, 1,
     NC_("label", "sky at the target"), "mag/arcsec2"},
    {nullptr, N_("whether the target is high enough"), nullptr,
     {{}, false, rules::any_sign},
     "usable", csv_form::whole, NC_("heading", "usable"), "", 7,
     cell_form::yes_no, 1, NC_("label", "usable"), ""},
    {nullptr, N_("night"), nullptr, {{}, false, rules::any_sign},
     "night", csv_form::date, NC_("heading", "night"), "", 10,
     cell_form::date, 1, NC_("label", "night"), ""},
    {nullptr, N_("target's azimuth"), nullptr, {{}, false, rules::any_sign},
     "target_azimuth_deg", csv_form::shortest, NC_("heading", "azimuth"),
     "deg", 8, cell_form::fixed_2, 1, NC_("label", "azimuth"), "deg"},
    {nullptr, N_("field's width"), nullptr, {{}, false, rules::any_sign},
     "fov_width_arcmin", csv_form::shortest, NC_("heading", "field w."),
     "arcmin", 8, cell_form::fixed_2, 1, NC_("label", "field width"),
     "arcmin"},
    {nullptr, N_("field's height"), nullptr, {{}, false, rules::any_sign},
     "fov_height_arcmin", csv_form::shortest, NC_("heading", "field h."),
     "arcmin", 8, cell_form::fixed_2, 1, NC_("label", "field height"),
     "arcmin"},
    {nullptr, N_("whether the target fits in the field"), nullptr,
     {{}, false, rules::any_sign},
     "target_in_field", csv_form::whole, NC_("heading", "fits"), "", 7,
     cell_form::yes_no, 1, NC_("label", "target in the field"), ""},
    {nullptr, N_("local time of the plan"), nullptr,
     {{}, false, rules::any_sign},
     "time_local", csv_form::local_time, NC_("heading", "time"),
     NC_("heading", "local"), 22, cell_form::local_time, 1,
     NC_("label", "local time"), ""},
    {nullptr, N_("sky brightness in the plan's band"), nullptr,
     {{}, false, rules::any_sign},
     "band_sky_mag_per_arcsec2", csv_form::shortest,
     NC_("heading", "band sky"), "mag/as2", 8, cell_form::fixed_2, 1,
     NC_("label", "band sky"), "mag/arcsec2"},
};

// A row for each quantity.
static_assert(sizeof quantities / sizeof quantities[0] == quantity_count);

}  // namespace

// The option as it is typed, for messages. Only for a quantity that has one: the rows under "The
// results" have a null option, which must not reach the string's +.
std::string dashed(quantity q)
{
    // The text comes from the table, not from the enumerator's name, and the two can differ:
    // quantity::time gives "--at".
    return std::string("--") + info_of(q).option;
}

// The row of q, through which the other functions here get their names, rules and scales. The
// reference is to a static table, so it may be kept for the whole run. The rows hold vectors and
// are filled at start-up, so a static initialiser in another source file must not call this, as
// the table may not be filled yet.
const quantity_info &info_of(quantity q)
{
    // The enumerator is the index, with no check of its range, so q must be below quantity_count.
    // The static_assert above compares only the number of rows: two rows that change places still
    // compile, and each quantity then gets the other's name, units and bounds. Add or move a row
    // together with its enumerator.
    return quantities[static_cast<int>(q)];
}

// From the own unit to the one that people read, which goes with the row's heading and plot unit.
// The scale and those units must change together: an aperture of 20.32 cm times 10 is 203.2,
// labelled mm.
double shown_value(quantity q, double own_value)
{
    const double scale = info_of(q).shown_scale;
    // The scale is 10 for the aperture and the focal length (cm to mm) and 1 for the other rows,
    // whose values pass through as they are. CSV names such as aperture_cm name the own unit, so a
    // value scaled here does not belong under them.
    return scale == 1 ? own_value : own_value * scale;
}

// A value with its label and unit, such as "aperture 203 mm". The argument is in the own unit;
// scaling it first would apply the scale twice. The text is for reading and cannot be turned back
// into the value, since numbers are rounded to six digits.
std::string value_text(quantity q, double own_value)
{
    const quantity_info &info = info_of(q);
    // Ample for the widest number that "%.6g" writes, such as -1.23457e+308 with its 13 characters
    // and the closing null. A new branch that writes a longer text needs its own room.
    char number[32];
    // The value is the id that parse_quantity stored, not a measure, so it is turned back into the
    // zone's name. Returning here keeps the name out of the fixed buffer, and its length is
    // therefore not limited by it.
    if (q == quantity::time_zone)
        return std::string(translated(info.plot_name)) + " " +
               zone_name(zone_of_id(own_value));
    // Instants and nights are numbers too, but six significant digits would merge moments far
    // apart, so each has its own text. Everything else is scaled and rounded: 20.32 cm gives
    // "203.2", and 1234567 gives "1.23457e+06".
    if (q == quantity::time)
        instant_text(own_value, true, number);
    else if (q == quantity::night)
        std::snprintf(number, sizeof number, "%s", date_text(own_value).c_str());
    else
        std::snprintf(number, sizeof number, "%.6g", shown_value(q, own_value));
    // The unit is tested for being empty, so that "focal ratio" or "SNR" ends with its number and
    // not with a space. The test reads the first character, hence a row without a unit must hold
    // "" and not nullptr. Units pass through translated() because some, such as "pixels", are
    // words.
    return std::string(translated(info.plot_name)) + " " + number +
           (*info.plot_unit ? std::string(" ") + translated(info.plot_unit)
                            : "");
}

namespace {

// "13:29:52.7" or "-05:23:28" as a number of its first unit, or false.
bool sexagesimal(std::string_view text, double &value)
{
    // The sign is noted apart from the digits because it belongs to the whole angle, and a first
    // part of zero could not carry it: "-0:30" must give -0.5, while -0 plus 30/60 would give
    // +0.5.
    const bool negative = !text.empty() && text[0] == '-';
    // Both signs are taken off here, since std::from_chars does not accept a plus. Only one is
    // removed; a second is refused below, as it is not among the digits allowed. The view is this
    // function's own copy, so the caller's text keeps its sign.
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    // Zeros, so that seconds left out count as none: "5:30" is 5 + 30/60 + 0/3600 = 5.5.
    double parts[3] = {};
    int count = 0;
    while (count < 3) {
        // Without a further colon this is npos, and substr(0, npos) then takes all that is left,
        // which makes this part the last.
        const std::size_t colon = text.find(':');
        const std::string_view part = text.substr(0, colon);
        // Whole degrees or hours and minutes; the last part may have
        // decimals.
        const bool last = colon == std::string_view::npos;
        // The digits are checked before from_chars because that would also take "1e3", "inf" or a
        // minus sign inside the angle. An empty part is refused as well, which covers an empty
        // text, ":30", "5::10" and "5:". A decimal point is allowed only in the last part:
        // "5:30.5" is read, "5.5:30" is not.
        if (part.empty() || part.find_first_not_of(last ? "0123456789." : "0123456789") !=
                                std::string_view::npos)
            return false;
        // Reads with a point as the decimal sign whatever the locale, unlike strtod, so a
        // translated run takes the same angles.
        const auto read = std::from_chars(part.data(), part.data() + part.size(),
                                          parts[count]);
        // Reading must use up the whole part. In "52.7.1" both points pass the check of
        // characters, but from_chars stops at the second, and the end pointer shows it. A number
        // too large for a double comes back with an error code and is refused too.
        if (read.ec != std::errc() || read.ptr != part.data() + part.size())
            return false;
        // Minutes and seconds must be below 60, so "5:60" is refused and not carried over into 6.
        // The first part is free here: its limits, of hours or of degrees, are in the quantity's
        // rules, which parse_quantity applies to the decimal.
        if (count > 0 && !(parts[count] < 60))
            return false;
        ++count;
        if (last)
            break;
        // Safe from npos, as the last part has left the loop by now; npos + 1 would be 0 and the
        // same part would be read again.
        text.remove_prefix(colon + 1);
        // Getting here with three parts means that a colon followed the third. Without this test
        // the loop would end by its own condition, and "1:2:3:4" would pass as 1:2:3 with the rest
        // unread.
        if (count == 3)
            return false;
    }
    // A number without a colon is not in this form. Alone, such a number does not come here, since
    // parse_quantity calls this only when the option's text has a colon somewhere; within a list
    // it can.
    if (count < 2)
        return false;
    // "13:29:52.7" is 13 + 29/60 + 52.7/3600 = 13.49797 hours. The result is set only on success;
    // on each refusal above, the caller's value is left as it was.
    value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    // Negates the sum and not just the first part: "-05:23:28" is -(5 + 0.38333 + 0.00778) =
    // -5.39111, where -5 + 0.39111 would lie on the wrong side of -5.
    if (negative)
        value = -value;
    return true;
}

}  // namespace

// Reads an option's text into values in the quantity's own unit. The order of the branches
// matters: zones and instants have colons and commas of their own meaning and return before the
// angle steps, and letters are resolved before colons are looked for. On false, reason says why
// and values must not be used, as it may hold the entries read before the bad one.
bool parse_quantity(quantity q, std::string_view text, value_list &values,
                    std::string &reason)
{
    // One zone: its place in the tzdata's list.
    if (q == quantity::time_zone) {
        // The whole text is one name: no comma is looked for, so the option gives a single zone.
        // The bounds and units in the zone's row are not consulted on this path.
        zone_ref zone;
        if (!find_zone(text, zone, reason))
            return false;
        // The zone is kept as a number so that it fits the same list of runs as the other
        // quantities; value_text turns it back through zone_of_id. The assignment replaces
        // whatever values held before.
        values.runs = {single_value_run(zone.id)};
        return true;
    }
    // Instants are split at commas here and given to parse_instant one by one. They return without
    // parse_values, so a bound put in the row for --at would have no effect.
    if (q == quantity::time) {
        // Emptied first because the runs are appended below; otherwise instants from an earlier
        // call would stay in front of the new ones.
        values.runs.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = text.find(',', start);
            // For the last entry comma is npos, and npos - start is a huge count that substr cuts
            // to the end of the text. After a trailing comma start equals the text's size, which
            // substr allows: the entry is then empty and goes to parse_instant like the others.
            const std::string_view entry = text.substr(start, comma - start);
            double instant_s;
            // An entry is a piece of text, so equal sizes mean that it is all of it. Only an entry
            // of a longer list is named in the reason, to show which one was refused; otherwise
            // the user would read the same instant twice.
            if (!parse_instant(entry, instant_s, reason)) {
                // The option's message quotes a lone instant already.
                if (entry.size() != text.size())
                    reason = quoted(entry) + colon() + reason;
                return false;
            }
            // One run for each instant, in the order typed: they are neither sorted nor freed of
            // repeats.
            values.runs.push_back(single_value_run(instant_s));
            if (comma == std::string_view::npos)
                return true;
            start = comma + 1;
        }
    }
    if (q == quantity::ra || q == quantity::dec) {
        // "5h35m17s", "-5d23m28s": read as their decimals.
        std::string decimal;
        // The flag tells hours (a right ascension) from degrees (a declination), as the two use
        // different letters. A text that it refuses ends here, with the reason it gave.
        if (!lettered_as_decimal(text, q == quantity::ra, decimal, reason))
            return false;
        // A changed text starts again from the top, so that what came out is treated as if it had
        // been typed. This ends because the second pass finds no letters to change;
        // lettered_as_decimal must therefore return its own output as it is, or the calls would
        // not stop. The string lives until the inner call returns, so the view of it stays valid.
        if (decimal != text)
            return parse_quantity(q, decimal, values, reason);
    }
    // Only a text with a colon is rewritten; "5.5" goes straight to parse_values at the end. One
    // with ".." does too, as this branch splits at commas alone and would take both ends of a
    // range for one angle.
    if ((q == quantity::ra || q == quantity::dec) &&
        text.find(':') != std::string_view::npos &&
        text.find("..") == std::string_view::npos) {
        // Each entry of a list, as the decimal of its number.
        std::string decimal;
        // Builds a second list in decimals: "5:30,6:15" becomes "5.5,6.25". Going through text
        // lets the row's rules check these values in the same way as typed decimals.
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = text.find(',', start);
            const std::string_view entry = text.substr(start, comma - start);
            double value;
            // Each entry has to be in the form with colons once the list is in this branch, and an
            // empty one, as after a trailing comma, is refused too. The first bad entry ends the
            // reading; values has not been touched by then.
            if (!sexagesimal(entry, value)) {
                // As for instants: a lone value is quoted by the option.
                reason = (entry.size() != text.size()
                              ? quoted(entry) + colon()
                              : std::string()) +
                         (q == quantity::ra
                              ? _("give hours, or HH:MM[:SS.S] with minutes "
                                  "and seconds below 60")
                              : _("give degrees, or DD:MM[:SS.S] with "
                                  "minutes and seconds below 60"));
                return false;
            }
            // to_chars writes the shortest text that reads back as the same double, so nothing is
            // lost on the way through text. That takes at most 24 characters, and 32 leave room.
            // It adds no closing null, hence the append up to the pointer it returns. A tiny angle
            // can come out with an exponent: "0:00:00.1" is about 2.8e-05.
            char digits[32];
            decimal.append(digits,
                           std::to_chars(digits, digits + sizeof digits, value)
                               .ptr);
            if (comma == std::string_view::npos)
                break;
            // Added only when another entry follows, so the new list has as many entries as the
            // typed one and no empty one at its end.
            decimal += ',';
            start = comma + 1;
        }
        // The limits of the angle apply here, to the decimals: "24:00" becomes "24" and meets the
        // bound of 24 in the right ascension's row, "-90:00" becomes "-90" and meets that of the
        // declination.
        return parse_values(decimal, info_of(q).rules, values, reason);
    }
    // The way of all other quantities, and of angles typed as decimals. Units, sign, whole numbers
    // and bounds come from the table, so a new quantity of plain numbers needs a row and its
    // enumerator but no code here.
    return parse_values(text, info_of(q).rules, values, reason);
}
