/*
 * Works out what light a row's camera and filter let through and turns it into the zero point,
 * sky, line rate and saturation of a plan. The free functions go from a band_source to a
 * band_view, then to rates per detector; the plan_sweep members apply them to each row. next_band
 * steps the sweep, fills the row's inputs and calls band_of, which leaves the band, channel, open
 * share and sky colours in members that the rate methods then read, so band_of has to run first
 * for every row. colour_notes runs sweeps of its own to word the remarks on a colour camera's
 * channels.
 */
#include "colour_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "imaging_model.h"
#include "sweep.h"
#include "translation.h"

// Decides whether band_of can keep its band_view for the next row. The filter's bands are compared
// by address, so two filters with equal lists count as different, which costs a recomputation and
// nothing else.
bool band_source::operator==(const band_source &other) const
{
    if (colour != other.colour || bands != other.bands ||
        one_band != other.one_band || wavelength_nm != other.wavelength_nm ||
        bandwidth_nm != other.bandwidth_nm ||
        transmission != other.transmission || qe != other.qe ||
        throughput != other.throughput)
        return false;
    // The channel arrays count for a colour camera alone, as view_of never reads them for a mono
    // one. pass_band is compared by its bytes.
    if (colour)
        for (int c = 0; c < colour_channel_count; ++c)
            if (std::memcmp(&channel_band_nm[c], &other.channel_band_nm[c],
                            sizeof(pass_band)) != 0 ||
                channel_qe[c] != other.channel_qe[c])
                return false;
    return true;
}

namespace {

bool has_bands(const band_source &source)
{
    // A null pointer and an empty list mean the same: the row's own wavelength, bandwidth and
    // transmission apply.
    return source.bands != nullptr && !source.bands->empty();
}

// The filter's one band: the row's wavelength and bandwidth.
filter_band one_band_of(const band_source &source)
{
    return {source.wavelength_nm, source.bandwidth_nm, source.transmission};
}

}  // namespace

// A mono view fills slot 0 and leaves detectors at 1; a colour view fills one slot per channel.
// The zero points hold each detector's full light: neither the channel's share of the cell nor the
// aperture's open share is in them, so callers multiply those in.
band_view view_of(const band_source &source)
{
    band_view view;
    if (!source.colour) {
        // A mono camera has no pass band to cut the filter's bands.
        if (has_bands(source)) {
            // parts is a fixed array of most_filter_bands entries, so the count is checked before
            // each write.
            for (const filter_band &band : *source.bands)
                if (view.parts[0].count < most_filter_bands)
                    view.parts[0].part[view.parts[0].count++] = band;
        } else {
            view.parts[0].part[0] = one_band_of(source);
            view.parts[0].count = 1;
        }
        view.qe[0] = source.qe;
        view.throughput = source.throughput;
        view.zero_point_rate[0] =
            parts_zero_point_rate(view.parts[0], source.qe, source.throughput);
        return view;
    }
    view.detectors = colour_channel_count;
    view.throughput = source.throughput;
    for (int c = 0; c < colour_channel_count; ++c) {
        // The generic red channel, 575 to 700 nm, gives a whole band centred on 637.5 nm and 125
        // nm wide. Cutting it with the channel returns the channel itself, so the case without a
        // filter takes the same path as a filter's band. The default 545 nm band would be wrong
        // here, hence the test of one_band below.
        const pass_band channel = source.channel_band_nm[c];
        // Without a filter, the whole pass band at the row's transmission.
        const filter_band whole = {(channel.low_nm + channel.high_nm) / 2.0,
                                   channel.high_nm - channel.low_nm,
                                   source.transmission};
        const filter_band one = one_band_of(source);
        view.parts[c] =
            has_bands(source)
                ? overlap_parts(channel, source.bands->data(),
                                source.bands->size())
                : overlap_parts(channel, source.one_band ? &one : &whole, 1);
        view.qe[c] = source.channel_qe[c];
        view.zero_point_rate[c] = parts_zero_point_rate(
            view.parts[c], source.channel_qe[c], source.throughput);
    }
    return view;
}

// A B sky of 22.5 against a V reference of 21.6 makes b_minus_v 0.9; a band not given keeps the
// dark sky's colour. The pointers are in the order B, R, I, which both arrays must follow.
sky_colours colours_of(const double band_sky_mag[3], const bool given[3],
                       double v_reference_mag)
{
    sky_colours colours = dark_sky_colours;
    double *colour[3] = {&colours.b_minus_v, &colours.r_minus_v,
                         &colours.i_minus_v};
    for (int i = 0; i < 3; ++i)
        if (given[i])
            *colour[i] = band_sky_mag[i] - v_reference_mag;
    return colours;
}

// Each part gets the sky's magnitude at its own centre, so a filter of two distant bands sees two
// different sky levels under one V sky.
double detector_sky_rate(const band_view &view, int detector,
                         double v_sky_mag, const sky_colours &colours)
{
    const band_parts &parts = view.parts[static_cast<std::size_t>(detector)];
    double sky_mag[most_filter_bands];
    for (std::size_t i = 0; i < parts.count; ++i)
        sky_mag[i] = sky_mag_at(parts.part[i].centre_nm, v_sky_mag, colours);
    return parts_sky_rate(parts, sky_mag,
                          view.qe[static_cast<std::size_t>(detector)],
                          view.throughput);
}

double detector_line_rate(const band_source &source, const band_view &view,
                          int detector, double line_nm, double flux_erg,
                          double open_share)
{
    // Three cases: a filter of several bands passes the line at the transmission of the first band
    // that holds it, or not at all; a filter of one band passes it within half its bandwidth;
    // without either, the row's transmission stands. With 545 nm and 88 nm, a line at 656 nm is
    // 111 nm off, beyond the 44 allowed, and gets 0.
    double transmission = source.transmission;
    if (has_bands(source)) {
        transmission = 0;
        for (const filter_band &band : *source.bands)
            if (std::fabs(line_nm - band.centre_nm) <= band.width_nm / 2.0) {
                transmission = band.transmission;
                break;
            }
    } else if (source.one_band &&
               !(std::fabs(line_nm - source.wavelength_nm) <=
                 source.bandwidth_nm / 2.0)) {
        transmission = 0;
    }
    double qe = view.qe[static_cast<std::size_t>(detector)];
    if (source.colour) {
        const pass_band channel =
            source.channel_band_nm[static_cast<std::size_t>(detector)];
        // Both edges count as inside, so with the generic channels a line at exactly 575 nm is
        // seen by red and by green. The negated test also gives 0 for a NaN wavelength.
        if (!(line_nm >= channel.low_nm && line_nm <= channel.high_nm))
            qe = 0;
    }
    return line_surface_rate(flux_erg, line_nm, transmission, qe,
                             source.throughput, open_share);
}

// The sweep's rows through their band: plan_sweep's members that follow
// the functions above.

namespace {

// The row's item of kind, or nullptr.
const instrument *item_of(const plan_request &request, const plan_row &row,
                          item_kind kind)
{
    const auto &list = request.items[static_cast<int>(kind)];
    // The row holds an item as its place in the request's list, stored as a double; a negative
    // place means no item.
    const double place = row[quantity_of(kind)];
    if (list.empty() || place < 0)
        return nullptr;
    return list[static_cast<std::size_t>(place)];
}

// The row's value of q, or fallback where neither an option nor an item
// sets it.
double set_or(const plan_row &row, quantity q, double fallback)
{
    return row.is_set(q) ? row[q] : fallback;
}

// The sum over a row's channels, its own or, for all (row_channel
// colour_channel_count), the cell's three, of each one's share of the cell
// times each_of(c).
template <class Each>
double cell_sum(int row_channel, Each each_of)
{
    // A single channel is weighted by its share too, so its sum is its part of the whole cell's
    // light. A row_channel of -1, a mono row, matches nothing and gives 0, so callers test for it
    // first.
    double sum = 0;
    for (int c = 0; c < colour_channel_count; ++c)
        if (row_channel == c || row_channel == colour_channel_count)
            sum += channel_share[c] * each_of(c);
    return sum;
}

// Whether a row of camera (nullptr: none named) is a colour camera's:
// --bayer over every camera, or its own pattern.
bool is_colour(const plan_request &request, const instrument *camera)
{
    return !request.bayer.empty() ||
           (camera != nullptr && !camera->bayer.empty());
}

}  // namespace

// The result's bands pointer refers to the filter's own list in the request rather than a copy,
// which is what lets operator== compare addresses.
band_source plan_sweep::source_of(const plan_row &row) const
{
    const instrument *camera = item_of(request_, row, item_kind::camera);
    return band_source_of(is_colour(request_, camera), camera,
                          item_of(request_, row, item_kind::filter),
                          [&row](quantity q, double fallback) {
                              return set_or(row, q, fallback);
                          });
}

// Keeps a mono camera from repeating the same plan once per channel in a sweep that also has
// colour cameras. The row's channel is blanked either way, and the row is kept where the channel
// wheel stands at its first value: with three channels swept, one row stays and two are skipped.
bool plan_sweep::skips_channel(plan_row &row) const
{
    if (is_colour(request_, item_of(request_, row, item_kind::camera)) ||
        !request_.has(quantity::channel))
        return false;
    row.leave_blank(quantity::channel);
    for (const wheel &w : wheels_)
        if (w.q == quantity::channel && (w.run != 0 || w.offset != 0))
            return true;
    return false;
}

void plan_sweep::band_of(plan_row &row)
{
    // These are reset before anything else because a mono row may return early below, and would
    // otherwise keep the previous row's channel and flags.
    banded_ = false;
    no_light_ = false;
    row_channel_ = -1;
    const band_source source = source_of(row);
    // The sky caches are keyed by sky and colours but not by band, so a new band has to invalidate
    // them here; otherwise channel_sky_rate would return the old filter's rate.
    if (!band_known_ || source != band_source_) {
        band_source_ = source;
        band_view_ = view_of(source);
        band_known_ = true;
        for (sky_cache &kept : sky_cache_)
            kept.valid = false;
    }
    if (source.colour)
        row_channel_ = request_.has(quantity::channel) || forced_channel_ >= 0
                           ? static_cast<int>(row[quantity::channel])
                           : colour_channel_count;
    // The obstruction is a fraction of the diameter, so its square is the share of the area lost:
    // 0.5 leaves 0.75 open.
    const double obstruction = row[quantity::obstruction];
    open_share_ = row.is_set(quantity::obstruction)
                      ? 1.0 - obstruction * obstruction
                      : 1.0;
    zenith_sky_mag_ = set_or(row, quantity::sky, maglim_sky_mag);
    const instrument *site = item_of(request_, row, item_kind::site);
    const double *site_sky =
        site != nullptr ? site->value_of(quantity::sky) : nullptr;
    const double band_sky[3] = {row[quantity::sky_b], row[quantity::sky_r],
                                row[quantity::sky_i]};
    const bool given[3] = {row.is_set(quantity::sky_b),
                           row.is_set(quantity::sky_r),
                           row.is_set(quantity::sky_i)};
    // Measuring the colours against the site's own V sky keeps them fixed when the row's sky
    // differs from it. A site with V 21 and B 22 has a colour of 1, so a row at V 20 gets a B sky
    // of 21.
    row_colours_ = colours_of(band_sky, given,
                              site_sky != nullptr ? *site_sky
                                                  : zenith_sky_mag_);
    if (!source.colour) {
        // A mono camera's band is its zero point's, unless one is given.
        bool band = source.bands != nullptr;
        for (const quantity q : band_terms)
            band = band || row.is_set(q);
        // A given zero point wins over the band. In both cases banded_ stays false, and
        // band_sky_rate then uses the plain V sky with the zero point it is passed.
        if (row.is_set(quantity::zero_point) || !band)
            return;
        banded_ = true;
        row[quantity::zero_point] = band_view_.zero_point_rate[0];
        row.set[static_cast<int>(quantity::zero_point)] = true;
        return;
    }
    // A colour row takes its zero point from its channels, replacing one already in the row.
    banded_ = true;
    const double zero_point = cell_sum(row_channel_, [this](int c) {
        return band_view_.zero_point_rate[static_cast<std::size_t>(c)];
    });
    // Set when no channel of the row passes light through the filter; colour_notes turns it into a
    // remark.
    no_light_ = !(zero_point > 0);
    row[quantity::zero_point] = zero_point;
    row.set[static_cast<int>(quantity::zero_point)] = true;
}

double plan_sweep::channel_sky_rate(int channel, double v_sky_mag) const
{
    // Mostly the last row's: the same band and sky.
    sky_cache &kept = sky_cache_[static_cast<std::size_t>(channel)];
    // One entry is kept per channel. The zenith sky is part of the key because a frame's sky is
    // shifted by the difference between the two magnitudes.
    if (kept.valid && kept.v_sky_mag == v_sky_mag &&
        kept.zenith_sky_mag == zenith_sky_mag_ &&
        std::memcmp(&kept.colours, &row_colours_, sizeof row_colours_) == 0)
        return kept.rate;
    kept = {true, v_sky_mag, zenith_sky_mag_, row_colours_,
            fresh_channel_sky_rate(channel, v_sky_mag)};
    return kept.rate;
}

double plan_sweep::fresh_channel_sky_rate(int channel, double v_sky_mag) const
{
    // A finite value is a sky measured in this channel; otherwise the sky is modelled from V and
    // the row's colours. A frame at 20.5 with a zenith sky of 21 and a target sky of 20 becomes
    // 19.5.
    const double frame_mag =
        request_.channel_sky_mag[static_cast<std::size_t>(channel)];
    // A frame's sky in the channel's band, brightened as the V sky is.
    if (std::isfinite(frame_mag))
        return sky_rate_of_brightness(
            frame_mag + (v_sky_mag - zenith_sky_mag_),
            band_view_.zero_point_rate[static_cast<std::size_t>(channel)]);
    return detector_sky_rate(band_view_, channel, v_sky_mag, row_colours_);
}

double plan_sweep::band_sky_rate(double v_sky_mag,
                                 double zero_point_rate) const
{
    if (!banded_)
        return sky_rate_of_brightness(v_sky_mag, zero_point_rate);
    // The one-part case relies on zero_point_rate as passed and applies no open share itself,
    // while the other two start from the view's full-aperture rates and multiply by open_share_.
    if (row_channel_ < 0) {
        if (single_part(band_view_))
            return sky_rate_of_brightness(
                sky_mag_at(band_view_.parts[0].part[0].centre_nm, v_sky_mag,
                           row_colours_),
                zero_point_rate);
        return detector_sky_rate(band_view_, 0, v_sky_mag, row_colours_) *
               open_share_;
    }
    return cell_sum(row_channel_,
                    [&](int c) { return channel_sky_rate(c, v_sky_mag); }) *
           open_share_;
}

void plan_sweep::add_band_terms(detection_terms &terms) const
{
    // Dark current and read variance add up over the channel's pixels in the Bayer cell, 4 of them
    // for all channels together. terms.zero_point_rate must be final before this call, since the
    // sky rate below uses it.
    if (row_channel_ >= 0) {
        const double pixels = cell_pixels(row_channel_);
        terms.dark_rate *= pixels;
        terms.read_variance *= pixels;
    } else if (single_part(band_view_) &&
               sky_mag_at(band_view_.parts[0].part[0].centre_nm,
                          zenith_sky_mag_, row_colours_) == zenith_sky_mag_) {
        // At V's own wavelength, the sky as it always was.
        return;
    }
    // A sky placed is the target's, which place_in_sky works out.
    if (!sky_placed_)
        terms.sky_rate = band_sky_rate(zenith_sky_mag_, terms.zero_point_rate);
}

double plan_sweep::line_rate_of(const plan_row &row) const
{
    // The flux is found by exact equality with the row's wavelength; one that is not in the list
    // leaves the flux, and so the line, at 0.
    const double nm = row[quantity::line_nm];
    double flux = 0;
    for (const auto &[line_nm, line_flux] : request_.line_flux)
        if (line_nm == nm) {
            flux = line_flux;
            break;
        }
    if (row_channel_ < 0)
        return detector_line_rate(band_source_, band_view_, 0, nm, flux,
                                  open_share_) *
               extinction_share_;
    return cell_sum(row_channel_,
                    [&](int c) {
                        return detector_line_rate(band_source_, band_view_, c,
                                                  nm, flux, open_share_);
                    }) *
           extinction_share_;
}

// For colour rows alone: row_channel_ indexes the channel arrays here, so it must not be -1.
// Unlike the cell sums, the rates are not multiplied by the channel's share.
void plan_sweep::colour_saturation(plan_row &row, const working &work,
                                   double v_sky_mag)
{
    // A physical pixel of the channel holds all of the channel's light.
    const auto pixel_terms = [&](int c) {
        detection_terms terms = work.terms;
        terms.zero_point_rate = band_view_.zero_point_rate[c] * open_share_ *
                                extinction_share_;
        terms.sky_rate = channel_sky_rate(c, v_sky_mag) * open_share_;
        return terms;
    };
    if (row_channel_ < colour_channel_count) {
        saturation_of(row, pixel_terms(row_channel_), scale_arcsec_);
        return;
    }
    // All: the channel whose pixel clips first (a sky that fills it
    // first of all), or the brightest sky without a capacity. Each is
    // worked out in row itself, and the first to clip's kept.
    struct clip {
        double sky_e, sky_adu, magnitude;
        bool sky_adu_blank, magnitude_blank, fills;
    } best{};
    // saturation_of works in the row itself and may blank cells, so each channel starts from this
    // saved copy, and the row returns to it before the winner's blanks are put back.
    const auto blank = row.blank;
    bool found = false;
    double best_key = -INFINITY;
    for (int c = 0; c < colour_channel_count; ++c) {
        // A channel without light has no saturation to compare. If that leaves none, the row's
        // values stay as they came.
        if (!(band_view_.zero_point_rate[c] > 0))
            continue;
        row.blank = blank;
        row.sky_fills_pixel = false;
        saturation_of(row, pixel_terms(c), scale_arcsec_);
        const clip each = {row[quantity::sky_e],
                           row[quantity::sky_adu],
                           row[quantity::saturation_magnitude],
                           row.is_blank(quantity::sky_adu),
                           row.is_blank(quantity::saturation_magnitude),
                           row.sky_fills_pixel};
        // The largest key clips first, as a larger magnitude is a fainter star: of 9.1, 9.8 and
        // 8.7 the second is kept. A sky that fills the pixel beats any magnitude, and a tie keeps
        // the earlier channel.
        const double key = each.fills             ? INFINITY
                           : each.magnitude_blank ? each.sky_e
                                                  : each.magnitude;
        if (!found || key > best_key) {
            best = each;
            best_key = key;
            found = true;
        }
    }
    row.blank = blank;
    row.sky_fills_pixel = best.fills;
    if (!found)
        return;
    row[quantity::sky_e] = best.sky_e;
    row[quantity::sky_adu] = best.sky_adu;
    row[quantity::saturation_magnitude] = best.magnitude;
    if (best.sky_adu_blank)
        row.leave_blank(quantity::sky_adu);
    if (best.magnitude_blank)
        row.leave_blank(quantity::saturation_magnitude);
}

// Gives the next row with its inputs and band but no results, which makes it cheap enough for a
// scan. started_ lets the first call use the wheels as they stand instead of stepping past the
// first plan, and done_ keeps every later call returning false.
bool plan_sweep::next_band(plan_row &row, bool &no_light)
{
    for (;;) {
        if (!done_ && started_ && !advance())
            done_ = true;
        if (done_)
            return false;
        started_ = true;
        fill_inputs(row);
        // fill_inputs has to come first, as the camera is read from the row and the blanked
        // channel must not be filled in again.
        if (colour_ && skips_channel(row))
            continue;
        band_of(row);
        no_light = no_light_;
        return true;
    }
}

namespace {

// The first plan's sky-limited sub in each of its camera's channels, or
// false when its camera is a mono one.
bool first_channel_subs(const plan_request &request,
                        double (&sub_s)[colour_channel_count])
{
    // Each channel gets a fresh sweep, so all three subs belong to the same first plan. A blank
    // channel marks a mono camera, and a plan without a sub is stored as NAN.
    for (int c = 0; c < colour_channel_count; ++c) {
        plan_sweep sweep(request);
        sweep.force_channel(c);
        plan_row row;
        if (!sweep.next(row) || row.is_blank(quantity::channel))
            return false;
        sub_s[c] = row.is_blank(quantity::sky_limited_sub)
                       ? NAN
                       : row[quantity::sky_limited_sub];
    }
    return true;
}

// The note of the first plan's longest sky-limited sub, or "".
std::string longest_sub_note(const plan_request &request)
{
    double sub_s[colour_channel_count];
    if (request.summary || !first_channel_subs(request, sub_s))
        return "";
    int longest = -1;
    // NAN fails the comparison with 0 and drops out: subs of 60, 35 and NAN give red with 60. No
    // usable sub at all means no note.
    for (int c = 0; c < colour_channel_count; ++c)
        if (sub_s[c] > 0 && (longest < 0 || sub_s[c] > sub_s[longest]))
            longest = c;
    if (longest < 0)
        return "";
    // TRANSLATORS: the sub's length in seconds, then its channel's
    // letter (R, G or B).
    return formatted(_("sky-limited sub of the colour camera: %.0f s, its %s "
                       "channel's, the longest of its channels'"),
                     sub_s[longest], channel_name(longest));
}

}  // namespace

std::vector<std::string> colour_notes(const plan_request &request)
{
    std::vector<std::string> notes;
    if (!colour_in_play(request))
        return notes;
    const std::string sub = longest_sub_note(request);
    if (!sub.empty())
        notes.push_back(sub);
    // Each channel that sees nothing through a filter, once; a sweep too
    // large to scan in a moment says so in its rows alone.
    if (plan_count(request) > most_checked_plans)
        return notes;
    const auto &filters = request.items[static_cast<int>(item_kind::filter)];
    std::vector<std::pair<int, double>> said;
    plan_sweep sweep(request);
    plan_row row;
    bool no_light = false;
    while (sweep.next_band(row, no_light)) {
        const int c = static_cast<int>(row[quantity::channel]);
        // The key is the channel and the filter's place in the list, -1 without filters. The
        // camera is not part of it, so two cameras blind in the same channel through one filter
        // share a note.
        const std::pair<int, double> key = {
            c, filters.empty() ? -1.0 : row[quantity::filter]};
        if (!no_light || c >= colour_channel_count ||
            std::find(said.begin(), said.end(), key) != said.end())
            continue;
        said.push_back(key);
        notes.push_back(
            key.second < 0
                // TRANSLATORS: %s is a channel's letter, R, G or B.
                ? formatted(_("channel %s: none of the filter's bands is in "
                              "its pass band"),
                            channel_name(c))
                // TRANSLATORS: a channel's letter, R, G or B, then a
                // filter's name.
                : formatted(_("channel %s: none of filter %s's bands is in "
                              "its pass band"),
                            channel_name(c),
                            filters[static_cast<std::size_t>(key.second)]
                                ->name.c_str()));
    }
    return notes;
}
