// The plain sweep: the plans of a request in order, each row's inputs
// and its model's results.
#include "sweep.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "field_of_view.h"
#include "local_time.h"
#include "sky_model.h"

namespace {

// The terms as maglim has them, and the band's and camera's defaults,
// shown where a row's item leaves one unset.
const std::pair<quantity, double> maglim_values[] = {
    {quantity::read_noise, 15},         {quantity::dark, 0.1},
    {quantity::sky, maglim_sky_mag},    {quantity::snr, 5},
    {quantity::zero_point, 318000},     {quantity::obstruction, 0},
    {quantity::binning, 1},             {quantity::qe, 1},
    {quantity::throughput, 1},          {quantity::wavelength, 545},
    {quantity::bandwidth, 88},          {quantity::transmission, 1},
    {quantity::offset, 0},              {quantity::bits, 16}};

// A row's value of q, or the default of maglim_values.
double value_or_default(const plan_row &row, quantity q)
{
    if (row.is_set(q))
        return row[q];
    for (const auto &[each, value] : maglim_values)
        if (each == q)
            return value;
    // Reached only for a quantity that maglim_values doesn't list. The callers in these functions
    // ask for listed ones: the band terms, dark, offset and bits.
    return 0;
}

// The star's light in the pixel that clips first: the centred star's
// brightest, the worst case.
double peak_share(const plan_request &request, double fwhm_arcsec,
                  double pixel_arcsec)
{
    // Both branches give the share of one native pixel, so the result changes only with the FWHM
    // and the pixel scale. peak_share_of relies on that to keep the last one.
    return request.model == model_kind::gaussian
               ? box_share(fwhm_arcsec, pixel_arcsec, 1, star_phase::centred,
                           request.profile)
               : maglim_pixel_share(fwhm_arcsec, pixel_arcsec);
}

}  // namespace

// What stays the same for the whole request is settled once here, so that next() does only the
// work of a row. The wheels keep pointers into the request's value lists, so the request has to
// outlive the sweep and keep those lists unchanged.
plan_sweep::plan_sweep(const plan_request &request) : request_(request)
{
    // shares_of hands out pointers to the shares inside this vector. Room for the most sets it may
    // hold means that adding one moves none of them, which would leave such a pointer dangling.
    share_sets_.reserve(most_kept_share_sets);
    // Each wheel starts on the first value of its first run, so the first plan is ready before any
    // turn. Each quantity in the order therefore needs at least one run with a value in it.
    for (quantity q : request.order)
        wheels_.push_back({q, &request[q], 0, 0, request[q].runs[0].at(0)});
    for (const auto &default_value : maglim_values)
        if (request.has(default_value.first))
            shown_defaults_.push_back(default_value);
    for (const quantity q : band_terms)
        band_given_ = band_given_ || request.has(q);
    colour_ = colour_in_play(request);
    bands_in_play_ = band_given_ || colour_ ||
                     request.has(quantity::line_nm) || bands_in_play(request);
    sky_placed_ = sky_placed(request);
    bodies_computed_ = bodies_computed(request);
    // Each rig's items, by their places in their kinds' lists (-1: none).
    for (const instrument *rig :
         request.items[static_cast<int>(item_kind::rig)]) {
        // One entry per rig, in the order of the rig list, since fill_inputs indexes it by the
        // row's rig. A rig with the list's second camera and no filter holds camera 1 and filter
        // -1; fill_inputs passes over a negative place.
        auto &places = rig_places_.emplace_back();
        for (const item_kind kind :
             {item_kind::scope, item_kind::camera, item_kind::filter}) {
            const auto &list = request.items[static_cast<int>(kind)];
            double place = -1;
            for (const auto &part : rig->parts)
                if (part.first == kind)
                    for (std::size_t i = 0; i < list.size(); ++i)
                        if (list[i]->name == part.second)
                            place = static_cast<double>(i);
            places.emplace_back(quantity_of(kind), place);
        }
    }
    const auto &settings = request.items[static_cast<int>(item_kind::setting)];
    if (!settings.empty())
        for (const instrument *camera :
             request.items[static_cast<int>(item_kind::camera)]) {
            // Indexed by camera, then by setting, in the order of the request's lists. A camera
            // without the named setting leaves a null entry, which fill_inputs tests for before it
            // reads the values.
            auto &values = setting_values_.emplace_back();
            for (const instrument *setting : settings)
                values.push_back(camera->setting_of(setting->name));
        }
}

double plan_sweep::peak_share_of(double fwhm_arcsec, double pixel_arcsec)
{
    // Only the last pair is kept, which serves rows that differ in other quantities. The exact
    // comparison can at worst compute a share again; it cannot return the share of another pair.
    if (fwhm_arcsec != peak_fwhm_arcsec_ || pixel_arcsec != peak_pixel_arcsec_) {
        peak_fwhm_arcsec_ = fwhm_arcsec;
        peak_pixel_arcsec_ = pixel_arcsec;
        peak_share_ = peak_share(request_, fwhm_arcsec, pixel_arcsec);
    }
    return peak_share_;
}

// Turns the last wheel, and each one before it whose successor has come
// round; only the wheels that turn look up their value.
bool plan_sweep::advance()
{
    // The wheels turn like an odometer, the last one fastest. With wheels of 2 and 3 values the
    // places go (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
    for (auto w = wheels_.rbegin(); w != wheels_.rend(); ++w) {
        // A wheel's values are runs, each with its count, so a turn first moves within the run.
        // Only at the run's end does it go to the start of the next run, and after the last run
        // back to the first.
        bool turned = ++w->offset < w->values->runs[w->run].count;
        if (!turned) {
            w->offset = 0;
            turned = ++w->run < w->values->runs.size();
            if (!turned)
                w->run = 0;
        }
        // The value is refreshed even when the wheel has come round, since it then stands at its
        // first value while the wheel before it turns.
        w->value = w->values->runs[w->run].at(w->offset);
        if (turned)
            return true;
    }
    // Every wheel has come round and all stand at their first values again. With no wheels at all
    // this is reached at once, so such a request has a single plan.
    return false;
}

// Puts the wheels where that many turns from the start would leave them, without making the turns.
// started_ is left alone: while it is false, the next call of next() computes this very place;
// once it is true, that call first moves on by one.
void plan_sweep::seek(std::uint64_t place)
{
    // The loop divides place down to nothing, so the number asked for is kept for place_.
    const std::uint64_t digits_place = place;
    // The wheels' places are the digits of place, the last wheel's the
    // lowest, each in the base of its wheel's count of values.
    for (auto w = wheels_.rbegin(); w != wheels_.rend(); ++w) {
        const std::uint64_t size = w->values->size();
        // With wheels of 2 and 3 values, place 4 gives the last wheel 4 % 3 = 1 and leaves 4 / 3 =
        // 1, which the first wheel takes as 1 % 2 = 1 with 0 left over. Place 6 leaves 1 over,
        // which marks the end.
        std::uint64_t digit = place % size;
        place /= size;
        w->run = 0;
        // Turns the digit into a run and an offset in it. With runs of 2 and 3 values, digit 3
        // passes the first run and becomes offset 1 of the second. The digit is below the sum of
        // the counts, so the loop stops within the runs.
        while (digit >= w->values->runs[w->run].count)
            digit -= w->values->runs[w->run++].count;
        w->offset = digit;
        w->value = w->values->runs[w->run].at(w->offset);
    }
    // Past the last plan: none left.
    done_ = place > 0;
    place_ = digits_place;
}

bool plan_sweep::next(plan_row &row)
{
    // Past a night's end is no plan: on to the next.
    for (;;) {
        // The first call takes the wheels as the constructor or seek left them. Turning them
        // before it would lose the first plan.
        if (!done_ && started_) {
            // place_ counts the plans that compute passes over too, so it keeps the numbering that
            // seek and stop_place_ use.
            if (advance())
                ++place_;
            else
                done_ = true;
        }
        // stop_place_ is the first place not computed, so a sweep from 0 with a stop of 3 covers
        // places 0, 1 and 2.
        if (place_ >= stop_place_)
            done_ = true;
        // The check follows both ways of ending, the wheels coming round and the stop place, so
        // that end_night() runs before false is returned in either case.
        if (done_) {
            end_night();
            return false;
        }
        started_ = true;
        // A false from compute means only that this plan gives no row: a skipped channel, a
        // night's step past dawn, or a night that is summarised. The loop then tries the next
        // plan, so the caller sees false only at the end.
        if (compute(row))
            return true;
    }
}

box_result plan_sweep::limit(double fwhm_arcsec, double aperture_cm,
                             double pixel_arcsec, double exposure_s,
                             std::int32_t count, const detection_terms &terms)
{
    // Only the Gaussian model chooses a box of pixels. The other counts a single pixel, so its box
    // is reported as 1.
    if (request_.model != model_kind::gaussian)
        return {limiting_magnitude(fwhm_arcsec, aperture_cm, pixel_arcsec,
                                   exposure_s, count, terms),
                1};
    return gaussian_limiting_magnitude(fwhm_arcsec, aperture_cm, pixel_arcsec,
                                       exposure_s, count, terms,
                                       shares_of(fwhm_arcsec, pixel_arcsec),
                                       request_.phase, request_.profile);
}

detection_terms plan_sweep::terms_of(const plan_row &row) const
{
    // The order of the steps below matters: the zero point sets the sky, a given sky replaces
    // that, and only then do obstruction and binning scale what has been settled. A term that the
    // row leaves unset keeps maglim's value.
    detection_terms terms = maglim_terms;
    // The model adds variances, so the noise is squared here: a read noise of 15 gives 225.
    if (row.is_set(quantity::read_noise))
        terms.read_variance =
            row[quantity::read_noise] * row[quantity::read_noise];
    if (row.is_set(quantity::dark))
        terms.dark_rate = row[quantity::dark];
    if (row.is_set(quantity::snr))
        terms.snr_squared = row[quantity::snr] * row[quantity::snr];
    if (row.is_set(quantity::zero_point)) {
        // maglim's sky is in proportion to its zero point.
        terms.zero_point_rate = row[quantity::zero_point];
        // A zero point twice maglim's doubles the sky rate too, which leaves the sky's magnitude
        // as it was.
        terms.sky_rate =
            maglim_terms.sky_rate *
            (terms.zero_point_rate / maglim_terms.zero_point_rate);
    }
    // A sky given as a brightness replaces the proportional rate above. It needs the row's zero
    // point before obstruction, because the block below takes the lost light from both.
    if (row.is_set(quantity::sky))
        terms.sky_rate =
            sky_rate_of_brightness(row[quantity::sky], terms.zero_point_rate);
    if (row.is_set(quantity::obstruction)) {
        // The light of the star and of the sky alike.
        const double ratio = row[quantity::obstruction];
        // The ratio is of diameters and the light goes with area: a ratio of 0.3 blocks 0.09 and
        // leaves 0.91 of the light.
        const double open_share = 1.0 - ratio * ratio;
        terms.zero_point_rate *= open_share;
        terms.sky_rate *= open_share;
    }
    if (row.is_set(quantity::binning)) {
        // Summed after reading: each of the K^2 pixels has its dark and is
        // read.
        const double pixels = row[quantity::binning] * row[quantity::binning];
        // With binning 2, four pixels make one: a dark of 0.1 becomes 0.4 and a read variance of
        // 225 becomes 900. The sky rate is per square arcsecond, so it is not scaled here; work_of
        // widens the pixel instead.
        terms.dark_rate *= pixels;
        terms.read_variance *= pixels;
    }
    return terms;
}

void plan_sweep::derive_zero_point(plan_row &row) const
{
    // A zero point given outright wins over one worked out from the band.
    if (row.is_set(quantity::zero_point))
        return;
    bool band = false;
    for (const quantity q : band_terms)
        band = band || row.is_set(q);
    // With no band term set the zero point stays unset, and terms_of then keeps maglim's.
    if (!band)
        return;
    // One band term is enough to bring in the formula; those that the row lacks take their
    // defaults, such as a width of 88 or a QE of 1.
    row[quantity::zero_point] = band_zero_point_rate(
        value_or_default(row, quantity::wavelength),
        value_or_default(row, quantity::bandwidth),
        value_or_default(row, quantity::transmission),
        value_or_default(row, quantity::qe),
        value_or_default(row, quantity::throughput));
    // terms_of looks at this flag, not at the value. Without it the derived zero point would be
    // ignored, and the sky would not follow it.
    row.set[static_cast<int>(quantity::zero_point)] = true;
}

void plan_sweep::saturation_of(plan_row &row, const detection_terms &terms,
                               double native_arcsec)
{
    const bool well = row.is_set(quantity::full_well);
    const bool gain = row.is_set(quantity::gain);
    const double aperture_cm = row[quantity::aperture];
    // Pixels fill and are read out once per sub, so saturation depends on the sub's length and not
    // on the total: 3600 s in 12 subs counts as 300 s.
    const double sub_s = row[quantity::exposure] /
                         static_cast<double>(row.exposure_count);
    // The native pixel's dark, before any binning.
    const double dark = value_or_default(row, quantity::dark);
    // The sky and the dark that one native pixel gathers in a sub. The dark is the row's own and
    // not terms.dark_rate, which terms_of has already multiplied by the binned pixels.
    row[quantity::sky_e] = (terms.sky_rate * aperture_cm * aperture_cm *
                                native_arcsec * native_arcsec +
                            dark) *
                           sub_s;
    const double offset = value_or_default(row, quantity::offset);
    if (gain)
        row[quantity::sky_adu] =
            offset + row[quantity::sky_e] / row[quantity::gain];
    else
        row.leave_blank(quantity::sky_adu);
    // Without a full well or a gain there is no known capacity to reach, so only the sky's level
    // is shown.
    if (!well && !gain) {
        row.leave_blank(quantity::saturation_magnitude);
        return;
    }
    // An unset full well is passed as infinity, so that it sets no limit and the gain, offset and
    // bits decide. An unset gain is passed as 0.
    const double capacity_e = pixel_capacity_e(
        well ? row[quantity::full_well] : INFINITY,
        gain ? row[quantity::gain] : 0, offset,
        value_or_default(row, quantity::bits));
    const double magnitude = saturation_magnitude(
        capacity_e, row[quantity::sky_e],
        peak_share_of(row[quantity::fwhm], native_arcsec),
        aperture_cm, sub_s, terms.zero_point_rate);
    // No number means that the sky and dark alone leave no room for a star. The flag lets the row
    // tell this apart from a magnitude that is blank for want of a full well or gain.
    if (std::isnan(magnitude)) {
        row.leave_blank(quantity::saturation_magnitude);
        row.sky_fills_pixel = true;
    } else {
        row[quantity::saturation_magnitude] = magnitude;
    }
}

box_shares plan_sweep::shares_of(double fwhm_arcsec, double pixel_arcsec)
{
    // A count of the calls serves as the clock for the least recently used set; a larger last_use
    // is a later one.
    ++share_uses_;
    // Each return goes through here, so that a set's time of use and the shortcut to the last set
    // stay right whether it was found or just made.
    const auto kept = [&](std::size_t i) {
        share_set &set = share_sets_[i];
        set.last_use = share_uses_;
        last_share_set_ = i;
        return box_shares{&set.shares, set.widest};
    };
    const auto holds = [&](const share_set &set) {
        return set.fwhm_arcsec == fwhm_arcsec &&
               set.pixel_arcsec == pixel_arcsec;
    };
    // Mostly the last row's.
    if (last_share_set_ < share_sets_.size() &&
        holds(share_sets_[last_share_set_]))
        return kept(last_share_set_);
    for (std::size_t i = 0; i < share_sets_.size(); ++i)
        if (holds(share_sets_[i]))
            return kept(i);
    std::size_t slot = share_sets_.size();
    // Sets are added only up to the number reserved in the constructor, which keeps the vector
    // from moving its elements.
    if (slot < most_kept_share_sets) {
        share_sets_.emplace_back();
    } else {
        // The set least recently used makes way.
        slot = 0;
        // With last uses 7, 3 and 9 the second set is replaced. An earlier box_shares that points
        // to that set would then see the new pair's shares, so a caller should not keep one from
        // row to row.
        for (std::size_t i = 1; i < share_sets_.size(); ++i)
            if (share_sets_[i].last_use < share_sets_[slot].last_use)
                slot = i;
    }
    share_set &set = share_sets_[slot];
    set.fwhm_arcsec = fwhm_arcsec;
    set.pixel_arcsec = pixel_arcsec;
    set.widest = widest_box_pixels(fwhm_arcsec, pixel_arcsec);
    // Shares worked out for the old FWHM and pixel would be wrong for the new pair, so a reused
    // set starts empty.
    set.shares.clear();
    return kept(slot);
}

void plan_sweep::fill_inputs(plan_row &row)
{
    // Every value is set below but those that a row may leave unset: all
    // are cleared at once, which costs less than picking them.
    std::memset(row.value, 0, sizeof row.value);
    // The flags start as those of the options, the same for every row. Items and settings add
    // theirs below, and copying afresh keeps one row's items from marking the next row.
    std::memcpy(row.set, request_.by_option, sizeof row.set);
    for (const wheel &w : wheels_)
        row[w.q] = w.value;
    // A negative forced channel means none, and the wheel's channel then stands.
    if (forced_channel_ >= 0)
        row[quantity::channel] = forced_channel_;
    // fit_exposure may replace the exposure with whole subs or with what a goal needs, so the one
    // asked for is saved first.
    row.asked_exposure_s = row[quantity::exposure];
    row.fault = plan_row::fault::none;
    row.blank.reset();
    row.sky_fills_pixel = false;
    row.below_horizon = false;
    row.hidden = false;
    row.light = plan_row::sky_light::dark;
    // A rig names the row's scope, camera and filter.
    if (!rig_places_.empty())
        for (const auto &[q, place] :
             rig_places_[static_cast<std::size_t>(row[quantity::rig])])
            row[q] = place;
    // The items of the row set their quantities; a term that the row's
    // item leaves unset shows maglim's value, which the model uses.
    for (int k = 0; k < item_kind_count; ++k) {
        // A negative place is a part that the row's rig does not have. It must be caught before
        // the cast below, which would turn it into a wild index.
        if (request_.items[k].empty() ||
            row[quantity_of(static_cast<item_kind>(k))] < 0)
            continue;
        const instrument &item = *request_.items[k][static_cast<std::size_t>(
            row[quantity_of(static_cast<item_kind>(k))])];
        // Where overridden() holds for a quantity, the value already in the row stays and the
        // item's is dropped. The same test guards the setting's values further down.
        for (const auto &[q, value] : item.values)
            if (!overridden(request_, q)) {
                row[q] = value;
                row.set[static_cast<int>(q)] = true;
            }
    }
    // The row's setting replaces its camera's own values.
    if (!setting_values_.empty())
        if (const camera_setting *setting =
                setting_values_[static_cast<std::size_t>(
                    row[quantity::camera])][static_cast<std::size_t>(
                    row[quantity::setting])])
            for (const auto &[q, value] : setting->values)
                if (!overridden(request_, q)) {
                    // This comes after the items, so where a camera and its setting both give a
                    // gain, the setting's is the one left.
                    row[q] = value;
                    row.set[static_cast<int>(q)] = true;
                }
    // The default is only shown: the set flag stays false, so that terms_of and derive_zero_point
    // still see the term as not given.
    for (const auto &[q, value] : shown_defaults_)
        if (!row.is_set(q))
            row[q] = value;
    // A row of no band has maglim's zero point, which its column shows
    // where the other rows' come from their bands.
    if (!row.is_set(quantity::zero_point))
        row[quantity::zero_point] = maglim_terms.zero_point_rate;
    // What has no default is blank where the row's items leave it unset.
    for (const quantity q : {quantity::full_well, quantity::gain})
        if (!row.is_set(q))
            row.leave_blank(q);
}

double plan_sweep::surface_rate_of(const plan_row &row,
                                   const detection_terms &terms)
{
    if (!request_.has(quantity::surface))
        return 0;
    // The rate is kept for the last magnitude and zero point. The zero point is part of the key
    // because it changes with the row's band and obstruction.
    if (row[quantity::surface] != surface_mag_ ||
        terms.zero_point_rate != surface_zero_point_) {
        surface_mag_ = row[quantity::surface];
        surface_zero_point_ = terms.zero_point_rate;
        surface_e_ = surface_rate(surface_mag_, surface_zero_point_);
    }
    return surface_e_;
}

plan_sweep::working plan_sweep::work_of(plan_row &row)
{
    working work;
    work.aperture_cm = row[quantity::aperture];
    // The one that is given fixes the other, so that both columns agree: an aperture of 20 and a
    // focal length of 100 give a ratio of 5, and a ratio of 5 gives back 100.
    if (row.is_set(quantity::focal_length))
        row[quantity::focal_ratio] =
            row[quantity::focal_length] / work.aperture_cm;
    else
        row[quantity::focal_length] =
            work.aperture_cm * row[quantity::focal_ratio];
    row.exposure_count = static_cast<std::int32_t>(row[quantity::count]);
    // These members outlive the row, so they are reset before band_of; a row that doesn't set them
    // would otherwise keep the last row's state.
    banded_ = false;
    no_light_ = false;
    row_channel_ = -1;
    if (bands_in_play_)
        band_of(row);
    work.terms = terms_of(row);
    if (banded_)
        add_band_terms(work.terms);
    extinction_share_ = 1;
    // Taken before place_in_sky is handed the terms, so that band_sky_mag compares the sky with
    // the zero point as it stood until then.
    const double zero_point_open = work.terms.zero_point_rate;
    if (sky_placed_)
        place_in_sky(row, work.terms);
    if (bands_in_play_ && !no_light_)
        row[quantity::band_sky] =
            band_sky_mag(work.terms.sky_rate, zero_point_open);

    const double scale_inputs[3] = {work.aperture_cm,
                                    row[quantity::focal_ratio],
                                    row[quantity::pixel]};
    // The scale is worked out again only when one of its three inputs changes. The comparison is
    // of bytes, so equal numbers with different bytes merely cost a new computation.
    if (!scale_known_ ||
        std::memcmp(scale_inputs, scale_inputs_, sizeof scale_inputs) != 0) {
        scale_arcsec_ = pixel_scale_arcsec(scale_inputs[0], scale_inputs[1],
                                           scale_inputs[2]);
        std::memcpy(scale_inputs_, scale_inputs, sizeof scale_inputs);
        scale_known_ = true;
    }
    row[quantity::pixel_scale] = scale_arcsec_;
    // The pixels that the model counts: binned ones when binned, and a
    // colour camera's Bayer cells.
    work.pixel_arcsec = row.is_set(quantity::binning)
                            ? row[quantity::binning] * scale_arcsec_
                            : scale_arcsec_;
    // A Bayer cell is two pixels wide, so a scale of 0.8 arcsec gives a model pixel of 1.6.
    if (row_channel_ >= 0)
        work.pixel_arcsec *= 2;
    work.fwhm_arcsec = row[quantity::fwhm];
    work.shares = request_.model == model_kind::gaussian
                      ? shares_of(work.fwhm_arcsec, work.pixel_arcsec)
                      : box_shares{nullptr, 0};
    // A surface's electrons per second per cm^2 of D^2 per arcsec^2, and
    // a line's through the filter.
    work.surface_e = surface_rate_of(row, work.terms);
    // A line given by wavelength comes first, and line_surface is used only without one. An unset
    // obstruction is 0 here, so its factor is 1 and no light is lost.
    work.line_e =
        request_.has(quantity::line_nm) ? line_rate_of(row)
        : request_.has(quantity::line_surface)
            ? line_surface_rate(
                  row[quantity::line_surface],
                  value_or_default(row, quantity::wavelength),
                  value_or_default(row, quantity::transmission),
                  value_or_default(row, quantity::qe),
                  value_or_default(row, quantity::throughput),
                  1.0 - row[quantity::obstruction] * row[quantity::obstruction]) *
                  extinction_share_
            : 0;
    // --surface-snr's target: the surface, or else the line.
    work.target_e =
        request_.has(quantity::surface) ? work.surface_e : work.line_e;
    return work;
}

// The exposure passed is the total of all the subs, and count is how many share it. The surface
// SNR goal is tested where the request has one, and otherwise the limiting magnitude.
bool plan_sweep::meets(const plan_row &row, const working &work,
                       double exposure_s, std::int32_t count)
{
    // Both grow with the subs.
    if (request_.has(quantity::surface_snr_reach))
        return surface_pixel_snr(work.target_e, work.aperture_cm,
                                 work.pixel_arcsec, exposure_s, count,
                                 work.terms) >=
               row[quantity::surface_snr_reach];
    return limit_of(work, exposure_s, count).value >= row[quantity::reach];
}

double plan_sweep::fewest_subs(plan_row &row, const working &work)
{
    const double sub_s = row[quantity::sub_exposure];
    double low = 1, high = most_count;
    // The longest plan is tried first. If even that fails, the row is marked with the goal it
    // missed and low = high skips the search, so the result is most_count.
    if (!meets(row, work, high * sub_s, static_cast<std::int32_t>(high))) {
        row.fault = request_.has(quantity::surface_snr_reach)
                        ? plan_row::fault::surface_snr_unmet
                        : plan_row::fault::reach_unmet;
        low = high;
    }
    // Throughout, high is a count that meets the goal and every count below low fails it. The
    // search closes in on the smallest that does, which relies on the result growing with the
    // count.
    while (low < high) {
        // If 5 subs are needed and the range is 1 to 8, the middle 4 fails, 6 meets and 5 meets,
        // leaving 5. Rounding down keeps the middle below high, so each step narrows the range.
        const double middle = std::floor((low + high) / 2);
        if (meets(row, work, middle * sub_s, static_cast<std::int32_t>(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Settles exposure and count before add_results reads them. With a sub length the count is found
// and the exposure follows; without one the count stands and a goal decides the exposure. With
// neither, the row's exposure is left as it is.
void plan_sweep::fit_exposure(plan_row &row, const working &work)
{
    const bool seeks_snr = request_.has(quantity::surface_snr_reach);
    const bool sub_given = request_.has(quantity::sub_exposure);
    if (sub_given) {
        // Whole subs of the length given, as planned in fact.
        const double sub_s = row[quantity::sub_exposure];
        double subs;
        if (request_.has(quantity::reach) || seeks_snr) {
            subs = fewest_subs(row, work);
        } else {
            // The nearest whole number of subs, and at least one: 1000 s in subs of 300 s gives 3
            // subs and 900 s, and 100 s gives one sub of 300 s.
            subs = std::fmax(1.0,
                             std::nearbyint(row[quantity::exposure] / sub_s));
            // Held to most_count before the cast below, since a double too large for the integer
            // has no defined result. An infinite quotient is caught here too.
            if (!(subs <= most_count)) {
                row.fault = plan_row::fault::too_many_subs;
                subs = most_count;
            }
        }
        row[quantity::count] = subs;
        row.exposure_count = static_cast<std::int32_t>(subs);
        row[quantity::exposure] = subs * sub_s;
    }
    const std::int32_t count = row.exposure_count;
    // The sub's length is free, so the count stays as given and the total exposure is solved for;
    // add_results then divides it into subs.
    if (seeks_snr && !sub_given)
        row[quantity::exposure] = surface_exposure_for_snr(
            work.target_e, work.aperture_cm, work.pixel_arcsec,
            row[quantity::surface_snr_reach], count, work.terms);
    if (request_.has(quantity::reach) && !sub_given)
        row[quantity::exposure] =
            request_.model == model_kind::gaussian
                ? gaussian_exposure_for_magnitude(
                      work.fwhm_arcsec, work.aperture_cm, work.pixel_arcsec,
                      row[quantity::reach], count, work.terms, work.shares,
                      request_.phase, request_.profile)
                      .value
                : exposure_for_magnitude(work.fwhm_arcsec, work.aperture_cm,
                                         work.pixel_arcsec,
                                         row[quantity::reach], count,
                                         work.terms);
}

void plan_sweep::add_results(plan_row &row, const working &work)
{
    const std::int32_t count = row.exposure_count;
    const double exposure_s = row[quantity::exposure];
    const double aperture_cm = work.aperture_cm;
    const double pixel_arcsec = work.pixel_arcsec;
    const box_result limit = limit_of(work, exposure_s, count);
    row[quantity::limiting_magnitude] = limit.value;
    row[quantity::box] = static_cast<double>(limit.box_pixels);
    if (request_.has(quantity::star)) {
        const box_result star =
            request_.model == model_kind::gaussian
                ? gaussian_star_snr(work.fwhm_arcsec, aperture_cm,
                                    pixel_arcsec, exposure_s, count,
                                    row[quantity::star], work.terms,
                                    work.shares, request_.phase,
                                    request_.profile)
                : box_result{star_snr(work.fwhm_arcsec, aperture_cm,
                                      pixel_arcsec, exposure_s, count,
                                      row[quantity::star], work.terms),
                             1};
        row[quantity::star_snr] = star.value;
        row[quantity::star_box] = static_cast<double>(star.box_pixels);
    }
    // The option is a percentage and the model takes a fraction, so 5 becomes 0.05.
    const double noise_margin = request_.has(quantity::noise_margin)
                                    ? row[quantity::noise_margin] / 100.0
                                    : default_noise_margin;
    row[quantity::sky_limited_sub] =
        sky_limited_sub_s(aperture_cm, pixel_arcsec, noise_margin, work.terms);
    row[quantity::fwhm_pixels] = work.fwhm_arcsec / pixel_arcsec;
    // A sub length that was given is already in the row, and fit_exposure has made the exposure a
    // whole multiple of it.
    if (!request_.has(quantity::sub_exposure))
        row[quantity::sub_exposure] =
            exposure_s / static_cast<double>(row.exposure_count);
    // The surface and the line go through the same two formulas, per pixel and per square
    // arcsecond, and differ only in their rate and in the columns they fill.
    for (const auto &[given, rate, per_pixel, per_arcsec2] :
         {std::tuple{request_.has(quantity::surface), work.surface_e,
                     quantity::surface_snr, quantity::surface_snr_arcsec2},
          std::tuple{request_.has(quantity::line_surface) ||
                         request_.has(quantity::line_nm),
                     work.line_e,
                     quantity::line_snr, quantity::line_snr_arcsec2}})
        if (given) {
            row[per_pixel] = surface_pixel_snr(rate, aperture_cm, pixel_arcsec,
                                               exposure_s, count, work.terms);
            row[per_arcsec2] =
                surface_arcsec2_snr(rate, aperture_cm, pixel_arcsec,
                                    exposure_s, count, work.terms);
        }
    if (!request_.has(quantity::full_well) && !request_.has(quantity::gain))
        return;
    // A colour camera's channel has its own calculation, which needs the sky at the target where
    // the sky is placed and the zenith's otherwise. The plain case takes the native scale, not the
    // binned one, because each pixel fills before any summing.
    if (row_channel_ >= 0)
        colour_saturation(row, work,
                          sky_placed_ ? row[quantity::sky_at_target]
                                      : zenith_sky_mag_);
    else
        saturation_of(row, work.terms, scale_arcsec_);
}

namespace {

// Nothing of a target below the horizon is seen; one in twilight or by
// the Moon keeps its airmass.
void blank_unseen(plan_row &row)
{
    const bool up = !row.below_horizon && !row.hidden;
    for (const quantity q :
         {quantity::airmass, quantity::sky_at_target,
          quantity::limiting_magnitude, quantity::sky_limited_sub,
          quantity::box, quantity::star_box, quantity::star_snr,
          quantity::surface_snr, quantity::surface_snr_arcsec2,
          quantity::line_snr, quantity::line_snr_arcsec2, quantity::sky_e,
          quantity::sky_adu, quantity::saturation_magnitude,
          quantity::band_sky}) {
        // The airmass stays for a target that is up but lost to twilight or the Moon; below the
        // horizon or hidden, it goes as well.
        if (up && q == quantity::airmass)
            continue;
        row.leave_blank(q);
        // The number goes along with the blank mark, so that code reading the value directly
        // doesn't meet a result that no longer holds.
        row[q] = 0;
    }
}

// A channel that sees none of the filter's bands: no depth, no SNR, no
// saturation, nor the exposure that a goal would take.
void blank_dark_channel(const plan_request &request, plan_row &row)
{
    for (const quantity q :
         {quantity::limiting_magnitude, quantity::sky_limited_sub,
          quantity::box, quantity::star_box, quantity::star_snr,
          quantity::surface_snr, quantity::surface_snr_arcsec2,
          quantity::line_snr, quantity::line_snr_arcsec2, quantity::sky_e,
          quantity::sky_adu, quantity::saturation_magnitude,
          quantity::band_sky, quantity::fwhm_pixels}) {
        row.leave_blank(q);
        row[q] = 0;
    }
    // compute skips fit_exposure for a dark channel with a goal, so the exposure, count and sub in
    // the row are not a plan that meets it.
    if (request.has(quantity::reach) ||
        request.has(quantity::surface_snr_reach)) {
        for (const quantity q :
             {quantity::exposure, quantity::count, quantity::sub_exposure}) {
            row.leave_blank(q);
            row[q] = 0;
        }
    } else if (!request.has(quantity::sub_exposure)) {
        // add_results does not run for such a channel, so the sub's length is filled in here, as
        // the total divided by the count.
        row[quantity::sub_exposure] =
            row[quantity::exposure] / static_cast<double>(row.exposure_count);
    }
}

}  // namespace

// Builds one row from where the wheels stand, and returns false when the plan gives none. The
// inputs come first, then the time, the model's work, the exposure and the results; blanking
// follows, since it must overwrite what was computed.
bool plan_sweep::compute(plan_row &row)
{
    fill_inputs(row);
    // Tested as soon as the inputs are known, so that a skipped channel costs none of the model's
    // work.
    if (colour_ && skips_channel(row))
        return false;
    // --at without an offset is the row's civil time.
    if (request_.given_by_option(quantity::time) && !request_.night_given)
        for (const wheel &w : wheels_)
            if (w.q == quantity::time)
                place_civil_instant(request_, w.run, row);
    if (request_.summary) {
        // The nights' rows are their summaries, not their steps.
        summarise_night(row);
        // As each plan returns false here, one call of next() runs through all that are left
        // before it ends.
        return false;
    }
    if (request_.night_given) {
        const night_step step = place_step(row);
        // A night without darkness still gives a row, so that it is not silently absent: its
        // inputs stand, the local time is blank and no model is run.
        if (step == night_step::no_darkness) {
            row.leave_blank(quantity::time_local);
            return true;
        }
        if (step == night_step::past_dawn)
            return false;
    }
    add_local_time(row);
    const working work = work_of(row);
    if (no_light_) {
        // Without a goal, the subs are the plan's own, light or none.
        if (!request_.has(quantity::reach) &&
            !request_.has(quantity::surface_snr_reach))
            fit_exposure(row, work);
        blank_dark_channel(request_, row);
    } else {
        fit_exposure(row, work);
        add_results(row, work);
    }
    add_field_of_view(request_, row);
    // The altitude is compared with the horizon's at the target's place, so this waits until
    // work_of has placed it. A target already below the horizon needs no such test.
    if (bodies_computed_ && !row.below_horizon)
        row.hidden =
            row[quantity::altitude] < horizon_altitude_deg(request_, row);
    if (!row.seen())
        blank_unseen(row);
    if (request_.night_given) {
        // The lowest altitude allowed counts as usable: with a minimum of 30, a seen target at
        // exactly 30 gives 1.
        row[quantity::usable] =
            row.seen() && row[quantity::altitude] >= request_.min_altitude_deg
                ? 1
                : 0;
        // Last, so that the night receives the row with its blanks and its usable mark in place.
        add_to_night(row);
    }
    return true;
}
