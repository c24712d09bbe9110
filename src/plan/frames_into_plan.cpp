// The frames' medians put into a plan in place of the options' values.
#include "frames_into_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "calendar.h"
#include "ephemeris.h"
#include "exposure_model.h"
#include "measure_rows.h"
#include "sky_model.h"
#include "values.h"
#include "translation.h"

namespace {

// Where and when a frame was taken, as its sky model needs them.
struct frame_place {
    site_place site{};
    double instant_s = NAN, ra_hours = NAN, dec_deg = NAN;
};

// The frame's instant: DATE-AVG, else the middle of its exposure from
// DATE-OBS. "" when it has one, else what it lacks.
std::string instant_of(const frame_measure &row, double &instant_s)
{
    if (!row.date_avg.empty())
        return read_header_instant(row.date_avg, instant_s)
                   ? ""
                   : formatted(_("DATE-AVG %s is not an instant"),
                               quoted(row.date_avg).c_str());
    if (row.date_obs.empty())
        return _("no DATE-AVG or DATE-OBS");
    if (!read_header_instant(row.date_obs, instant_s))
        return formatted(_("DATE-OBS %s is not an instant"),
                         quoted(row.date_obs).c_str());
    instant_s += row.exposure_s / 2;
    return "";
}

// The frame's target: its header's (OBJCTRA/OBJCTDEC in hours and
// degrees, or RA/DEC in degrees), else the plan's one --ra and --dec.
std::string target_of(const frame_measure &row, const plan_request &request,
                      double &ra_hours, double &dec_deg)
{
    bool ra_sexagesimal = false, dec_sexagesimal = false;
    if (!row.target_ra.empty() || !row.target_dec.empty()) {
        double ra = NAN;
        if (read_header_angle(row.target_ra, ra_sexagesimal, ra) &&
            read_header_angle(row.target_dec, dec_sexagesimal, dec_deg)) {
            ra_hours = ra_sexagesimal ? ra : ra / 15;
            if (ra_hours >= 0 && ra_hours < 24 && std::fabs(dec_deg) <= 90)
                return "";
        }
        return formatted(_("its target %s %s is not a right ascension and a "
                           "declination"),
                         quoted(row.target_ra).c_str(),
                         quoted(row.target_dec).c_str());
    }
    ra_hours = single_value(request, quantity::ra);
    dec_deg = single_value(request, quantity::dec);
    if (std::isfinite(ra_hours) && std::isfinite(dec_deg))
        return "";
    return _("no target (OBJCTRA and OBJCTDEC, RA and DEC, or --ra and "
             "--dec)");
}

// The plan's one site, else the frame's SITELAT and SITELONG (east
// positive).
std::string site_of(const frame_measure &row, const plan_request &request,
                    site_place &site)
{
    const double elevation_m = single_value(request, quantity::elevation);
    site.elevation_m = std::isfinite(elevation_m) ? elevation_m : 0;
    site.latitude_deg = single_value(request, quantity::latitude);
    site.longitude_deg = single_value(request, quantity::longitude);
    if (std::isfinite(site.latitude_deg) && std::isfinite(site.longitude_deg))
        return "";
    if (row.site_latitude.empty() || row.site_longitude.empty())
        return _("no site (--site, --latitude and --longitude, or SITELAT "
                 "and SITELONG)");
    bool sexagesimal = false;
    if (read_header_angle(row.site_latitude, sexagesimal, site.latitude_deg) &&
        read_header_angle(row.site_longitude, sexagesimal,
                          site.longitude_deg) &&
        std::fabs(site.latitude_deg) <= 90 &&
        std::fabs(site.longitude_deg) <= 180)
        return "";
    return formatted(_("its site %s %s is not a latitude and a longitude"),
                     quoted(row.site_latitude).c_str(),
                     quoted(row.site_longitude).c_str());
}

// The frame's sky seen from the moonless zenith, by the plan's model: the
// Moon's light taken off (moon_share of the frame's), and the target's
// air. False with message where the target is down or the Moon alone
// outshines the frame.
bool zenith_sky(const frame_measure &row, const frame_place &place,
                double extinction_mag, double &zenith_mag, double &moon_share,
                std::string &message)
{
    sky_at_instant bodies{};
    bodies_at(place.site, place.instant_s, bodies);
    double altitude_deg = 0, separation_deg = 0;
    target_at(bodies, place.ra_hours, place.dec_deg, altitude_deg,
              separation_deg);
    if (!(altitude_deg > 0)) {
        message = formatted(
            _("--sky-from: %s: its target is below the horizon at its "
              "instant (%.1f degrees) from latitude %g, longitude %g (east "
              "positive)"),
            printable(row.file).c_str(), altitude_deg,
            place.site.latitude_deg, place.site.longitude_deg);
        return false;
    }
    const double airmass = airmass_of_altitude(altitude_deg);
    const double moon_nl =
        bodies.moon_altitude_deg > 0
            ? moon_sky_nl(bodies.moon_phase_angle_deg, separation_deg,
                          airmass_of_altitude(bodies.moon_altitude_deg),
                          airmass, extinction_mag)
            : 0;
    const double sky_nl = nanolamberts_of_magnitude(row.sky_mag_per_arcsec2);
    const double dark_nl =
        dark_zenith_nl(sky_nl, moon_nl, extinction_mag, airmass);
    if (!(dark_nl > 0)) {
        message = formatted(
            _("--sky-from: %s: the model's Moon alone, %.2f mag/arcsec2, is "
              "brighter than the frame's sky, %.2f: no moonless sky is left "
              "to take from it"),
            printable(row.file).c_str(), magnitude_of_nanolamberts(moon_nl),
            row.sky_mag_per_arcsec2);
        return false;
    }
    zenith_mag = magnitude_of_nanolamberts(dark_nl);
    moon_share = moon_nl / sky_nl;
    return true;
}

// The sky rows' values for the plan: each taken to the moonless zenith
// where every row has its place, else as measured with a note on the
// plan's first line. False with message as zenith_sky.
bool sky_values(const std::vector<frame_measure> &rows, plan_request &request,
                std::vector<double> &values, std::string &message)
{
    std::vector<frame_place> places(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        frame_place &place = places[r];
        std::string missing = instant_of(rows[r], place.instant_s);
        if (missing.empty())
            missing = target_of(rows[r], request, place.ra_hours, place.dec_deg);
        if (missing.empty())
            missing = site_of(rows[r], request, place.site);
        if (!missing.empty()) {
            // TRANSLATORS: a frame, and what it lacks.
            request.notes.push_back(formatted(
                _("the frames' sky as measured, not taken to the moonless "
                  "zenith (%s: %s)"),
                printable(rows[r].file).c_str(), missing.c_str()));
            for (const frame_measure &row : rows)
                values.push_back(row.sky_mag_per_arcsec2);
            return true;
        }
    }
    const double extinction = single_value(request, quantity::extinction);
    const double extinction_mag =
        std::isfinite(extinction) ? extinction : default_extinction_mag;
    std::vector<double> moon_shares;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double zenith_mag = NAN, moon_share = NAN;
        if (std::isfinite(rows[r].sky_mag_per_arcsec2) &&
            !zenith_sky(rows[r], places[r], extinction_mag, zenith_mag,
                        moon_share, message))
            return false;
        values.push_back(zenith_mag);
        moon_shares.push_back(moon_share);
    }
    // The share by which the model's error on the Moon grows on the sky.
    const double moon_share = median_of(moon_shares);
    if (std::isfinite(moon_share))
        request.notes.push_back(formatted(
            _("the frames' sky taken to the moonless zenith, the model's "
              "Moon %.0f%% of it"),
            100 * moon_share));
    return true;
}

// The rows of the frames named, in their order.
std::vector<frame_measure>
rows_of(const std::vector<std::string> &frames,
        const std::vector<std::string> &paths,
        const std::vector<measured_frame> &measured)
{
    std::vector<frame_measure> rows;
    for (const std::string &path : frames) {
        const auto place = std::find(paths.begin(), paths.end(), path);
        const auto &found =
            measured[static_cast<std::size_t>(place - paths.begin())].rows;
        rows.insert(rows.end(), found.begin(), found.end());
    }
    return rows;
}


// The channel (0 R, 1 G, 2 B) of colour frames that a mono plan takes:
// the one whose pass band holds the plan's wavelength (545 nm unless one
// is given), the nearest centre's where two do. -1 with message when none.
int channel_of_plan(const plan_request &request, std::string &message)
{
    const double given_nm = single_value(request, quantity::wavelength);
    const double wavelength_nm = std::isfinite(given_nm) ? given_nm : 545;
    const std::array<pass_band, 3> bands = channel_bands_nm(request);
    int chosen = -1;
    double nearest_nm = INFINITY;
    for (int c = 0; c < colour_channel_count; ++c) {
        const pass_band band = bands[static_cast<std::size_t>(c)];
        const double off_nm =
            std::fabs(wavelength_nm - (band.low_nm + band.high_nm) / 2);
        if (wavelength_nm >= band.low_nm && wavelength_nm <= band.high_nm &&
            off_nm < nearest_nm) {
            chosen = c;
            nearest_nm = off_nm;
        }
    }
    if (chosen < 0)
        message = formatted(_("--sky-from: no channel of the colour frames "
                              "holds the plan's wavelength, %g nm: give a "
                              "mono frame's sky, or a colour camera"),
                            wavelength_nm);
    return chosen;
}

// The sky values of colour frames' rows (values in rows' order) into the
// plan: each channel's median into channel_sky_mag for a colour camera,
// and the V sky that the nearest channel to V gives under the dark sky's
// colours into v_sky_mag (NaN without); for a mono plan, the channel that
// holds its wavelength, with the mono frames' rows, into mono. False with
// message when a channel that sees light gives none.
bool take_channel_skies(const std::vector<frame_measure> &rows,
                        const std::vector<double> &values,
                        plan_request &request, std::vector<double> &mono,
                        double &v_sky_mag, std::string &message)
{
    static const char *const names[] = {"R", "G", "B"};
    const bool colour = colour_in_play(request);
    const int plan_channel = colour ? -1 : channel_of_plan(request, message);
    if (!colour && plan_channel < 0)
        return false;
    const band_view view = channel_view(request);
    v_sky_mag = NAN;
    // G first, the nearest to V, then R and B.
    for (const int c : {1, 0, 2}) {
        std::vector<double> own;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].channel == names[c])
                own.push_back(values[r]);
        if (c == plan_channel)
            mono.insert(mono.end(), own.begin(), own.end());
        if (!colour)
            continue;
        const double sky_mag = median_of(own);
        request.channel_sky_mag[static_cast<std::size_t>(c)] = sky_mag;
        const double zero_point = view.zero_point_rate[c];
        // A channel that sees none of the filter's bands has no sky.
        if (!(zero_point > 0))
            continue;
        if (!std::isfinite(sky_mag)) {
            message = formatted(_("--sky-from: the frames give no sky in "
                                  "mag/arcsec2 in their %s channel"),
                                names[c]);
            return false;
        }
        if (std::isnan(v_sky_mag))
            v_sky_mag = sky_mag - band_sky_mag(detector_sky_rate(
                                                   view, c, 0.0,
                                                   dark_sky_colours),
                                               zero_point);
    }
    return true;
}

// Reads a number that fills text, in C's form whatever the locale.
bool whole_number(std::string_view text, double &value)
{
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

}  // namespace

bool read_header_angle(const std::string &text, bool &sexagesimal,
                       double &value)
{
    std::string_view rest = text;
    const auto trim = [&rest] {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    };
    trim();
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
        rest.remove_prefix(1);
    double parts[3] = {0, 0, 0};
    int count = 0;
    for (trim(); !rest.empty(); trim()) {
        const std::size_t end = std::min(rest.find(' '), rest.find(':'));
        const std::string_view field = rest.substr(0, end);
        if (count == 3 || field.empty() || field.front() == '-' ||
            field.front() == '+' || !whole_number(field, parts[count]))
            return false;
        ++count;
        rest.remove_prefix(end == std::string_view::npos ? rest.size()
                                                          : end + 1);
    }
    if (count == 0 || !(parts[1] < 60) || !(parts[2] < 60))
        return false;
    sexagesimal = count > 1;
    value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (negative)
        value = -value;
    return true;
}

bool read_header_instant(const std::string &text, double &instant_s)
{
    // parse_instant's seconds are whole: the fraction is added apart.
    std::string whole = text;
    double fraction_s = 0;
    const std::size_t point = text.find('.');
    if (point != std::string::npos && text.find('T') < point) {
        const std::size_t end = text.find_first_not_of("0123456789", point + 1);
        const std::string digits =
            "0" + text.substr(point, end == std::string::npos ? end : end - point);
        if (digits.size() < 3 || !whole_number(digits, fraction_s))
            return false;
        whole.erase(point, digits.size() - 1);
    }
    std::string reason;
    if (!parse_instant(whole, instant_s, reason))
        return false;
    instant_s += fraction_s;
    return true;
}

bool one_filter(const std::vector<frame_measure> &rows,
                const plan_request &request, const char *option,
                std::string &message)
{
    const auto named = [](const std::string &filter) {
        return filter.empty() ? std::string(_("no FILTER")) : quoted(filter);
    };
    for (const frame_measure &row : rows)
        if (row.filter != rows[0].filter) {
            message = formatted(_("%s: frames of several filters, %s and %s: "
                                  "give each filter's frames apart"),
                                option, named(rows[0].filter).c_str(),
                                named(row.filter).c_str());
            return false;
        }
    if (rows.empty() || rows[0].filter.empty())
        return true;
    for (const instrument *item :
         request.items[static_cast<int>(item_kind::filter)])
        if (item->name != rows[0].filter) {
            message = formatted(_("%s: the frames were taken through the "
                                  "filter %s, the plan through %s"),
                                option, named(rows[0].filter).c_str(),
                                quoted(item->name).c_str());
            return false;
        }
    return true;
}

bool skies_at_zenith(std::vector<frame_measure> &rows, plan_request &request,
                     std::string &message)
{
    std::vector<double> values;
    if (!sky_values(rows, request, values, message))
        return false;
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r].sky_mag_per_arcsec2 = values[r];
    return true;
}

namespace {

// The frames' median of q into the plan's value of it: their sky (each
// channel's into its channel's rows) or their FWHM. False with message
// where they give none.
bool take_median(plan_request &request, quantity q,
                 const std::vector<frame_measure> &rows, std::string &message)
{
    std::vector<double> values;
    if (q == quantity::fwhm) {
        for (const frame_measure &row : rows)
            values.push_back(row.fwhm_arcsec);
    } else if (!one_filter(rows, request, "--sky-from", message) ||
               !sky_values(rows, request, values, message)) {
        return false;
    }
    // Colour frames' rows are their channels'.
    const bool channels = std::any_of(
        rows.begin(), rows.end(),
        [](const frame_measure &row) { return !row.channel.empty(); });
    if (q == quantity::sky && channels) {
        std::vector<double> mono;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].channel.empty())
                mono.push_back(values[r]);
        double v_sky_mag = NAN;
        if (!take_channel_skies(rows, values, request, mono, v_sky_mag,
                                message))
            return false;
        // A colour plan's channels take their own skies; its V sky, which
        // the Moon brightens, is their V, unless mono frames give one.
        if (colour_in_play(request) && mono.empty())
            mono.push_back(v_sky_mag);
        values = mono;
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
    return true;
}

}  // namespace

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
    // The plan's exposure is not the frames'. The sky goes through the
    // plan's zero point both ways (maglim's without one): its rate in
    // electrons, what the sky-limited sub needs, is the frames'.
    measure_inputs inputs = inputs_of(request);
    inputs.exposure_s = NAN;
    inputs.filter_zero_points.clear();
    inputs.filter_channel_zero_points.clear();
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
        if (!take_median(request, q, rows_of(*frames, paths, measured),
                         message))
            return false;
    }
    // The stars' beta goes with their FWHM; where the frames give none, the
    // default stays.
    if (!request.fwhm_from.empty() && !request.beta_given) {
        std::vector<double> betas;
        for (const frame_measure &row :
             rows_of(request.fwhm_from, paths, measured))
            betas.push_back(row.moffat_beta);
        const double beta = median_of(betas);
        if (beta > 1) {
            request.profile.beta = beta;
            request.frames_beta = true;
        }
    }
    // A true FWHM under a Gaussian would overstate the light in the box.
    if (!request.fwhm_from.empty() && !request.psf_given &&
        request.model == model_kind::gaussian)
        request.notes.emplace_back(
            _("the frames' FWHM a Moffat star's (--psf gaussian: a "
              "Gaussian's)"));
    return true;
}
