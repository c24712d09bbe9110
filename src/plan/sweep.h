// Every plan of a request, one at a time, in order: the quantities vary as
// an odometer's wheels, the last one on the command line fastest. Nothing
// is stored per plan, so a sweep of any size runs in constant memory.
#pragma once

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "colour_plan.h"
#include "ephemeris.h"
#include "exposure_model.h"
#include "gaussian_model.h"
#include "imaging_model.h"
#include "night.h"
#include "options.h"
#include "stack_model.h"

// The most sub-exposures that a plan may have.
constexpr double most_count = 2147483647.0;

struct plan_row {
    // Every quantity, inputs and results, in its own unit (cm, um, s), 0 for
    // a camera or sky term not given. Both focal quantities are set, one
    // from the other and the aperture; with --reach the exposure is the one
    // that reaches it.
    double value[quantity_count];
    // Whether each input is set, by its option or by the row's item: one
    // that is not is maglim's, or follows from the others.
    bool set[option_quantity_count];
    std::int32_t exposure_count;
    // The total exposure asked, before whole subs of --sub-exposure
    // rounded it.
    double asked_exposure_s;
    // What the row cannot answer, when it is not none.
    enum class fault {
        none,
        reach_unmet,    // --reach: the most subs of the length fall short
        too_many_subs,  // --exposure over --sub-exposure: past the most
        surface_snr_unmet,  // --surface-snr: as reach_unmet
        no_darkness,    // --night: the Sun stays above -18 degrees
    } fault;
    // The results that the row has no value of, by quantity: a column
    // that other rows fill. Their values are 0.
    std::bitset<quantity_count> blank;
    // The sky alone fills a pixel in one sub: no star is unclipped.
    bool sky_fills_pixel;
    // The target is below the horizon: no star or surface is seen.
    bool below_horizon;
    // The target is above the horizon but behind the site's own (trees,
    // roofs): seen no more than below it.
    bool hidden;
    // The light at the target that the sky model does not cover: none
    // (dark), the Sun's above -18 degrees (twilight) or above sunset's
    // altitude (day), the Moon up within moon_nearest_deg of the target.
    // Such a row has no sky and no depth, as one below the horizon.
    enum class sky_light { dark, twilight, day, moon_near } light;

    // Whether the row's target is seen in a sky that the model covers.
    bool seen() const
    {
        return !below_horizon && !hidden && light == sky_light::dark;
    }

    bool is_blank(quantity q) const { return blank[static_cast<int>(q)]; }
    void leave_blank(quantity q) { blank.set(static_cast<std::size_t>(q)); }

    // The value asked of an input: for the exposure, the one given.
    double asked(quantity q) const
    {
        return q == quantity::exposure ? asked_exposure_s : (*this)[q];
    }

    bool is_set(quantity q) const { return set[static_cast<int>(q)]; }

    double operator[](quantity q) const { return value[static_cast<int>(q)]; }
    double &operator[](quantity q) { return value[static_cast<int>(q)]; }
};

// Whether row answers its plan: no fault, and every value a finite
// number (x * 0 is 0 for a finite x, NaN for NaN and the infinities).
inline bool answered(const plan_row &row)
{
    // Four sums apart, so that the additions need not wait on each other.
    double sums[4] = {};
    for (int i = 0; i < quantity_count; ++i)
        sums[i % 4] += row.value[i] * 0;
    return row.fault == plan_row::fault::none &&
           sums[0] + sums[1] + sums[2] + sums[3] == 0;
}

// Why row cannot be answered, one line naming the plan at fault: it has
// a fault, or a result that is not a finite number. "" when it can.
std::string row_fault(const plan_request &request, const plan_row &row);

// maglim's sky, as a brightness: its rate over its zero point.
constexpr double maglim_sky_mag = 19.19738222703533;

// Krisciunas & Schaefer fitted the Moon's light from 10 degrees of it out:
// nearer, a row has no sky.
constexpr double moon_nearest_deg = 10.0;

// A row's site: its latitude, longitude, and elevation (0 unless set).
site_place place_of(const plan_row &row);

// A sweep of at most this many plans is checked whole before its first
// plan is written (a fraction of a second); a larger one as it goes.
constexpr double most_checked_plans = 1e5;

// Every plan of a request of at most most_checked_plans, computed before
// any is written: false with message, row_fault's, at the first that
// cannot be answered. True at once for a larger request.
bool check_plans(const plan_request &request, std::string &message);

// The first plan's zero point, electrons per second per cm^2 of D^2.
double first_zero_point(const plan_request &request);

// What the table's first line says of the colour cameras: the first
// plan's sky-limited sub when its camera is one, and each channel that
// sees none of a filter's bands. Empty for mono cameras.
std::vector<std::string> colour_notes(const plan_request &request);

// The instant from which the night of a date is searched at a site: its
// local noon, by the longitude's mean time.
//
//   date_midnight_s  the date's 00:00 UTC, seconds since 1970 UTC
double night_noon_s(double date_midnight_s, const site_place &site);

// A night of --night for one plan, its steps summed up.
struct night_summary {
    plan_row plan;   // its first step's row, for its inputs
    double date_s = 0;      // the evening's date, its 00:00 UTC
    bool dark = false;      // false: the Sun stays above twilight
    double dusk_s = 0, dawn_s = 0;  // the night's ends, instants
    // Its deepest step (or sub, under --summary), when one is usable.
    bool usable = false;
    double best_s = 0, best_magnitude = 0;
    // All its usable steps as one stack: their time, their subs, and the
    // stack's limiting magnitude.
    double usable_s = 0, subs = 0, stack_magnitude = 0;
    // The time the target is above its least altitude, under a sky that
    // the model covers or not (usable_s is the part that it covers).
    double high_s = 0;
    // Under --summary: the usable time with the Moon down, the Moon's
    // rising and setting and the target's transit (NAN: none), the
    // stack's SNRs of --star and --surface, and those of the stack of
    // this night's and every earlier night's subs of the range.
    double moon_free_s = 0;
    double moonrise_s = NAN, moonset_s = NAN, transit_s = NAN;
    double star_snr = NAN, surface_snr = NAN;
    double cumulative_magnitude = NAN, cumulative_star_snr = NAN,
           cumulative_surface_snr = NAN;
};

// The least altitude at which the target is usable, looking towards
// azimuth_deg (north 0, east 90): --min-altitude's.
double least_altitude_deg(const plan_request &request, const plan_row &row,
                          double azimuth_deg);

class plan_sweep {
public:
    explicit plan_sweep(const plan_request &request);

    // The nights summed up so far, under --night: each one's once its
    // last step is past.
    const std::vector<night_summary> &nights() const { return nights_; }

    // Fills row with the next plan; false when there is none left.
    bool next(plan_row &row);

    // Makes the plan of that place in the order (from 0) the next one;
    // before the first next() only.
    void seek(std::uint64_t place);

    // Ends the sweep before the plan of that place, whatever rows the
    // plans before it gave (some give none).
    void stop_at(std::uint64_t place) { stop_place_ = place; }

    // The first plan's inputs, its zero point derived from its band, and
    // nothing computed: under --summary, whose nights give no rows.
    void first_inputs(plan_row &row);

    // Every row's channel, in place of its wheel's value: for the first
    // line's channels of the first plan.
    void force_channel(int channel) { forced_channel_ = channel; }

    // The next plan's inputs and its band, nothing computed: false when
    // there is none left. With no_light, its channel sees nothing.
    bool next_band(plan_row &row, bool &no_light);

private:
    // The ends of the night at a place.
    struct night {
        bool dark;
        double dusk_s, dawn_s;
    };
    struct stack {
        bool active = false;
        bool has_plan = false;  // the summary's plan is its first step's
        night_summary summary;
        // The night's place in --night's dates.
        std::size_t night_place = 0;
    };
    struct wheel {
        quantity q;
        const value_list *values;
        std::size_t run;
        std::uint64_t offset;
        double value;  // the value at run and offset
    };
    // What a plan's results follow from, worked out from its inputs.
    struct working {
        detection_terms terms;
        double aperture_cm, fwhm_arcsec, pixel_arcsec;
        box_shares shares;  // under the Gaussian model
        // Electrons per second per cm^2 of D^2 per arcsec^2 of --surface
        // and of --line-surface, and of --surface-snr's target.
        double surface_e, line_e, target_e;
    };
    // Where a step of --night falls in its site's night.
    enum class night_step { dark, no_darkness, past_dawn };
    bool advance();
    // False when the plan is past its night's end: no plan.
    bool compute(plan_row &row);
    // The row's inputs: the wheels' values, its rig's and items', and the
    // defaults shown.
    void fill_inputs(plan_row &row);
    // The step's instant in its site's night, a new night's stack begun
    // at its first step.
    night_step place_step(plan_row &row);
    // The focal quantities, the terms, the sky and the pixel of the row,
    // and the rates of its surfaces.
    working work_of(plan_row &row);
    // The rate of --surface, kept while it and the zero point stay the
    // same.
    double surface_rate_of(const plan_row &row, const detection_terms &terms);
    // The subs and the exposure that the row's sub length and goals set.
    void fit_exposure(plan_row &row, const working &work);
    // The fewest subs of the row's length that meet its goal; a fault
    // when the most fall short.
    double fewest_subs(plan_row &row, const working &work);
    // Whether an exposure meets --reach or --surface-snr.
    bool meets(const plan_row &row, const working &work, double exposure_s,
               std::int32_t count);
    // The results of the row's exposure.
    void add_results(plan_row &row, const working &work);
    box_result limit_of(const working &work, double exposure_s,
                        std::int32_t count)
    {
        return limit(work.fwhm_arcsec, work.aperture_cm, work.pixel_arcsec,
                     exposure_s, count, work.terms);
    }
    // The limiting magnitude of the row's model, and its box.
    box_result limit(double fwhm_arcsec, double aperture_cm,
                     double pixel_arcsec, double exposure_s,
                     std::int32_t count, const detection_terms &terms);
    // The night of a date at a place, worked out once.
    const night &night_at(const site_place &place, double date_s);
    // The Sun and the Moon at a place and instant, worked out once.
    const sky_at_instant &bodies(const site_place &place, double instant_s);
    // Under --summary, the same from the bodies every grid_s, worked out
    // once for every target: the Earth turned to the instant, the Moon
    // and the Sun between the two nearest.
    const sky_at_instant &grid_bodies(const site_place &place,
                                      double instant_s);
    // The night of a date at a place, and its events, worked out once.
    const night_events &events_at(const site_place &place, double date_s);
    // The target's altitude and the Moon's and the Sun's places at the
    // row's site and instant.
    void place_bodies(plan_row &row);
    // The target's place, the Moon's and the sky's light at it: the row's
    // sky and extinction in terms. False when the target is below the
    // horizon.
    bool place_in_sky(plan_row &row, detection_terms &terms);
    // --summary: the night of the row's place, its subs found from the
    // target's windows, into nights_.
    void summarise_night(plan_row &row);
    // The whole subs of sub_s that fit in the windows, each at the sky
    // of its mid-time, into subs; the deepest into summary.
    void pack_subs(plan_row &row, const std::vector<time_window> &windows,
                   double sub_s, night_summary &summary,
                   std::vector<sub_terms> &subs);
    // The stack of subs: its limiting magnitude and the SNRs asked.
    void stack_results(const plan_row &row, const std::vector<sub_terms> &subs,
                       double &magnitude, double &star_snr,
                       double &surface_snr);
    // A step of a night: the first one's inputs kept for its summary.
    void add_to_night(const plan_row &row);
    void end_night();
    // maglim's detection terms, with those that the row's quantities set.
    detection_terms terms_of(const plan_row &row) const;
    // The row's zero point from its band, when it has no zero point and
    // a band's term is set.
    void derive_zero_point(plan_row &row) const;
    // Whether the row is no plan: a mono camera's at a channel past its
    // wheel's first (its channel cell is blank).
    bool skips_channel(plan_row &row) const;
    // The row's band: its camera's detectors and filter, the zero point
    // of its channel.
    void band_of(plan_row &row);
    // What the row's band follows from.
    band_source source_of(const plan_row &row) const;
    // The terms of the row's band: its channel's share and pixels, and the
    // sky of its band at the row's V sky.
    void add_band_terms(detection_terms &terms) const;
    // The sky of the row's band under a V sky of v_sky_mag, zero_point_rate
    // the row's own (with the open share, before the air's loss).
    double band_sky_rate(double v_sky_mag, double zero_point_rate) const;
    // A colour channel's sky, all of its light (no share, no open share),
    // kept while the band, its colours and the V sky stay the same.
    double channel_sky_rate(int channel, double v_sky_mag) const;
    double fresh_channel_sky_rate(int channel, double v_sky_mag) const;
    // --line's electrons per second per cm^2 of D^2 per arcsec^2.
    double line_rate_of(const plan_row &row) const;
    // The saturation columns, of one sub on a native pixel.
    void saturation_of(plan_row &row, const detection_terms &terms,
                       double native_arcsec);
    // The same of a colour camera: on a physical pixel of the channel, or
    // for all, on the one that clips first.
    void colour_saturation(plan_row &row, const working &work,
                           double v_sky_mag);
    // The centred star's share in its peak pixel, kept while the FWHM and
    // the pixel stay the same.
    double peak_share_of(double fwhm_arcsec, double pixel_arcsec);
    // The Gaussian model's box shares of a FWHM and pixel scale, kept for
    // the most_kept_share_sets last used: a sweep whose FWHM turns fastest
    // comes back to each in a few rows, and a Moffat's shares cost more
    // than erf's.
    box_shares shares_of(double fwhm_arcsec, double pixel_arcsec);

    // The rise in a sub's noise that its read noise may cause, unless
    // given: 5%.
    static constexpr double default_noise_margin = 0.05;

    const plan_request &request_;
    std::vector<wheel> wheels_;
    // The defaults shown of the quantities that the request shows.
    std::vector<std::pair<quantity, double>> shown_defaults_;
    bool band_given_ = false;
    // Whether the rows look at a place in the sky, and whether the Sun and
    // the Moon are computed for them: the request's, once.
    bool sky_placed_ = false, bodies_computed_ = false;
    // For each rig, the places of its scope, camera and filter.
    std::vector<std::vector<std::pair<quantity, double>>> rig_places_;
    // Under --setting, each camera's values of each setting, by their
    // places (nullptr: the camera lacks it, and keeps its own).
    std::vector<std::vector<const camera_setting *>> setting_values_;
    double peak_fwhm_arcsec_ = NAN, peak_pixel_arcsec_ = NAN, peak_share_ = 0;
    double surface_mag_ = NAN, surface_zero_point_ = NAN, surface_e_ = 0;
    // The last pixel scale and what it came from: in a sweep it mostly
    // stays the same from one plan to the next.
    double scale_inputs_[3] = {};
    double scale_arcsec_ = 0;
    bool scale_known_ = false;
    struct share_set {
        double fwhm_arcsec, pixel_arcsec;
        std::int64_t widest;
        std::uint64_t last_use;
        std::vector<double> shares;
    };
    static constexpr std::size_t most_kept_share_sets = 128;
    // Reserved whole: the shares' places stay while rows hold them.
    std::vector<share_set> share_sets_;
    std::size_t last_share_set_ = 0;
    std::uint64_t share_uses_ = 0;
    bool started_ = false;
    bool done_ = false;
    // By latitude, longitude, elevation and date.
    std::map<std::array<double, 5>, night> night_cache_;
    std::map<std::array<double, 4>, sky_at_instant> bodies_cache_;
    stack stack_;
    std::vector<night_summary> nights_;
    // Under --summary, the subs of the plan's nights so far, and what the
    // stack's shared terms and scale are.
    std::vector<sub_terms> range_subs_;
    std::map<std::array<double, 4>, sky_at_instant> grid_cache_;
    std::map<std::array<double, 5>, night_events> events_cache_;
    sky_at_instant grid_sky_{};
    detection_terms common_terms_{};
    double stack_fwhm_arcsec_ = 0, stack_aperture_cm_ = 0,
           stack_pixel_arcsec_ = 0;
    // The last target's place: the same for the rows of other plans.
    std::array<double, 6> target_key_{};
    target_place target_place_{};
    bool target_known_ = false;
    // The share of a star's light that the air leaves, in the row.
    double extinction_share_ = 1;
    // The row's band, as the last row had it: what it follows from and
    // what the camera's detectors see of it.
    band_source band_source_{};
    band_view band_view_{};
    bool band_known_ = false;
    // Whether a colour camera may be in play, and whether the rows may
    // take a band's sky (a band's term, a filter's bands, a colour camera)
    // or need one for --line.
    bool colour_ = false, bands_in_play_ = false;
    // The row's band in effect: none (a zero point given, or maglim's),
    // or band_view_'s. Its channel: -1 for a mono camera, else R, G, B or
    // colour_channel_count for all; whether it sees nothing; its colours,
    // open share and V sky at the zenith.
    bool banded_ = false, no_light_ = false;
    int row_channel_ = -1;
    sky_colours row_colours_{};
    double open_share_ = 1, zenith_sky_mag_ = maglim_sky_mag;
    int forced_channel_ = -1;
    struct sky_cache {
        bool valid;
        double v_sky_mag, zenith_sky_mag;
        sky_colours colours;
        double rate;
    };
    mutable std::array<sky_cache, colour_channel_count> sky_cache_{};
    // The place in the order of the plan last computed, and stop_at's.
    std::uint64_t place_ = 0, stop_place_ = UINT64_MAX;
};
