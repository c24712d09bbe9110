#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ephemeris.h"
#include "translation.h"

namespace {

constexpr double most_plot_points = 1e6;

enum option_code {
    // Past any character, which getopt_long returns for its own ends.
    csv_code = 256, plot_code, model_code, help_code,
    version_code, instruments_code, list_instruments_code, x_code,
    phase_code, columns_code, night_code, step_code, min_altitude_code,
    measure_code, sky_from_code, fwhm_from_code, site_toml_code
};

const char *const synopsis =
    N_("Usage: maglim-plan --fwhm ARCSEC --aperture CM --focal-ratio F/D\n"
       "         --pixel MICRONS --exposure SECONDS --count N [OPTION]...\n");

const char *const usage_head =
    N_("Print the pixel scale and limiting magnitude of every combination of\n"
    "the values given, one plan per row, with maglim's model or another.\n"
    "\n"
    "Each quantity takes a value, a list (1,2,5,10) or a range\n"
    "START..END[:STEP] (step 1 without one), with one unit at the end for\n"
    "the whole (150,200mm  1..4h  600..7200:600  200 mm); without a unit,\n"
    "the first one listed. The last option given varies fastest.\n"
    "An option may be shortened to any unique prefix (--exp 1h), or to one\n"
    "that was unique in version 2.0 (--ex), and take its value after =\n"
    "(--exposure=1h); given twice, the last one counts.\n");

const char *const usage_tail =
    N_("  --instruments FILE     the instruments file (by default\n"
    "                         $XDG_CONFIG_HOME/maglim/instruments.toml)\n"
    "  --list-instruments     show what the file names, and exit\n"
    "\n"
    "A night (with --target, or --ra and --dec, and a site's latitude and\n"
    "longitude):\n"
    "  --night DATE           a row for each step of the night that begins\n"
    "                         on the evening of DATE (YYYY-MM-DD) at the site,\n"
    "                         from the end of astronomical twilight to its\n"
    "                         start, and the night's best hour and depth\n"
    "  --step TIME            between the rows, whole minutes: s, min, h\n"
    "                         (10 min)\n"
    "  --min-altitude DEGREES the target's least altitude for a usable row\n"
    "                         (20)\n"
    "\n"
    "Light frames (FITS):\n"
    "  --measure FRAME...     the sky, its noise, the read noise and the FWHM\n"
    "                         of each frame, a row each, then their medians\n"
    "  --site-toml NAME       with --measure, the medians as [site.NAME]\n"
    "  --sky-from FRAME       the frames' median sky is the plans' (given\n"
    "  --fwhm-from FRAME      once a frame), or their median FWHM\n"
    "\n"
    "The model:\n"
    "  --model gaussian|maglim\n"
    "                         gaussian (the default): a Gaussian star in the\n"
    "                         box of pixels that detects it best, the way\n"
    "                         photometry counts; maglim: maglim's own model,\n"
    "                         a star detected in its brightest pixel\n"
    "  --phase random|centred\n"
    "                         under the Gaussian model, a star anywhere on\n"
    "                         its pixel (the default: each box's share\n"
    "                         averaged over its position) or centred on it\n"
    "\n"
    "Output:\n"
    "  --csv                  CSV (RFC 4180) in maglim's units instead of the\n"
    "                         table\n"
    "  --plot FILE.svg|FILE.png|-\n"
    "                         also plot the limiting magnitude (or with\n"
    "                         --reach the exposure) against the first\n"
    "                         quantity that varies, one curve per value of a\n"
    "                         second (20 at most); - draws it in the terminal\n"
    "                         instead of the table. Needs gnuplot.\n"
    "  --columns LIST         the columns of the table and the CSV, by their\n"
    "                         CSV names, in the order given\n"
    "  --x QUANTITY           the plot's x axis (an option's name, count);\n"
    "                         every other quantity that varies makes a curve\n"
    "                         for each combination\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when every plan was written, 1 when the output or the\n"
    "plot could not be written, 2 on a usage error.\n");

bool plot_target_valid(const std::string &target)
{
    auto ends_with = [&](const char *suffix) {
        const std::string s = suffix;
        return target.size() > s.size() &&
               target.compare(target.size() - s.size(), s.size(), s) == 0;
    };
    return target == "-" || ends_with(".svg") || ends_with(".png");
}

bool check_plot(const plan_request &request, std::string &message)
{
    if (!plot_target_valid(request.plot)) {
        message = formatted(_("--plot %s: give FILE.svg, FILE.png or - for "
                              "the terminal"),
                            quoted(request.plot).c_str());
        return false;
    }
    if (request.csv && request.plot == "-") {
        message = _("--csv and --plot - both take standard output; plot to a "
                    "FILE.svg or FILE.png beside the CSV");
        return false;
    }
    std::vector<quantity> varying;
    for (quantity q : request.order)
        if (request[q].size() > 1)
            varying.push_back(q);
    if (varying.empty()) {
        message = _("--plot: no quantity has several values to plot");
        return false;
    }
    // The x axis: --x's, or the first of numbers that varies.
    quantity x = quantity::fwhm;
    bool x_found = false;
    if (request.x_given) {
        x = request.x;
        if (is_item(x)) {
            message = formatted(_("--x %s: named items cannot be an axis; "
                                  "they make curves"),
                                info_of(x).option);
            return false;
        }
        if (request[x].size() < 2) {
            message = formatted(_("--x %s: %s has not several values"),
                                info_of(x).option, dashed(x).c_str());
            return false;
        }
        x_found = true;
    } else {
        if (varying.size() > 2) {
            std::string names;
            for (quantity q : varying)
                names += (names.empty() ? "" : ", ") + dashed(q);
            message = formatted(_("--plot: %zu quantities vary (%s); a plot "
                                  "shows two at most, unless --x names its "
                                  "axis"),
                                varying.size(), names.c_str());
            return false;
        }
        for (quantity q : varying)
            if (!x_found && !is_item(q)) {
                x = q;
                x_found = true;
            }
        if (!x_found) {
            message = _("--plot: only named items vary; an axis needs "
                        "numbers (--x)");
            return false;
        }
    }
    // A curve for each combination of the others.
    double curves = 1;
    std::string names;
    int curve_quantities = 0;
    for (quantity q : varying)
        if (q != x) {
            curves *= static_cast<double>(request[q].size());
            names += (names.empty() ? "" : _(" and ")) + dashed(q);
            ++curve_quantities;
        }
    if (curves > most_plot_curves) {
        message = formatted(
            curve_quantities == 1
                ? _("--plot: %.0f curves, one for each value of %s, are "
                    "more than a plot tells apart (%d at most); give fewer "
                    "values, or put it on the x axis with --x")
                : _("--plot: %.0f curves, one for each combination of %s, "
                    "are more than a plot tells apart (%d at most); give "
                    "fewer values, or put one on the x axis with --x"),
            curves, names.c_str(), most_plot_curves);
        return false;
    }
    // The points are held until gnuplot draws them.
    const double points = plan_count(request);
    if (points > most_plot_points) {
        message = formatted(_("--plot: %.0f plans are more than a plot shows "
                              "(a million at most)"),
                            points);
        return false;
    }
    return true;
}

// The entries of a comma-separated list, empty ones included.
std::vector<std::string> comma_list(const std::string &list)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        entries.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return entries;
        start = comma + 1;
    }
}

// The items that each --scope, --camera and --site names, as the wheel of
// their places, and the quantities they set marked given; an unknown name,
// or a quantity both an item and its option set, is a usage error.
bool take_items(plan_request &request, const std::string (&names)[item_kind_count],
                std::string &message)
{
    const int rig = static_cast<int>(item_kind::rig);
    // A rig's items come in its order: a rig's, then the others'.
    for (const int k : {rig, 0, 1, 2, 3, 5}) {
        if (names[k].empty() && !request.by_option[static_cast<int>(
                                    quantity_of(static_cast<item_kind>(k)))])
            continue;
        const item_kind kind = static_cast<item_kind>(k);
        const quantity q = quantity_of(kind);
        std::string known;
        for (const instrument &item : request.instruments)
            if (item.kind == kind)
                known += (known.empty() ? "" : ", ") + item.name;
        for (const std::string &name : comma_list(names[k])) {
            const instrument *found = nullptr;
            for (const instrument &item : request.instruments)
                if (item.kind == kind && item.name == name)
                    found = &item;
            if (found == nullptr) {
                message = formatted(
                    _("%s %s: no %s %s (%s)"), dashed(q).c_str(),
                    quoted(names[k]).c_str(), item_word(kind),
                    quoted(name).c_str(),
                    known.empty()
                        ? none_found(request.instruments_path,
                                     request.instruments_found, kind)
                              .c_str()
                        : known.c_str());
                return false;
            }
            request.items[k].push_back(found);
        }
        request.values[static_cast<int>(q)].runs = {
            places_run(request.items[k].size())};
        if (kind == item_kind::rig) {
            // Its items, each listed once, in the order first named.
            for (const instrument *each : request.items[k])
                for (const auto &[part_kind, part_name] : each->parts) {
                    const quantity part = quantity_of(part_kind);
                    if (request.by_option[static_cast<int>(part)]) {
                        message = formatted(_("give %s or %s, not both"),
                                            dashed(q).c_str(),
                                            dashed(part).c_str());
                        return false;
                    }
                    auto &list = request.items[static_cast<int>(part_kind)];
                    for (const instrument &item : request.instruments)
                        if (item.kind == part_kind && item.name == part_name &&
                            std::find(list.begin(), list.end(), &item) ==
                                list.end())
                            list.push_back(&item);
                }
        }
    }
    // What the items set, a rig's too, unless an option sets it over them.
    for (int k = 0; k < item_kind_count; ++k)
        for (const instrument *item : request.items[k])
            for (const auto &[set, value] : item->values)
                if (!overridden(request, set))
                    request.given[static_cast<int>(set)] = true;
    return true;
}

// q given the values of run, as if by its option: the first quantity of
// the order (the slowest wheel), or with first false the last.
void set_by_program(plan_request &request, quantity q, const value_run &run,
                    bool first)
{
    request.values[static_cast<int>(q)].runs = {run};
    request.given[static_cast<int>(q)] = true;
    request.by_option[static_cast<int>(q)] = true;
    request.order.insert(first ? request.order.begin() : request.order.end(),
                         q);
}

// Whether every row has q: by its option, or by every item of a kind
// that sets it.
bool every_row_has(const plan_request &request, quantity q)
{
    if (request.by_option[static_cast<int>(q)])
        return true;
    for (const auto &list : request.items)
        if (!list.empty() &&
            std::all_of(list.begin(), list.end(), [q](const instrument *item) {
                return item->value_of(q) != nullptr;
            }))
            return true;
    return false;
}

// A single value for the options that are not quantities of the plans.
bool one_value(const char *option, const char *text,
               const quantity_rules &rules, double &value,
               std::string &message)
{
    value_list values;
    std::string reason;
    if (!parse_values(text, rules, values, reason)) {
        message = formatted(_("%s %s: %s"), option, quoted(text).c_str(),
                            reason.c_str());
        return false;
    }
    if (values.size() != 1) {
        message = formatted(_("%s %s: give one value"), option,
                            quoted(text).c_str());
        return false;
    }
    value = values.runs[0].start;
    return true;
}

// The checks of where the plans look, and when.
bool check_sky(plan_request &request, std::string &message)
{
    const auto by_option = [&request](quantity q) {
        return request.by_option[static_cast<int>(q)];
    };
    const auto conflict = [&](quantity a, quantity b) {
        if (by_option(a) && by_option(b)) {
            message = formatted(_("give %s or %s, not both"),
                                dashed(a).c_str(), dashed(b).c_str());
            return true;
        }
        return false;
    };
    if (conflict(quantity::altitude, quantity::airmass) ||
        conflict(quantity::moon_phase, quantity::moon_angle))
        return false;
    const bool targeted = request.has(quantity::ra) || request.has(quantity::dec);
    if (targeted && !(every_row_has(request, quantity::ra) &&
                      every_row_has(request, quantity::dec))) {
        message = _("--ra and --dec: give both, or a --target");
        return false;
    }
    const bool timed = request.has(quantity::time) || request.night_given;
    if (request.night_given && by_option(quantity::time)) {
        message = _("give --at or --night, not both");
        return false;
    }
    if (!request.night_given && (request.step_given ||
                                 request.min_altitude_given)) {
        message = formatted(_("%s: for a --night, not given"),
                            request.step_given ? "--step" : "--min-altitude");
        return false;
    }
    if (timed) {
        const char *const instant = request.night_given ? "--night" : "--at";
        if (!targeted) {
            message = formatted(_("%s: name a --target, or give --ra and "
                                  "--dec"),
                                instant);
            return false;
        }
        for (const quantity q :
             {quantity::altitude, quantity::airmass, quantity::moon_phase,
              quantity::moon_angle, quantity::moon_separation,
              quantity::moon_altitude})
            if (by_option(q)) {
                message = formatted(
                    _("%s: computed for the instant of %s; give one or the "
                      "other"),
                    dashed(q).c_str(), instant);
                return false;
            }
        for (const quantity q : {quantity::latitude, quantity::longitude})
            if (!every_row_has(request, q)) {
                message = formatted(
                    _("%s: the Sun and the Moon need the site's %s (a "
                      "site's key, or %s)"),
                    instant, info_of(q).option, dashed(q).c_str());
                return false;
            }
    } else {
        const bool moon = by_option(quantity::moon_phase) ||
                          by_option(quantity::moon_angle) ||
                          by_option(quantity::moon_separation) ||
                          by_option(quantity::moon_altitude);
        if (moon && !((by_option(quantity::moon_phase) ||
                       by_option(quantity::moon_angle)) &&
                      by_option(quantity::moon_separation) &&
                      by_option(quantity::moon_altitude))) {
            message = _("the Moon: give --moon-phase (or --moon-angle), "
                        "--moon-separation and --moon-altitude, or --at an "
                        "instant");
            return false;
        }
        if (targeted) {
            message = _("--target, --ra and --dec: give the instant (--at or "
                        "--night) at which to look at it");
            return false;
        }
    }
    if (request.night_given) {
        if (by_option(quantity::reach) ||
            by_option(quantity::surface_snr_reach)) {
            message = _("--night plans an exposure at each step; give "
                        "--exposure, not --reach or --surface-snr");
            return false;
        }
        // The steps, as the places of the time's wheel; a step past the
        // night's end is no plan.
        set_by_program(request, quantity::time,
                       places_run(static_cast<std::uint64_t>(
                                      86400 / request.step_s) +
                                  1),
                       false);
        if (request.plot_given) {
            request.x = quantity::time;
            request.x_given = true;
        }
    }
    return true;
}

// Whole-request checks, once every option has been read.
bool check_request(plan_request &request, std::string &message)
{
    if (request.night_given) {
        // One hour in one sub unless the plan says.
        const auto fill = [&request](quantity q, quantity instead,
                                     double value) {
            if (!request.has(q) && !request.has(instead))
                set_by_program(request, q, single_value_run(value), true);
        };
        fill(quantity::exposure, quantity::reach, 3600);
        fill(quantity::count, quantity::sub_exposure, 1);
    }
    auto conflict = [&](quantity a, quantity b) {
        if (request.by_option[static_cast<int>(a)] &&
            request.by_option[static_cast<int>(b)]) {
            message = formatted(_("give %s or %s, not both"),
                                dashed(a).c_str(), dashed(b).c_str());
            return true;
        }
        return false;
    };
    if (conflict(quantity::focal_ratio, quantity::focal_length) ||
        conflict(quantity::exposure, quantity::reach) ||
        conflict(quantity::count, quantity::sub_exposure) ||
        conflict(quantity::exposure, quantity::surface_snr_reach) ||
        conflict(quantity::reach, quantity::surface_snr_reach))
        return false;
    const auto by_option = [&request](quantity q) {
        return request.by_option[static_cast<int>(q)];
    };
    if (by_option(quantity::surface_snr_reach) &&
        !by_option(quantity::surface) && !by_option(quantity::line_surface)) {
        message = _("--surface-snr: give the --surface or --line-surface "
                    "whose pixel is to reach it");
        return false;
    }
    if (by_option(quantity::surface_snr_reach) && by_option(quantity::surface) &&
        by_option(quantity::line_surface)) {
        message = _("--surface-snr: give --surface or --line-surface, not "
                    "both");
        return false;
    }
    if (by_option(quantity::line_surface) && !by_option(quantity::wavelength)) {
        // Every row's band needs its wavelength: a filter's, or given.
        const auto &rigs = request.items[static_cast<int>(item_kind::rig)];
        const bool every_row =
            rigs.empty()
                ? !request.items[static_cast<int>(item_kind::filter)].empty()
                : std::all_of(rigs.begin(), rigs.end(), [](const auto *rig) {
                      return std::any_of(
                          rig->parts.begin(), rig->parts.end(),
                          [](const auto &part) {
                              return part.first == item_kind::filter;
                          });
                  });
        if (!every_row) {
            message = _("--line-surface: a line needs a filter's wavelength "
                        "(--filter, a rig with one, or --wavelength)");
            return false;
        }
    }
    if (request.phase_given && request.model == model_kind::maglim) {
        message = _("--phase: maglim's model counts the brightest pixel, "
                    "wherever the star falls; give --model gaussian");
        return false;
    }
    if (request.has(quantity::offset)) {
        // The offset stays below what the fewest bits count.
        double most_offset = 0, fewest_bits = 32;
        const auto extremes = [&](quantity q, double &extreme, bool most) {
            for (const value_run &run : request[q].runs)
                for (const double v : {run.start, run.end})
                    extreme = most ? std::fmax(extreme, v) : std::fmin(extreme, v);
            for (const auto &list : request.items)
                for (const instrument *item : list)
                    if (const double *v = item->value_of(q))
                        extreme = most ? std::fmax(extreme, *v)
                                       : std::fmin(extreme, *v);
        };
        extremes(quantity::offset, most_offset, true);
        if (request.has(quantity::bits))
            extremes(quantity::bits, fewest_bits, false);
        else
            fewest_bits = 16;
        if (!(most_offset < std::ldexp(1.0, static_cast<int>(fewest_bits)))) {
            message = formatted(_("--offset %g: at or above the %.0f that %g "
                                  "bits count"),
                                most_offset,
                                std::ldexp(1.0, static_cast<int>(fewest_bits)),
                                fewest_bits);
            return false;
        }
    }
    const struct {
        quantity needed, instead;
    } required[] = {
        {quantity::fwhm, quantity::fwhm},
        {quantity::aperture, quantity::aperture},
        {quantity::focal_ratio, quantity::focal_length},
        {quantity::pixel, quantity::pixel},
        {quantity::exposure, quantity::reach},
        {quantity::count, quantity::sub_exposure},
    };
    for (const auto &r : required) {
        const auto sets = [&](const instrument *item) {
            return item->value_of(r.needed) || item->value_of(r.instead);
        };
        if (request.by_option[static_cast<int>(r.needed)] ||
            request.by_option[static_cast<int>(r.instead)] ||
            (r.needed == quantity::exposure &&
             by_option(quantity::surface_snr_reach)))
            continue;
        // Set by a list of items: by every one of them.
        std::string lacking;
        for (const auto &list : request.items)
            if (std::any_of(list.begin(), list.end(), sets))
                for (const instrument *item : list)
                    if (!sets(item) && lacking.empty())
                        lacking = formatted(_("%s %s sets none"),
                                            item_word(item->kind),
                                            item->name.c_str());
        if ((request.has(r.needed) || request.has(r.instead)) &&
            lacking.empty())
            continue;
        const std::string option =
            r.instead != r.needed
                ? formatted(_("%s (or %s)"), dashed(r.needed).c_str(),
                            dashed(r.instead).c_str())
                : dashed(r.needed);
        // TRANSLATORS: the second %s is a quantity's description (such as
        // "aperture diameter"), whose translation may carry its article.
        message = formatted(_("missing %s: the %s"), option.c_str(),
                            translated(info_of(r.needed).description));
        if (!lacking.empty())
            message += " (" + lacking + ")";
        return false;
    }
    if (!check_sky(request, message))
        return false;
    if (request.x_given && !request.plot_given) {
        message = formatted(_("--x %s: an axis is for --plot, not given"),
                            info_of(request.x).option);
        return false;
    }
    return !request.plot_given || check_plot(request, message);
}

// The long options of maglim-plan 2.0: a prefix that was unique among
// them keeps its meaning where options added since share it ("--ex" is
// still --exposure beside --extinction, "--fw" --fwhm beside --fwhm-from).
const char *const options_of_2_0[] = {
    "fwhm", "aperture", "focal-ratio", "focal-length", "pixel", "exposure",
    "reach", "surface-snr", "count", "sub-exposure", "read-noise", "dark",
    "sky", "snr", "zero-point", "obstruction", "binning", "qe", "throughput",
    "wavelength", "bandwidth", "transmission", "full-well", "gain", "offset",
    "bits", "noise-margin", "star", "surface", "line-surface", "scope",
    "camera", "site", "filter", "rig", "csv", "plot", "model", "instruments",
    "list-instruments", "x", "phase", "columns", "help", "version"};

// The arguments with each such prefix written out; values of options
// are left as they are.
void expand_old_prefixes(const std::vector<option> &options,
                         std::vector<std::string> &arguments)
{
    bool value_next = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string &argument = arguments[i];
        if (value_next) {
            value_next = false;
            continue;
        }
        if (argument == "--")
            return;
        if (argument.compare(0, 2, "--") != 0 || argument.size() == 2)
            continue;
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals - 2);
        const option *exact = nullptr;
        std::vector<const option *> matches;
        for (const option &o : options)
            if (o.name != nullptr && std::strncmp(o.name, name.c_str(),
                                                  name.size()) == 0) {
                matches.push_back(&o);
                if (name == o.name)
                    exact = &o;
            }
        const option *chosen = exact;
        if (chosen == nullptr && matches.size() > 1) {
            std::vector<const option *> old_matches;
            for (const option *o : matches)
                for (const char *old : options_of_2_0)
                    if (std::strcmp(o->name, old) == 0)
                        old_matches.push_back(o);
            // Ambiguous in 2.0 too: getopt says so.
            if (old_matches.size() == 1)
                chosen = old_matches[0];
            if (chosen != nullptr)
                argument = "--" + std::string(chosen->name) +
                           (equals == std::string::npos ? ""
                                                        : argument.substr(equals));
        }
        if (chosen == nullptr && matches.size() == 1)
            chosen = matches[0];
        value_next = chosen != nullptr && chosen->has_arg == required_argument &&
                     equals == std::string::npos;
    }
}

// How many single-letter edits turn a into b.
std::size_t edit_distance(const std::string &a, const std::string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The long option that an unknown --name was most likely meant to be:
// underscores for dashes, letters in another case, two letters off at
// most. Empty when none is near.
std::string nearest_option(const std::vector<option> &options,
                           const char *argument)
{
    std::string name = argument + 2;
    name = name.substr(0, name.find('='));
    for (char &c : name) {
        c = c == '_' ? '-' : static_cast<char>(std::tolower(
                                 static_cast<unsigned char>(c)));
    }
    std::string best;
    std::size_t best_distance = name.size() <= 4 ? 2 : 3;
    for (const option &o : options) {
        if (o.name == nullptr)
            continue;
        const std::size_t distance = edit_distance(name, o.name);
        if (distance < best_distance) {
            best_distance = distance;
            best = o.name;
        }
    }
    return best;
}

bool is_unknown_long_option(const std::vector<option> &options,
                            const char *argument)
{
    if (std::strncmp(argument, "--", 2) != 0 || argument[2] == '\0')
        return false;
    const std::string name = std::string(argument + 2).substr(
        0, std::string(argument + 2).find('='));
    for (const option &o : options)
        if (o.name != nullptr && std::strncmp(o.name, name.c_str(),
                                              name.size()) == 0)
            return false;  // known, or an ambiguous or valueless prefix
    return true;
}

}  // namespace


std::string synopsis_text() { return _(synopsis); }

std::string usage_text()
{
    std::string text = std::string(_(synopsis)) + _(usage_head);
    for (int i = 0; i < option_quantity_count; ++i) {
        if (i == 0)
            text += _("\nThe telescope, camera and plan:\n");
        if (info_of(static_cast<quantity>(i)).option == std::string("read-noise"))
            text += _("\nThe camera and the sky (maglim's own values unless "
                      "given):\n");
        if (info_of(static_cast<quantity>(i)).option == std::string("qe"))
            text += _("\nThe band and what it loses (with any of them and no "
                      "zero point,\nthe zero point follows from them; V "
                      "unless a filter is given):\n");
        if (info_of(static_cast<quantity>(i)).option == std::string("full-well"))
            text += _("\nSaturation (a full well or a gain shows the "
                      "brightest star that a\nsub leaves unclipped):\n");
        if (info_of(static_cast<quantity>(i)).option == std::string("noise-margin"))
            text += _("\nMore answers:\n");
        if (info_of(static_cast<quantity>(i)).option == std::string("latitude"))
            text += _("\nThe sky at the target (the zenith's, with nothing lost to the "
                      "air,\nunless an altitude, an airmass, the Moon or a "
                      "target is given):\n");
        if (info_of(static_cast<quantity>(i)).option == std::string("scope"))
            text += _("\nThe observer's own gear, named in the instruments "
                      "file (a list of names\nvaries as one quantity):\n");
        std::string line = std::string("  --") + info_of(static_cast<quantity>(i)).option + " " +
                           _("VALUES");
        line.resize(std::max<std::size_t>(line.size() + 1, 25), ' ');
        for (const char *c = translated(info_of(static_cast<quantity>(i)).help_values);
             *c != '\0'; ++c)
            line += *c == '\n' ? std::string("\n") + std::string(25, ' ')
                               : std::string(1, *c);
        text += line + "\n";
    }
    return text + _(usage_tail);
}


parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message)
{
    if (argc < 2)
        return parse_outcome::no_arguments;
    std::vector<option> options;
    for (int i = 0; i < option_quantity_count; ++i)
        options.push_back({info_of(static_cast<quantity>(i)).option, required_argument, nullptr, i});
    options.push_back({"csv", no_argument, nullptr, csv_code});
    options.push_back({"plot", required_argument, nullptr, plot_code});
    options.push_back({"model", required_argument, nullptr, model_code});
    options.push_back(
        {"instruments", required_argument, nullptr, instruments_code});
    options.push_back(
        {"list-instruments", no_argument, nullptr, list_instruments_code});
    options.push_back({"x", required_argument, nullptr, x_code});
    options.push_back({"phase", required_argument, nullptr, phase_code});
    options.push_back({"columns", required_argument, nullptr, columns_code});
    options.push_back({"night", required_argument, nullptr, night_code});
    options.push_back({"measure", no_argument, nullptr, measure_code});
    options.push_back({"sky-from", required_argument, nullptr, sky_from_code});
    options.push_back(
        {"fwhm-from", required_argument, nullptr, fwhm_from_code});
    options.push_back(
        {"site-toml", required_argument, nullptr, site_toml_code});
    options.push_back({"step", required_argument, nullptr, step_code});
    options.push_back(
        {"min-altitude", required_argument, nullptr, min_altitude_code});
    options.push_back({"help", no_argument, nullptr, help_code});
    options.push_back({"version", no_argument, nullptr, version_code});
    options.push_back({nullptr, 0, nullptr, 0});

    // getopt names the program in its messages by argv[0], whatever path
    // it was started by.
    std::string instruments_path = default_instruments_path();
    bool instruments_named = false;
    std::string item_names[item_kind_count];
    std::vector<std::string> texts(argv, argv + argc);
    expand_old_prefixes(options, texts);
    std::vector<char *> arguments;
    for (std::string &text : texts)
        arguments.push_back(text.data());
    char program_name[] = "maglim-plan";
    arguments[0] = program_name;
    arguments.push_back(nullptr);
    optind = 1;
    int code;
    while ((code = getopt_long(argc, arguments.data(), "", options.data(),
                               nullptr)) != -1) {
        if (code == '?') {
            // getopt said why; a near miss gets a hint.
            message.clear();
            const int index = optind - 1;
            if (index >= 1 &&
                is_unknown_long_option(options, arguments[index])) {
                const char *argument = arguments[index];
                const std::string near = nearest_option(options, argument);
                if (!near.empty())
                    message = formatted(_("did you mean --%s?"), near.c_str());
            }
            return parse_outcome::usage_error;
        }
        if (code == help_code)
            return parse_outcome::help;
        if (code == version_code)
            return parse_outcome::version;
        if (code == csv_code) {
            request.csv = true;
            continue;
        }
        if (code == model_code) {
            if (std::strcmp(optarg, "maglim") == 0) {
                request.model = model_kind::maglim;
            } else if (std::strcmp(optarg, "gaussian") == 0) {
                request.model = model_kind::gaussian;
            } else {
                message = formatted(_("--model %s: give maglim or gaussian"),
                                    quoted(optarg).c_str());
                return parse_outcome::usage_error;
            }
            continue;
        }
        if (code == phase_code) {
            if (std::strcmp(optarg, "random") == 0) {
                request.phase = star_phase::random;
            } else if (std::strcmp(optarg, "centred") == 0) {
                request.phase = star_phase::centred;
            } else {
                message = formatted(_("--phase %s: give random or centred"),
                                    quoted(optarg).c_str());
                return parse_outcome::usage_error;
            }
            request.phase_given = true;
            continue;
        }
        if (code == columns_code) {
            request.columns_given = true;
            request.columns.clear();
            for (const std::string &name : comma_list(optarg)) {
                if (std::find(request.columns.begin(), request.columns.end(),
                              name) != request.columns.end()) {
                    message = formatted(_("--columns %s: %s twice"),
                                        quoted(optarg).c_str(),
                                        quoted(name).c_str());
                    return parse_outcome::usage_error;
                }
                request.columns.push_back(name);
            }
            continue;
        }
        if (code == measure_code) {
            request.measure = true;
            continue;
        }
        if (code == sky_from_code || code == fwhm_from_code) {
            (code == sky_from_code ? request.sky_from : request.fwhm_from)
                .push_back(optarg);
            continue;
        }
        if (code == site_toml_code) {
            request.site_toml = optarg;
            const std::string fault = name_fault(request.site_toml);
            if (!fault.empty()) {
                message = formatted(_("%s %s: %s"), "--site-toml",
                                    quoted(optarg).c_str(), fault.c_str());
                return parse_outcome::usage_error;
            }
            continue;
        }
        if (code == night_code) {
            std::string reason;
            if (!parse_date(optarg, request.night_date_s, reason)) {
                message = formatted(_("%s %s: %s"), "--night",
                                    quoted(optarg).c_str(), reason.c_str());
                return parse_outcome::usage_error;
            }
            request.night_given = true;
            continue;
        }
        if (code == step_code) {
            static const quantity_rules step_rules = {
                {{"s", 1, 0}, {"min", 60, 0}, {"h", 36, 2}},
                false, quantity_rules::above_zero, 43200, false, 60};
            if (!one_value("--step", optarg, step_rules, request.step_s,
                           message))
                return parse_outcome::usage_error;
            request.step_given = true;
            if (request.step_s != std::floor(request.step_s / 60) * 60) {
                message = formatted(_("--step %s: give whole minutes"),
                                    quoted(optarg).c_str());
                return parse_outcome::usage_error;
            }
            continue;
        }
        if (code == min_altitude_code) {
            if (!one_value("--min-altitude", optarg,
                           info_of(quantity::altitude).rules,
                           request.min_altitude_deg, message))
                return parse_outcome::usage_error;
            request.min_altitude_given = true;
            continue;
        }
        if (code == plot_code) {
            request.plot = optarg;
            request.plot_given = true;
            continue;
        }
        if (code == x_code) {
            int found = 0;
            while (found < option_quantity_count &&
                   std::strcmp(optarg, info_of(static_cast<quantity>(found)).option) != 0)
                ++found;
            if (found == option_quantity_count) {
                std::string names;
                for (int i = 0; i < option_quantity_count; ++i)
                    if (!is_item(static_cast<quantity>(i)))
                        names += (names.empty() ? "" : ", ") +
                                 std::string(info_of(static_cast<quantity>(i)).option);
                message = formatted(_("--x %s: not a quantity (%s)"),
                                    quoted(optarg).c_str(), names.c_str());
                return parse_outcome::usage_error;
            }
            request.x = static_cast<quantity>(found);
            request.x_given = true;
            continue;
        }
        if (code == instruments_code) {
            instruments_path = optarg;
            instruments_named = true;
            continue;
        }
        if (code == list_instruments_code) {
            request.list_instruments = true;
            continue;
        }
        const quantity q = static_cast<quantity>(code);
        std::string reason;
        if (is_item(q)) {
            item_names[code - static_cast<int>(quantity::scope)] = optarg;
        } else if (!parse_quantity(q, optarg, request.values[code], reason)) {
            // TRANSLATORS: the option, its value, then why it is refused.
            message = formatted(_("%s %s: %s"), dashed(q).c_str(),
                                quoted(optarg).c_str(), reason.c_str());
            return parse_outcome::usage_error;
        }
        request.given[code] = true;
        request.by_option[code] = true;
        request.order.erase(
            std::remove(request.order.begin(), request.order.end(), q),
            request.order.end());
        request.order.push_back(q);
    }
    if (request.measure) {
        request.frames.assign(arguments.begin() + optind,
                              arguments.begin() + argc);
        if (request.frames.empty()) {
            message = _("--measure: name the frames to measure");
            return parse_outcome::usage_error;
        }
    } else if (optind < argc) {
        message = formatted(_("unexpected argument %s: every value follows "
                              "its option"),
                            quoted(arguments[optind]).c_str());
        return parse_outcome::usage_error;
    }
    if (!request.site_toml.empty() && !request.measure) {
        message = _("--site-toml: for --measure, not given");
        return parse_outcome::usage_error;
    }
    bool items_named = false;
    for (const std::string &names : item_names)
        items_named = items_named || !names.empty();
    if (items_named || request.list_instruments || instruments_named) {
        request.instruments_path = instruments_path;
        if (!read_instruments(instruments_path, instruments_named,
                              request.instruments, request.instruments_found,
                              message))
            return parse_outcome::usage_error;
    }
    if (request.list_instruments)
        return parse_outcome::list_instruments;
    if (!take_items(request, item_names, message))
        return parse_outcome::usage_error;
    if (request.measure)
        return parse_outcome::measure;
    // The frames' medians are the sky and the FWHM: main measures them,
    // and puts them in place of these.
    for (const auto &[frames, q] :
         {std::pair{&request.sky_from, quantity::sky},
          std::pair{&request.fwhm_from, quantity::fwhm}}) {
        if (frames->empty())
            continue;
        if (request.by_option[static_cast<int>(q)]) {
            message = formatted(_("give %s or %s, not both"),
                                q == quantity::sky ? "--sky-from"
                                                   : "--fwhm-from",
                                dashed(q).c_str());
            return parse_outcome::usage_error;
        }
        set_by_program(request, q, single_value_run(1), true);
    }
    return check_request(request, message) ? parse_outcome::plans
                                           : parse_outcome::usage_error;
}
