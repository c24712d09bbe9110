// The rules of a whole request, once its options are read: the items
// named, the quantities that the program sets, and what every plan, and
// the plot, need.
#include "request_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "ephemeris.h"
#include "gain_setting.h"
#include "local_time.h"
#include "sky_model.h"
#include "translation.h"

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

namespace {

constexpr double most_plot_points = 1e6;

bool plot_target_valid(const std::string &target)
{
    auto ends_with = [&](const char *suffix) {
        const std::string s = suffix;
        return target.size() > s.size() &&
               target.compare(target.size() - s.size(), s.size(), s) == 0;
    };
    return target == "-" || ends_with(".svg") || ends_with(".png");
}

// The plot's x axis: --x's, or the first quantity of numbers that varies.
bool plot_axis(const plan_request &request,
               const std::vector<quantity> &varying, quantity &x,
               std::string &message)
{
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
        return true;
    }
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
        if (!is_item(q)) {
            x = q;
            return true;
        }
    message = _("--plot: only named items vary; an axis needs numbers (--x)");
    return false;
}

// A curve for each combination of the quantities that vary beside x: no
// more than a plot tells apart.
bool check_curves(const plan_request &request,
                  const std::vector<quantity> &varying, quantity x,
                  std::string &message)
{
    double curves = 1;
    std::string names;
    int curve_quantities = 0;
    for (quantity q : varying)
        if (q != x) {
            curves *= static_cast<double>(request[q].size());
            names += (names.empty() ? "" : _(" and ")) + dashed(q);
            ++curve_quantities;
        }
    if (curves <= most_plot_curves)
        return true;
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
    // A colour camera's channels are curves, never the axis: what varies
    // besides them makes the plot.
    std::vector<quantity> varying, plotted;
    for (quantity q : request.order)
        if (request[q].size() > 1) {
            varying.push_back(q);
            if (q != quantity::channel)
                plotted.push_back(q);
        }
    if (plotted.empty()) {
        message = _("--plot: no quantity has several values to plot");
        return false;
    }
    quantity x = quantity::fwhm;
    if (!plot_axis(request, plotted, x, message) ||
        !check_curves(request, varying, x, message))
        return false;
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
    if (request.given_by_option(q))
        return true;
    for (const auto &list : request.items)
        if (!list.empty() &&
            std::all_of(list.begin(), list.end(), [q](const instrument *item) {
                return item->value_of(q) != nullptr;
            }))
            return true;
    return false;
}

// Two options of which one is to be given.
bool conflict(const plan_request &request, quantity a, quantity b,
              std::string &message)
{
    if (!request.given_by_option(a) || !request.given_by_option(b))
        return false;
    message = formatted(_("give %s or %s, not both"), dashed(a).c_str(),
                        dashed(b).c_str());
    return true;
}

// --at or --night: a target, no place or Moon of its own, and the site's
// latitude and longitude for the Sun and the Moon.
bool check_instant(const plan_request &request, bool targeted,
                   std::string &message)
{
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
        if (request.given_by_option(q)) {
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
    return true;
}

// Without an instant: the Moon given whole or not at all, and no target.
bool check_without_instant(const plan_request &request, bool targeted,
                           std::string &message)
{
    const bool phase = request.given_by_option(quantity::moon_phase) ||
                       request.given_by_option(quantity::moon_angle);
    const bool place = request.given_by_option(quantity::moon_separation) &&
                       request.given_by_option(quantity::moon_altitude);
    const bool moon = phase || request.given_by_option(quantity::moon_separation) ||
                      request.given_by_option(quantity::moon_altitude);
    if (moon && !(phase && place)) {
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
    return true;
}

// --night: an exposure at each step, the steps the places of the time's
// wheel (a step past the night's end is no plan), and the time on the
// plot's axis.
bool take_night_steps(plan_request &request, std::string &message)
{
    const bool seeks = request.given_by_option(quantity::reach) ||
                       request.given_by_option(quantity::surface_snr_reach);
    if (seeks && !request.summary) {
        message = _("--night plans an exposure at each step; give "
                    "--exposure, not --reach or --surface-snr");
        return false;
    }
    if (seeks && !request.given_by_option(quantity::sub_exposure)) {
        message = _("--summary with --reach or --surface-snr stacks the "
                    "nights' subs: give --sub-exposure");
        return false;
    }
    // The nights' stacks are of a star and of --surface, not of a line.
    if (request.summary &&
        request.given_by_option(quantity::surface_snr_reach) &&
        request.given_by_option(quantity::line_surface)) {
        message = _("--summary with --surface-snr stacks the nights for "
                    "--surface, not --line-surface");
        return false;
    }
    if (request.summary && request.x_given) {
        message = formatted(_("--x %s: --summary plots the nights against "
                              "their date"),
                            info_of(request.x).option);
        return false;
    }
    // Each night's steps, one night after another.
    set_by_program(request, quantity::time,
                   places_run(night_step_count(request) *
                              request.night_dates_s.size()),
                   false);
    if (request.plot_given) {
        request.x = quantity::time;
        request.x_given = true;
    }
    return true;
}

// --airmass up to the horizon's, where Kasten & Young's formula ends.
bool check_airmass(const plan_request &request, std::string &message)
{
    // Only its option gives it.
    double most = 1;
    for (const value_run &run : request[quantity::airmass].runs)
        most = std::fmax(most, std::fmax(run.start, run.end));
    if (!(most > kasten_young_horizon_airmass))
        return true;
    // TRANSLATORS: the airmass given, then the horizon's.
    message = formatted(_("--airmass %g: at most %.1f, the airmass at the "
                          "horizon"),
                        most, kasten_young_horizon_airmass);
    return false;
}

// The checks of where the plans look, and when.
bool check_sky(plan_request &request, std::string &message)
{
    if (conflict(request, quantity::altitude, quantity::airmass, message) ||
        conflict(request, quantity::moon_phase, quantity::moon_angle, message) ||
        !check_airmass(request, message))
        return false;
    const bool targeted = request.has(quantity::ra) || request.has(quantity::dec);
    if (targeted && !(every_row_has(request, quantity::ra) &&
                      every_row_has(request, quantity::dec))) {
        message = _("--ra and --dec: give both, or a --target");
        return false;
    }
    if (request.night_given && request.given_by_option(quantity::time)) {
        message = _("give --at or --night, not both");
        return false;
    }
    const bool timed = request.has(quantity::time) || request.night_given;
    if (!(timed ? check_instant(request, targeted, message)
                : check_without_instant(request, targeted, message)))
        return false;
    return !request.night_given || take_night_steps(request, message);
}

// The pairs of options of which one is given, and the surface that
// --surface-snr asks of.
bool check_alternatives(const plan_request &request, std::string &message)
{
    if (conflict(request, quantity::focal_ratio, quantity::focal_length, message) ||
        conflict(request, quantity::exposure, quantity::reach, message) ||
        conflict(request, quantity::count, quantity::sub_exposure, message) ||
        conflict(request, quantity::exposure, quantity::surface_snr_reach,
                 message) ||
        conflict(request, quantity::reach, quantity::surface_snr_reach, message))
        return false;
    if (!request.given_by_option(quantity::surface_snr_reach))
        return true;
    const bool surface = request.given_by_option(quantity::surface);
    const bool line = request.given_by_option(quantity::line_surface);
    if (!surface && !line) {
        message = _("--surface-snr: give the --surface or --line-surface "
                    "whose pixel is to reach it");
        return false;
    }
    if (surface && line) {
        message = _("--surface-snr: give --surface or --line-surface, not "
                    "both");
        return false;
    }
    return true;
}

// A line's band needs its wavelength in every row: a filter's, or given.
bool check_line_wavelength(const plan_request &request, std::string &message)
{
    if (!request.given_by_option(quantity::line_surface) ||
        request.given_by_option(quantity::wavelength))
        return true;
    const auto &rigs = request.items[static_cast<int>(item_kind::rig)];
    const bool every_row =
        rigs.empty()
            ? !request.items[static_cast<int>(item_kind::filter)].empty()
            : std::all_of(rigs.begin(), rigs.end(), [](const auto *rig) {
                  return std::any_of(rig->parts.begin(), rig->parts.end(),
                                     [](const auto &part) {
                                         return part.first == item_kind::filter;
                                     });
              });
    if (every_row)
        return true;
    message = _("--line-surface: a line needs a filter's wavelength "
                "(--filter, a rig with one, or --wavelength)");
    return false;
}

// The most (most true) or the least value of q, by its option and by the
// items named.
void widen_to(const plan_request &request, quantity q, double &extreme,
              bool most)
{
    const auto take = [&](double v) {
        extreme = most ? std::fmax(extreme, v) : std::fmin(extreme, v);
    };
    for (const value_run &run : request[q].runs) {
        take(run.start);
        take(run.end);
    }
    for (const auto &list : request.items)
        for (const instrument *item : list)
            if (const double *v = item->value_of(q))
                take(*v);
    // The cameras' settings named.
    for (const instrument *camera :
         request.items[static_cast<int>(item_kind::camera)])
        for (const instrument *named :
             request.items[static_cast<int>(item_kind::setting)])
            if (const camera_setting *setting = camera->setting_of(named->name))
                for (const auto &[set, value] : setting->values)
                    if (set == q && !overridden(request, q))
                        take(value);
}

// The offset stays below what the fewest bits count.
bool check_offset(const plan_request &request, std::string &message)
{
    if (!request.has(quantity::offset))
        return true;
    double most_offset = 0, fewest_bits = 32;
    widen_to(request, quantity::offset, most_offset, true);
    if (request.has(quantity::bits))
        widen_to(request, quantity::bits, fewest_bits, false);
    else
        fewest_bits = 16;
    const double counted = std::ldexp(1.0, static_cast<int>(fewest_bits));
    if (most_offset < counted)
        return true;
    message = formatted(_("--offset %g: at or above the %.0f that %g bits "
                          "count"),
                        most_offset, counted, fewest_bits);
    return false;
}

// Every row has what the model needs, by its option or by every item of
// a list that sets it.
bool check_required(const plan_request &request, std::string &message)
{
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
        if (request.given_by_option(r.needed) || request.given_by_option(r.instead) ||
            (r.needed == quantity::exposure &&
             request.given_by_option(quantity::surface_snr_reach)))
            continue;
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
    return true;
}

// --psf and --beta shape the Gaussian model's star: a beta is a Moffat's,
// and the frames' FWHM is one's unless --psf says otherwise.
bool check_profile(plan_request &request, std::string &message)
{
    if (request.model == model_kind::maglim &&
        (request.psf_given || request.beta_given)) {
        message = formatted(_("%s: maglim's model has no star's profile; "
                              "give --model gaussian"),
                            request.psf_given ? "--psf" : "--beta");
        return false;
    }
    if (request.beta_given && request.psf_given &&
        request.profile.psf == star_psf::gaussian) {
        message = _("--beta: a Moffat star's exponent, not with --psf "
                    "gaussian");
        return false;
    }
    if (!request.psf_given && request.model == model_kind::gaussian &&
        (request.beta_given || !request.fwhm_from.empty()))
        request.profile.psf = star_psf::moffat;
    return true;
}

// --setting's settings, each once (100 and 100.0 are one), as items of
// their own, and what the cameras named set under them marked given.
bool take_settings(plan_request &request, const std::string &names,
                   std::string &message)
{
    const int k = static_cast<int>(item_kind::setting);
    // --calibrate's is its frames' setting, no camera's.
    if (request.calibrate ||
        (names.empty() && !request.given_by_option(quantity::setting)))
        return true;
    request.settings.clear();
    for (const std::string &name : comma_list(names)) {
        std::string fault = name_fault(name);
        for (const instrument &before : request.settings)
            if (fault.empty() && same_setting(before.name, name))
                fault = formatted(_("%s is %s again"), quoted(name).c_str(),
                                  quoted(before.name).c_str());
        if (!fault.empty()) {
            message = formatted(_("%s %s: %s"), "--setting",
                                quoted(names).c_str(), fault.c_str());
            return false;
        }
        instrument setting;
        setting.kind = item_kind::setting;
        setting.name = name;
        request.settings.push_back(setting);
    }
    request.items[k].clear();
    for (const instrument &setting : request.settings)
        request.items[k].push_back(&setting);
    request.values[static_cast<int>(quantity::setting)].runs = {
        places_run(request.items[k].size())};
    for (const instrument *camera :
         request.items[static_cast<int>(item_kind::camera)])
        for (const instrument *named : request.items[k])
            if (const camera_setting *setting = camera->setting_of(named->name))
                for (const auto &[set, value] : setting->values)
                    if (!overridden(request, set))
                        request.given[static_cast<int>(set)] = true;
    return true;
}

// --setting needs a camera named that has settings.
bool check_settings(const plan_request &request, std::string &message)
{
    const auto &cameras = request.items[static_cast<int>(item_kind::camera)];
    if (request.items[static_cast<int>(item_kind::setting)].empty() ||
        std::any_of(cameras.begin(), cameras.end(), [](const instrument *c) {
            return !c->settings.empty();
        }))
        return true;
    message = cameras.empty()
                  ? _("--setting: name the --camera (or --rig) whose "
                      "settings these are")
                  : _("--setting: no camera named has settings "
                      "([camera.NAME.setting.KEY] in the instruments file)");
    return false;
}

// Each camera named that lacks a setting named: its own values, noted.
void note_settings_lacking(plan_request &request)
{
    for (const instrument *camera :
         request.items[static_cast<int>(item_kind::camera)]) {
        std::string lacking;
        for (const instrument *setting :
             request.items[static_cast<int>(item_kind::setting)])
            if (camera->setting_of(setting->name) == nullptr)
                lacking += (lacking.empty() ? "" : ", ") + setting->name;
        if (!lacking.empty())
            // TRANSLATORS: a camera's name, then settings such as "100, HCG".
            request.notes.push_back(
                formatted(_("camera %s has no setting %s: its own values"),
                          camera->name.c_str(), lacking.c_str()));
    }
}

}  // namespace

// The items that each --scope, --camera and --site names, as the wheel of
// their places, and the quantities they set marked given; an unknown name,
// or a quantity both an item and its option set, is a usage error.
bool take_items(plan_request &request, const std::string (&names)[item_kind_count],
                std::string &message)
{
    const int rig = static_cast<int>(item_kind::rig);
    // A rig's items come in its order: a rig's, then the others'.
    for (const int k : {rig, 0, 1, 2, 3, 5}) {
        if (names[k].empty() && !request.given_by_option(
                                    quantity_of(static_cast<item_kind>(k))))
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
                    if (request.given_by_option(part)) {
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
    if (!take_settings(request, names[static_cast<int>(item_kind::setting)],
                       message))
        return false;
    // What the items set, a rig's too, unless an option sets it over them.
    for (int k = 0; k < item_kind_count; ++k)
        for (const instrument *item : request.items[k])
            for (const auto &[set, value] : item->values)
                if (!overridden(request, set))
                    request.given[static_cast<int>(set)] = true;
    return true;
}

namespace {

// The first colour camera of the rows, as messages name it ("camera osc",
// or "--bayer RGGB" over every camera's); "" when every camera is mono.
std::string colour_camera(const plan_request &request)
{
    if (!request.bayer.empty())
        return "--bayer " + request.bayer;
    for (const instrument *camera :
         request.items[static_cast<int>(item_kind::camera)])
        if (!camera->bayer.empty())
            return std::string(item_word(item_kind::camera)) + " " +
                   camera->name;
    return "";
}

// What a colour camera's model leaves no room for: a zero point or a QE
// of its own, maglim's one-pixel model.
bool check_colour_terms(const plan_request &request, const std::string &camera,
                        std::string &message)
{
    for (const quantity q : {quantity::zero_point, quantity::qe})
        if (request.given_by_option(q)) {
            // TRANSLATORS: the option, then the colour camera ("camera
            // osc", or "--bayer RGGB").
            message = formatted(
                q == quantity::qe
                    ? _("%s: a colour camera (%s) takes --qe-r, --qe-g "
                        "and --qe-b")
                    : _("%s: a colour camera (%s) takes its zero point "
                        "from its channels' bands"),
                dashed(q).c_str(), camera.c_str());
            return false;
        }
    if (request.model == model_kind::maglim) {
        message = formatted(_("--model maglim: a colour camera (%s) needs "
                              "the Gaussian model"),
                            camera.c_str());
        return false;
    }
    // --bayer over a mono camera's own QE or zero point.
    const auto &cameras = request.items[static_cast<int>(item_kind::camera)];
    for (const instrument *item : cameras)
        for (const quantity q : {quantity::zero_point, quantity::qe})
            if (!request.bayer.empty() && item->value_of(q) != nullptr) {
                message = formatted(_("--bayer: camera %s sets %s, which a "
                                      "colour camera takes from its "
                                      "channels (qe-r, qe-g, qe-b)"),
                                    item->name.c_str(), info_of(q).option);
                return false;
            }
    return true;
}

// A filter's bands are its whole band: no one band's option over them,
// no --line-surface through one band.
bool check_filter_bands(const plan_request &request, std::string &message)
{
    for (const instrument *filter :
         request.items[static_cast<int>(item_kind::filter)]) {
        if (filter->bands.empty())
            continue;
        for (const quantity q : {quantity::wavelength, quantity::bandwidth,
                                 quantity::transmission,
                                 quantity::line_surface})
            if (request.given_by_option(q)) {
                message = formatted(
                    q == quantity::line_surface
                        ? _("%s: filter %s has bands of its own; give "
                            "each line by --line NM:FLUX")
                        : _("%s: filter %s has bands of its own, and no "
                            "one wavelength, bandwidth or transmission"),
                    dashed(q).c_str(), filter->name.c_str());
                return false;
            }
    }
    return true;
}

// A colour camera's rows are its channels': R, G, B and all unless
// --channels says; its terms are its channels', and a line is --line's or
// --line-surface's.
bool check_colour_request(plan_request &request, std::string &message)
{
    if (conflict(request, quantity::line_nm, quantity::line_surface, message) ||
        !check_filter_bands(request, message))
        return false;
    const std::string camera = colour_camera(request);
    const quantity channel = quantity::channel;
    if (camera.empty()) {
        // A colour camera's options, without one, would change nothing.
        for (const quantity q : {channel, quantity::qe_r, quantity::qe_g,
                                 quantity::qe_b})
            if (request.given_by_option(q)) {
                message = formatted(_("%s: no camera is a colour one: give "
                                      "--bayer or a camera's bayer"),
                                    dashed(q).c_str());
                return false;
            }
        return true;
    }
    if (!check_colour_terms(request, camera, message))
        return false;
    if (request.given_by_option(channel))
        return true;
    // Every channel, turning fastest of the wheels given.
    request.values[static_cast<int>(channel)].runs = {
        places_run(colour_channel_count + 1)};
    request.given[static_cast<int>(channel)] = true;
    request.order.push_back(channel);
    return true;
}

}  // namespace

// Whole-request checks of the plans, once every option has been read.
bool check_plan_request(plan_request &request, std::string &message)
{
    if (request.night_given) {
        // One hour in one sub unless the plan says.
        const auto fill = [&request](quantity q, quantity instead,
                                     double value) {
            if (!request.has(q) && !request.has(instead))
                set_by_program(request, q, single_value_run(value), true);
        };
        if (!request.has(quantity::surface_snr_reach))
            fill(quantity::exposure, quantity::reach, 3600);
        fill(quantity::count, quantity::sub_exposure, 1);
    }
    if (!check_alternatives(request, message) ||
        !check_line_wavelength(request, message) ||
        !check_settings(request, message) ||
        !check_colour_request(request, message))
        return false;
    note_settings_lacking(request);
    note_time_zone(request);
    if (request.phase_given && request.model == model_kind::maglim) {
        message = _("--phase: maglim's model counts the brightest pixel, "
                    "wherever the star falls; give --model gaussian");
        return false;
    }
    if (!check_profile(request, message))
        return false;
    if (!check_offset(request, message) || !check_required(request, message) ||
        !check_sky(request, message))
        return false;
    if (request.x_given && !request.plot_given) {
        message = formatted(_("--x %s: an axis is for --plot, not given"),
                            info_of(request.x).option);
        return false;
    }
    return !request.plot_given || check_plot(request, message);
}

// --site-toml's site holds the frames' sky in mag/arcsec2 and FWHM in
// arcsec: their zero point and pixel scale are the command line's or its
// items'.
bool check_measure_request(const plan_request &request, std::string &message)
{
    if (!check_settings(request, message))
        return false;
    if (request.site_toml.empty())
        return true;
    // The site is TOML, not a table.
    for (const auto &[given, option] :
         {std::pair{request.csv, "--csv"},
          std::pair{request.columns_given, "--columns"}})
        if (given) {
            message = formatted(_("%s: not for %s"), option, "--site-toml");
            return false;
        }
    std::string needs;
    const auto need = [&needs](const std::string &what) {
        needs += (needs.empty() ? "" : ", ") + what;
    };
    if (!request.has(quantity::zero_point) && !zero_point_derived(request))
        need(_("a zero point (--zero-point, or a band: --qe, --throughput, "
               "--filter)"));
    for (const quantity q : {quantity::aperture, quantity::pixel})
        if (!request.has(q))
            need(dashed(q));
    if (!request.has(quantity::focal_ratio) &&
        !request.has(quantity::focal_length))
        need(formatted(_("%s (or %s)"), dashed(quantity::focal_ratio).c_str(),
                       dashed(quantity::focal_length).c_str()));
    if (needs.empty())
        return true;
    // TRANSLATORS: what is missing, options or a zero point.
    message = formatted(_("--site-toml: a site's sky in mag/arcsec2 and FWHM "
                          "in arcsec need %s (given, or set by the items "
                          "named)"),
                        needs.c_str());
    return false;
}

// A frame is of one kind: named by two of the kinds' options, it would be
// measured as both.
bool frames_of_one_kind(const plan_request &request, std::string &message)
{
    const std::pair<const std::vector<std::string> *, const char *> kinds[] = {
        {&request.bias_frames, "--bias-frames"},
        {&request.dark_frames, "--dark-frames"},
        {&request.flat_frames, "--flat-frames"}};
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        for (std::size_t other = k + 1; other < std::size(kinds); ++other)
            for (const std::string &path : *kinds[k].first)
                if (std::find(kinds[other].first->begin(),
                              kinds[other].first->end(),
                              path) != kinds[other].first->end()) {
                    message = formatted(_("%s: given to both %s and %s"),
                                        printable(path).c_str(),
                                        kinds[k].second, kinds[other].second);
                    return false;
                }
    return true;
}

bool check_calibrate_request(const plan_request &request,
                             std::string &message)
{
    // The frames' settings are read trimmed: a blank one names none.
    const std::string fault = name_fault(
        std::string(setting_trimmed(request.calibration_setting)));
    if (request.given_by_option(quantity::setting) && !fault.empty()) {
        message = formatted(_("%s %s: %s"), "--setting",
                            quoted(request.calibration_setting).c_str(),
                            fault.c_str());
        return false;
    }
    if (!frames_of_one_kind(request, message))
        return false;
    if (request.plot_given && !plot_target_valid(request.plot)) {
        message = formatted(_("--plot %s: give FILE.svg, FILE.png or - for "
                              "the terminal"),
                            quoted(request.plot).c_str());
        return false;
    }
    if (request.camera_toml.empty()) {
        if (request.csv && request.plot_given && request.plot == "-") {
            message = _("--csv and --plot - both take standard output; plot "
                        "to a FILE.svg or FILE.png beside the CSV");
            return false;
        }
        return true;
    }
    for (const auto &[given, option] :
         {std::pair{request.csv, "--csv"},
          std::pair{request.columns_given, "--columns"},
          std::pair{request.plot_given && request.plot == "-", "--plot -"}})
        if (given) {
            message = formatted(_("%s: not for %s"), option, "--camera-toml");
            return false;
        }
    return true;
}

// The frames whose medians are the sky and the FWHM: main measures them,
// and puts them in place of these.
bool take_measured_quantities(plan_request &request, std::string &message)
{
    for (const auto &[frames, q] :
         {std::pair{&request.sky_from, quantity::sky},
          std::pair{&request.fwhm_from, quantity::fwhm}}) {
        if (frames->empty())
            continue;
        if (request.given_by_option(q)) {
            message = formatted(_("give %s or %s, not both"),
                                q == quantity::sky ? "--sky-from"
                                                   : "--fwhm-from",
                                dashed(q).c_str());
            return false;
        }
        set_by_program(request, q, single_value_run(1), true);
    }
    return true;
}
