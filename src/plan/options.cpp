// maglim-plan's command line, read by getopt_long from one table of
// options: each row its name, argument, modes, help and handler.
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "catalogue_targets.h"
#include "edit_distance.h"
#include "ephemeris.h"
#include "night.h"
#include "local_time.h"
#include "request_rules.h"
#include "translation.h"

namespace {

// N_ only marks the text for the translators; _ looks it up when it is printed. A constant like
// this is set before the program can choose its language, so it must hold the untranslated text.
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
    N_("\n"
    "Exit status: 0 when every plan was written, 1 when the output or the\n"
    "plot could not be written or, with --summary, no night has darkness,\n"
    "2 on a usage error.\n");

// A single value for the options that are not quantities of the plans.
bool one_value(const char *option, const char *text,
               const quantity_rules &rules, double &value,
               std::string &message)
{
    // Reads the text by the same grammar as the plans' quantities, so units work here as well.
    // value is written only on success; a caller's default survives a refused argument.
    value_list values;
    std::string reason;
    if (!parse_values(text, rules, values, reason)) {
        message = formatted(_("%s %s: %s"), option, quoted(text).c_str(),
                            reason.c_str());
        return false;
    }
    // A list or a range such as 10,20 parses without fault, so the count has to be looked at
    // separately. With exactly one value, it is the start of the first run.
    if (values.size() != 1) {
        message = formatted(_("%s %s: give one value"), option,
                            quoted(text).c_str());
        return false;
    }
    value = values.runs[0].start;
    return true;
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
    // Set when the option just seen takes its value from the next argument. That argument is then
    // passed over, even if it begins with dashes, as getopt_long would take it for the value too.
    bool value_next = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string &argument = arguments[i];
        if (value_next) {
            value_next = false;
            continue;
        }
        // Everything after a bare -- is an operand, whatever it looks like, so nothing there may
        // be rewritten.
        if (argument == "--")
            return;
        if (argument.compare(0, 2, "--") != 0 || argument.size() == 2)
            continue;
        const std::size_t equals = argument.find('=');
        // For --ex=1h the = is at 4, so two characters from 2 give "ex". Without an =, npos - 2 is
        // still far longer than the argument and substr takes all the rest.
        const std::string name = argument.substr(2, equals - 2);
        // A full name wins over longer ones that begin with it, as it does in getopt_long: --sky
        // is itself, though --sky-from shares its letters.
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
            // Reached only when several of today's options fit. --ex fits --exposure and
            // --extinction, of which 2.0 had the first alone, so it is written out as --exposure,
            // with any =value kept. --focal fits two options of 2.0 and stays as it is.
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
        // A prefix with one match needs no rewriting, as getopt_long resolves it. The match is
        // looked up only to learn whether the next argument is its value.
        if (chosen == nullptr && matches.size() == 1)
            chosen = matches[0];
        // With an = the value is in the argument itself, so nothing is to be skipped. The same
        // goes for a name that matched no option or stayed ambiguous.
        value_next = chosen != nullptr && chosen->has_arg == required_argument &&
                     equals == std::string::npos;
    }
}

// The long option that an unknown --name was most likely meant to be:
// underscores for dashes, letters in another case, two letters off at
// most. Empty when none is near.
std::string nearest_option(const std::vector<option> &options,
                           const char *argument)
{
    // Takes for granted that the argument begins with two dashes; read_options asks
    // is_unknown_long_option first, which makes sure of it.
    std::string name = argument + 2;
    name = name.substr(0, name.find('='));
    for (char &c : name) {
        // The cast to unsigned char is needed because tolower is undefined for the negative values
        // that a plain char can have for bytes outside ASCII.
        c = c == '_' ? '-' : static_cast<char>(std::tolower(
                                 static_cast<unsigned char>(c)));
    }
    std::string best;
    // One more than the distance allowed, as the test below is strict: names of up to 4 letters
    // may be one edit off, longer ones two. Short names would otherwise match almost anything.
    // --Focal_Ratio becomes focal-ratio and is found at distance 0; of equally near options the
    // first in the table is kept.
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
    // A bare -- and anything without two dashes is no long option, so there is no name to look up.
    if (std::strncmp(argument, "--", 2) != 0 || argument[2] == '\0')
        return false;
    const std::string name = std::string(argument + 2).substr(
        0, std::string(argument + 2).find('='));
    // getopt_long answers '?' for a missing value and for an ambiguous prefix as well. Those begin
    // the name of some option, and a hint at another spelling would mislead, so only a name that
    // begins none counts as unknown.
    for (const option &o : options)
        if (o.name != nullptr && std::strncmp(o.name, name.c_str(),
                                              name.size()) == 0)
            return false;  // known, or an ambiguous or valueless prefix
    return true;
}


// The option table. Each option is a row: its name, argument, modes and
// help (what --help, the manual and the completion show), and its
// handler; a quantity's row comes from the quantity table.

constexpr mode_set plans_modes =
    mode_bit(run_mode::plan) | mode_bit(run_mode::night);
// The modes that write a table, or its CSV.
constexpr mode_set table_modes = plans_modes | mode_bit(run_mode::measure) |
                                 mode_bit(run_mode::calibrate);
constexpr mode_set plot_modes = plans_modes | mode_bit(run_mode::calibrate);
// For the options that fit anywhere, --help, --version and --instruments. The quantities are not
// among them: modes_of leaves them out of the list mode, so check_mode refuses them there.
constexpr mode_set every_mode = table_modes | mode_bit(run_mode::list);
// The modes that take one value of each quantity, not a wheel of them.
constexpr mode_set single_value_modes =
    mode_bit(run_mode::measure) | mode_bit(run_mode::calibrate);
constexpr mode_set calibrate_mode = mode_bit(run_mode::calibrate);

// The plans' quantities that a frame's measure takes: its gain, offset,
// exposure and dark, and what its sky in mag/arcsec2 and FWHM in arcsec
// need (see measure_rows' inputs_of).
constexpr quantity measure_quantities[] = {
    quantity::gain, quantity::offset, quantity::full_well, quantity::bits,
    quantity::exposure, quantity::dark,
    quantity::zero_point, quantity::qe, quantity::throughput,
    quantity::wavelength, quantity::bandwidth, quantity::transmission,
    quantity::aperture, quantity::obstruction, quantity::focal_ratio,
    quantity::focal_length, quantity::pixel, quantity::scope, quantity::camera,
    quantity::filter, quantity::rig, quantity::setting};

mode_set modes_of(quantity q)
{
    // Every quantity fits a plan and a night. A place in measure_quantities adds --measure, so a
    // quantity that the frames come to need has to be put in that table or its option is refused
    // in that mode.
    const bool measured = std::find(std::begin(measure_quantities),
                                    std::end(measure_quantities),
                                    q) != std::end(measure_quantities);
    // --calibrate's --setting is every frame's.
    return plans_modes | (measured ? mode_bit(run_mode::measure) : 0) |
           (q == quantity::setting ? calibrate_mode : 0);
}

// The option that selects a mode, as messages name it.
const char *mode_option(run_mode mode)
{
    switch (mode) {
    case run_mode::night: return "--night";
    case run_mode::calibrate: return "--calibrate";
    case run_mode::measure: return "--measure";
    case run_mode::list: return "--list-instruments";
    // A plain plan has no option that selects it. The callers ask for a name only in another mode,
    // so the empty text does not reach a message.
    case run_mode::plan: break;
    }
    return "";
}

// What the options have set so far, and what the parse keeps for later.
struct parse_state {
    // The caller's own request, filled in as the options are taken. After a usage error it holds
    // whatever was set up to then.
    plan_request &request;
    // Settled from all the options before the first handler runs, so a handler can rely on it
    // wherever the mode's option stands on the command line.
    run_mode mode;
    // The default path until --instruments replaces it; instruments_named tells the two apart.
    std::string instruments_path;
    bool instruments_named;
    // The names as typed, one text for each kind of item. They can be looked up only after the
    // instruments file is read, which waits until every option has been taken, since --instruments
    // may come last.
    std::string item_names[item_kind_count];
};

struct option_row;
// Takes an option's argument (nullptr for none); false with message on a
// usage error.
using option_handler = bool (*)(const option_row &row, const char *argument,
                                parse_state &state, std::string &message);

struct option_row {
    option_entry entry;  // name nullptr: a heading of --help, its help
    // Stays nullptr for headings, which getopt_long never returns, and for --help and --version,
    // at which read_options stops. Any other row needs a handler, as parse_command_line calls it
    // without a test.
    option_handler take = nullptr;
    // Means something only in the rows made from the quantity table. The others keep the default,
    // or name it just to reach the fields after it, and their handlers do not read it.
    quantity q = quantity::fwhm;  // a quantity's option: which
    // Such a row must have exactly one mode in its entry, because mode_of takes the lowest of the
    // set as the one selected.
    bool selects_mode = false;    // it selects its one mode
    // --help and --version: the parse ends at it, with this.
    parse_outcome ends = parse_outcome::plans;
};

// q given by its option, at its last mention in the wheels' order.
void mark_given(plan_request &request, quantity q)
{
    const int i = static_cast<int>(q);
    request.given[i] = true;
    request.by_option[i] = true;
    // An option given again moves to the end rather than staying where it was: after --fwhm 2
    // --pixel 3 --fwhm 4 the order is pixel, fwhm. The last one varies fastest, so its place
    // matters, and a quantity must not be in the order twice.
    request.order.erase(
        std::remove(request.order.begin(), request.order.end(), q),
        request.order.end());
    request.order.push_back(q);
}

// The shortest text of a number that reads back to it: "656.3".
std::string number_text(double value)
{
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits,
                                             value)
                                   .ptr);
}

// One line of --line, "656.3:2e-16" or "656.3nm:2e-16": false with reason.
bool line_of(const std::string &entry, double &nm, double &flux,
             std::string &reason)
{
    const std::size_t colon_at = entry.find(':');
    if (colon_at == std::string::npos) {
        reason = _("give NM:FLUX, a wavelength in nm and a surface flux in "
                   "erg/s/cm2/arcsec2");
        return false;
    }
    // Both halves go through one loop, each with the rules of its own quantity, so that the
    // wavelength takes a unit and the flux is checked as a surface flux. nm may already be set
    // when the flux is refused; the two are of use only when this returns true.
    value_list values;
    for (const auto &[text, rules, value] :
         {std::tuple{entry.substr(0, colon_at),
                     &info_of(quantity::line_nm).rules, &nm},
          std::tuple{entry.substr(colon_at + 1),
                     &info_of(quantity::line_surface).rules, &flux}}) {
        if (!parse_values(text, *rules, values, reason))
            return false;
        // A half can be a well-formed range, such as 500..600, but a line has one wavelength and
        // one flux.
        if (values.size() != 1) {
            reason = formatted(_("%s: give one value"), quoted(text).c_str());
            return false;
        }
        *value = values.runs[0].start;
    }
    return true;
}

bool take_quantity(const option_row &row, const char *argument,
                   parse_state &state, std::string &message)
{
    plan_request &request = state.request;
    const quantity q = row.q;
    const int i = static_cast<int>(q);
    std::string reason;
    // An item's names are only stored here, and a later option of the kind replaces them. Whether
    // they exist is found out by take_items, once the file is read.
    if (is_item(q)) {
        state.item_names[static_cast<int>(kind_of(q))] = argument;
    } else if (!parse_quantity(q, argument, request.values[i], reason)) {
        // TRANSLATORS: the option, its value, then why it is refused.
        message = formatted(_("%s %s: %s"), dashed(q).c_str(),
                            quoted(argument).c_str(), reason.c_str());
        return false;
    }
    // Reads the same argument a second time, for what the parsed values alone do not keep: which
    // of the instants are civil times.
    if (q == quantity::time)
        request.civil_at = civil_instants(argument);
    // Items have no parsed values yet, so their names are counted by the commas of the text.
    const std::uint64_t values =
        is_item(q) ? comma_list(argument).size() : request.values[i].size();
    // A measure or a calibration runs once, not over combinations: with --measure, --gain 1,2 is
    // refused here although it is a good list for plans.
    if ((single_value_modes & mode_bit(state.mode)) != 0 && values != 1) {
        message = formatted(_("%s %s: give one value for %s"),
                            dashed(q).c_str(), quoted(argument).c_str(),
                            mode_option(state.mode));
        return false;
    }
    // Comes after all the checks, so a refused option is neither marked as given nor moved in the
    // order.
    mark_given(request, q);
    return true;
}

// --line NM:FLUX, each line's wavelength and surface flux, NM in nm: one
// line, or a comma list; given again, more lines.
bool take_line(const option_row &row, const char *argument,
               parse_state &state, std::string &message)
{
    plan_request &request = state.request;
    const std::vector<std::string> entries = comma_list(argument);
    // Adds to the lines already there instead of replacing them, unlike the other quantities, so
    // --line can be repeated. The check for a wavelength given twice therefore covers earlier
    // options as well as this list.
    for (const std::string &entry : entries) {
        std::string reason;
        double nm = 0, flux = 0;
        // line_of gives a reason when it fails, and a repeated wavelength gives one here, so the
        // reason alone tells afterwards whether the entry was refused. The wavelengths are
        // compared as parsed numbers: 656.3 and 656.30 are the same line.
        if (line_of(entry, nm, flux, reason) &&
            std::any_of(request.line_flux.begin(), request.line_flux.end(),
                        [nm](const auto &line) { return line.first == nm; }))
            reason = formatted(_("%s nm is given twice"),
                               number_text(nm).c_str());
        if (!reason.empty()) {
            // Names the entry at fault only in a list of several; with a single one the quoted
            // argument already shows it.
            message = formatted(
                _("%s %s: %s"), dashed(row.q).c_str(), quoted(argument).c_str(),
                ((entries.size() > 1 ? quoted(entry) + colon() : "") + reason)
                    .c_str());
            return false;
        }
        // The flux is stored next to its wavelength, while the quantity's values get the
        // wavelength alone. Both lists must grow together, or a line would vary without having a
        // flux.
        request.line_flux.emplace_back(nm, flux);
        request.values[static_cast<int>(row.q)].runs.push_back(
            single_value_run(nm));
    }
    mark_given(request, row.q);
    return true;
}

// --channels R,G,B,all: the rows' channels in the order given, each once,
// in any case.
bool take_channels(const option_row &row, const char *argument,
                   parse_state &state, std::string &message)
{
    plan_request &request = state.request;
    // Collected apart and assigned at the end, so a second --channels replaces the first and a
    // refused list leaves the earlier values alone.
    value_list channels;
    for (const std::string &entry : comma_list(argument)) {
        const int channel = channel_of(entry);
        std::string reason;
        if (channel < 0)
            reason = formatted(_("%s is not a channel (R, G, B, all)"),
                               quoted(entry).c_str());
        else
            for (const value_run &run : channels.runs)
                if (run.start == channel)
                    reason = formatted(_("%s twice"),
                                       channel_name(channel));
        if (!reason.empty()) {
            message = formatted(_("%s %s: %s"), dashed(row.q).c_str(),
                                quoted(argument).c_str(), reason.c_str());
            return false;
        }
        channels.runs.push_back(single_value_run(channel));
    }
    request.values[static_cast<int>(row.q)] = channels;
    mark_given(request, row.q);
    return true;
}

bool take_bayer(const option_row &, const char *argument, parse_state &state,
                std::string &message)
{
    // bayer_pattern answers with an empty text for what it does not know, and that is the only
    // test of the argument.
    state.request.bayer = bayer_pattern(argument);
    if (!state.request.bayer.empty())
        return true;
    message = formatted(_("--bayer %s: give RGGB, BGGR, GRBG or GBRG"),
                        quoted(argument).c_str());
    return false;
}

// One of words for an option whose argument chooses: its place, or -1
// and message.
int chosen_word(const char *option, const char *argument,
                const std::vector<const char *> &words, std::string &message)
{
    // Only the whole word counts; a word is not shortened as an option's name can be. The message
    // names the first two words, so the list must have two, and a third would be accepted but not
    // mentioned.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (std::strcmp(argument, words[i]) == 0)
            return static_cast<int>(i);
    message = formatted(_("--%s %s: give %s or %s"), option,
                        quoted(argument).c_str(), words[0], words[1]);
    return -1;
}

bool take_model(const option_row &row, const char *argument,
                parse_state &state, std::string &message)
{
    // The place in this list decides the model below, 0 for maglim and 1 for gaussian, so the
    // order of the words must not change by itself.
    const int word =
        chosen_word(row.entry.name, argument, {"maglim", "gaussian"}, message);
    if (word >= 0)
        state.request.model = word == 0 ? model_kind::maglim
                                        : model_kind::gaussian;
    return word >= 0;
}

bool take_phase(const option_row &row, const char *argument,
                parse_state &state, std::string &message)
{
    const int word =
        chosen_word(row.entry.name, argument, {"random", "centred"}, message);
    if (word >= 0) {
        state.request.phase = word == 0 ? star_phase::random
                                        : star_phase::centred;
        // Set only for a word that was understood, so that a phase asked for can be told from the
        // default, which may well have the same value.
        state.request.phase_given = true;
    }
    return word >= 0;
}

bool take_psf(const option_row &row, const char *argument,
              parse_state &state, std::string &message)
{
    const int word =
        chosen_word(row.entry.name, argument, {"gaussian", "moffat"}, message);
    if (word >= 0) {
        // Place 0 is the Gaussian and 1 the Moffat, in the order of the words passed above.
        state.request.profile.psf =
            word == 0 ? star_psf::gaussian : star_psf::moffat;
        state.request.psf_given = true;
    }
    return word >= 0;
}

// --beta: a Moffat star's, above 1 (a profile of 1 or less holds no finite
// light) and at most 20, past which it is a Gaussian in all but name.
bool take_beta(const option_row &, const char *argument, parse_state &state,
               std::string &message)
{
    // The rules can say above zero and at most 20, but not above 1, so the lower limit gets its
    // own test after the parse.
    static const quantity_rules beta_rules = {
        {}, false, quantity_rules::above_zero, 20, false};
    plan_request &request = state.request;
    if (!one_value("--beta", argument, beta_rules, request.profile.beta,
                   message))
        return false;
    // Written as a negated comparison so that a NAN would be refused along with the numbers up to
    // 1.
    if (!(request.profile.beta > 1)) {
        message = formatted(_("--beta %s: give a beta above 1"),
                            quoted(argument).c_str());
        return false;
    }
    request.beta_given = true;
    return true;
}

bool take_columns(const option_row &, const char *argument,
                  parse_state &state, std::string &message)
{
    plan_request &request = state.request;
    request.columns_given = true;
    // Starts afresh, so the last --columns counts. The names are checked here only for repeats;
    // whether they are columns depends on what the plans vary, which is not known until the other
    // options are taken.
    request.columns.clear();
    for (const std::string &name : comma_list(argument)) {
        if (std::find(request.columns.begin(), request.columns.end(), name) !=
            request.columns.end()) {
            message = formatted(_("--columns %s: %s twice"),
                                quoted(argument).c_str(),
                                quoted(name).c_str());
            return false;
        }
        request.columns.push_back(name);
    }
    return true;
}

bool take_site_toml(const option_row &, const char *argument,
                    parse_state &state, std::string &message)
{
    state.request.site_toml = argument;
    // An empty fault means that the name will do. It is looked at now so that a poor name is
    // refused before any frame is measured.
    const std::string fault = name_fault(state.request.site_toml);
    if (fault.empty())
        return true;
    message = formatted(_("%s %s: %s"), "--site-toml", quoted(argument).c_str(),
                        fault.c_str());
    return false;
}

bool take_camera_toml(const option_row &, const char *argument,
                      parse_state &state, std::string &message)
{
    state.request.camera_toml = argument;
    // The same test as the site's name gets, since this one too becomes part of a table's heading
    // in the TOML.
    const std::string fault = name_fault(state.request.camera_toml);
    if (fault.empty())
        return true;
    message = formatted(_("%s %s: %s"), "--camera-toml",
                        quoted(argument).c_str(), fault.c_str());
    return false;
}

// --night's dates: one, a range FIRST..LAST, or a list; false with reason.
bool night_dates(std::string_view text, std::vector<double> &dates_s,
                 std::string &reason)
{
    // Cleared because a second --night replaces the first, and the test for repeated dates below
    // would otherwise see the old ones.
    dates_s.clear();
    const std::size_t dots = text.find("..");
    if (dots != std::string_view::npos) {
        double first_s = 0, last_s = 0;
        if (!parse_date(text.substr(0, dots), first_s, reason) ||
            !parse_date(text.substr(dots + 2), last_s, reason))
            return false;
        if (last_s < first_s) {
            reason = _("the last date comes before the first");
            return false;
        }
        // Dates are in seconds, 86400 to the day, and both ends count: a range from a date to
        // itself is 0 / 86400 + 1 = 1 night. The test stands before the loop, so a range over
        // centuries is refused without building its list.
        if ((last_s - first_s) / 86400 + 1 > most_nights) {
            reason = formatted(_("more than %d nights"), most_nights);
            return false;
        }
        for (double date_s = first_s; date_s <= last_s; date_s += 86400)
            dates_s.push_back(date_s);
        return true;
    }
    for (std::size_t start = 0;;) {
        // At the last entry comma is npos, and npos - start still reaches past the end, so substr
        // takes what is left. An empty entry, as after a closing comma, goes to parse_date like
        // any other.
        const std::size_t comma = text.find(',', start);
        const std::string_view entry = text.substr(start, comma - start);
        double date_s = 0;
        if (!parse_date(entry, date_s, reason)) {
            // With one date the caller's message already quotes it; in a list the entry at fault
            // has to be pointed out.
            if (entry.size() != text.size())
                reason = quoted(entry) + colon() + reason;
            return false;
        }
        // A night stacked twice would count its subs twice.
        if (std::find(dates_s.begin(), dates_s.end(), date_s) !=
            dates_s.end()) {
            reason = formatted(_("%s is given twice"),
                               date_text(date_s).c_str());
            return false;
        }
        dates_s.push_back(date_s);
        // Tested as each date is added, so the list holds one date too many at most before it is
        // refused.
        if (dates_s.size() > static_cast<std::size_t>(most_nights)) {
            reason = formatted(_("more than %d nights"), most_nights);
            return false;
        }
        if (comma == std::string_view::npos) {
            // The nights are stacked and counted one after another.
            std::sort(dates_s.begin(), dates_s.end());
            return true;
        }
        start = comma + 1;
    }
}

bool take_night(const option_row &, const char *argument, parse_state &state,
                std::string &message)
{
    std::string reason;
    plan_request &request = state.request;
    if (!night_dates(argument, request.night_dates_s, reason)) {
        message = formatted(_("%s %s: %s"), "--night", quoted(argument).c_str(),
                            reason.c_str());
        return false;
    }
    // night_dates returns true only with one date or more, so front exists, and as the dates are
    // in order it is the earliest, however they were typed.
    request.night_date_s = request.night_dates_s.front();
    request.night_given = true;
    return true;
}

bool take_twilight(const option_row &, const char *argument,
                   parse_state &state, std::string &message)
{
    const std::pair<const char *, double> kinds[] = {
        {"astronomical", astronomical_twilight_deg},
        {"nautical", nautical_twilight_deg},
        {"civil", civil_twilight_deg}};
    // Only the full words match. The default is not set here, so without the option the request
    // keeps its own.
    for (const auto &[name, sun_deg] : kinds)
        if (std::strcmp(argument, name) == 0) {
            state.request.twilight_deg = sun_deg;
            return true;
        }
    message = formatted(_("--twilight %s: give astronomical, nautical or "
                          "civil"),
                        quoted(argument).c_str());
    return false;
}

bool take_step(const option_row &, const char *argument, parse_state &state,
               std::string &message)
{
    static const quantity_rules step_rules = {
        {{"s", 1, 0}, {"min", 60, 0}, {"h", 36, 2}},
        false, quantity_rules::above_zero, 43200, false, 60};
    plan_request &request = state.request;
    if (!one_value("--step", argument, step_rules, request.step_s, message))
        return false;
    request.step_given = true;
    // True for multiples of 60 s alone: 600 stays 600, but 90 s gives floor(1.5) * 60 = 60 and is
    // refused. The table writes its times to the minute, where steps of part of one would seem
    // uneven.
    if (request.step_s == std::floor(request.step_s / 60) * 60)
        return true;
    message = formatted(_("--step %s: give whole minutes"),
                        quoted(argument).c_str());
    return false;
}

bool take_min_altitude(const option_row &, const char *argument,
                       parse_state &state, std::string &message)
{
    state.request.min_altitude_given = true;
    // Borrows the rules of the altitude quantity, so the limits and units are the same as those of
    // --altitude.
    return one_value("--min-altitude", argument,
                     info_of(quantity::altitude).rules,
                     state.request.min_altitude_deg, message);
}

bool take_horizon(const option_row &, const char *argument,
                  parse_state &state, std::string &message)
{
    state.request.horizon_given = true;
    // The file is read at once, not at the end, so a fault in it is reported in its turn among the
    // options, as a usage error.
    return read_horizon_file(argument, state.request.horizon, message);
}

bool take_sensor(const option_row &, const char *argument, parse_state &state,
                 std::string &message)
{
    std::string reason;
    state.request.sensor_given = true;
    if (parse_dimensions(argument, true, 100000, state.request.sensor_px,
                         reason))
        return true;
    message = formatted(_("%s %s: %s"), "--sensor", quoted(argument).c_str(),
                        reason.c_str());
    return false;
}

bool take_x(const option_row &, const char *argument, parse_state &state,
            std::string &message)
{
    // A zone, or a channel, is no axis.
    const auto axis = [](quantity q) {
        return q != quantity::time_zone && q != quantity::channel;
    };
    // Needs the option's whole name, without its dashes. Only the quantities below
    // option_quantity_count have one, so the search stops there.
    for (int i = 0; i < option_quantity_count; ++i)
        if (std::strcmp(argument, info_of(static_cast<quantity>(i)).option) ==
                0 &&
            axis(static_cast<quantity>(i))) {
            state.request.x = static_cast<quantity>(i);
            state.request.x_given = true;
            return true;
        }
    // Built only for the message: the quantities that can be an axis, without the items of the
    // instruments file.
    std::string names;
    for (int i = 0; i < option_quantity_count; ++i)
        if (!is_item(static_cast<quantity>(i)) &&
            axis(static_cast<quantity>(i)))
            names += (names.empty() ? "" : ", ") +
                     std::string(info_of(static_cast<quantity>(i)).option);
    message = formatted(_("--x %s: not a quantity (%s)"),
                        quoted(argument).c_str(), names.c_str());
    return false;
}

// --sky-from and --fwhm-from: a frame more for the median; --bias-frames
// and the others: a frame more of that kind.
template <std::vector<std::string> plan_request::*frames>
bool take_frame(const option_row &, const char *argument, parse_state &state,
                std::string &)
{
    (state.request.*frames).emplace_back(argument);
    // Adds to the list, so each mention is one frame more. The list is a template argument, which
    // makes each use a function of its own that fits option_handler; the file is not opened here,
    // so there is nothing to refuse.
    return true;
}

bool take_instruments(const option_row &, const char *argument,
                      parse_state &state, std::string &)
{
    state.instruments_path = argument;
    // Makes read_named_instruments read the file even when no item is named.
    state.instruments_named = true;
    return true;
}

// The rows of the options that are not quantities, after the quantities'
// in --help.
using state_t = parse_state;

option_row heading(const char *text)
{
    // The nullptr name is what marks a heading: usage_text prints its help as it stands, while
    // getopt_options and option_entries pass it over.
    return option_row{{nullptr, nullptr, false, 0, text}};
}

// The order is that of --help. A row has to stand below its heading, and its place in the joined
// table also becomes its getopt code, which is worked out anew and so needs no care when rows are
// added.
const option_row other_rows[] = {
    {{"instruments", N_("FILE"), true, every_mode,
      N_("the instruments file (by default\n"
         "$XDG_CONFIG_HOME/maglim/instruments.toml)")},
     take_instruments},
    {{"list-instruments", nullptr, false, mode_bit(run_mode::list),
      N_("show what the file names, and exit")},
     [](const option_row &, const char *, state_t &s, std::string &) {
         // The assignment both sets the flag and yields the true that a handler returns on
         // success.
         return s.request.list_instruments = true;
     },
     quantity::fwhm, true},
    {{"list-targets", nullptr, false, mode_bit(run_mode::list),
      N_("show the catalogue's targets (Messier, Caldwell)\n"
         "and the file's, and exit")},
     [](const option_row &, const char *, state_t &s, std::string &) {
         return s.request.list_targets = true;
     },
     quantity::fwhm, true},
    {{"bayer", "RGGB|BGGR|GRBG|GBRG", true,
      plans_modes | mode_bit(run_mode::measure),
      N_("every camera's Bayer pattern, over the cameras'\n"
         "own: a colour camera, its rows by channel; with\n"
         "--measure, the frames' pattern where their\n"
         "header gives none")},
     take_bayer},
    heading(N_("\nA night (with --target, or --ra and --dec, and a site's "
               "latitude and\nlongitude):\n")),
    {{"night", N_("DATES"), true, mode_bit(run_mode::night),
      N_("a row for each step of the nights that begin\n"
         "on the evenings of DATES at the site: a date\n"
         "(YYYY-MM-DD), a list (taken in date order, no\n"
         "date twice), or FIRST..LAST (366 at most); from\n"
         "the end of twilight to its start, and each\n"
         "night's best hour and depth")},
     take_night, quantity::fwhm, true},
    {{"summary", nullptr, false, mode_bit(run_mode::night),
      N_("a row for each night of each plan instead of\n"
         "its steps: its dark and usable time, its Moon,\n"
         "the target's transit, and the stacks of its\n"
         "whole subs and of the nights' so far")},
     [](const option_row &, const char *, state_t &s, std::string &) {
         return s.request.summary = true;
     }},
    {{"twilight", "astronomical|nautical|civil", true,
      mode_bit(run_mode::night),
      N_("where a night begins and ends: astronomical\n"
         "(the Sun at -18 degrees), nautical (-12) or\n"
         "civil (-6) (astronomical)")},
     take_twilight},
    {{"step", N_("TIME"), true, mode_bit(run_mode::night),
      N_("between the rows, whole minutes: s, min, h\n(10 min)")},
     take_step},
    {{"min-altitude", N_("DEGREES"), true, mode_bit(run_mode::night),
      N_("the target's least altitude for a usable row\n(20)")},
     take_min_altitude},
    {{"horizon", N_("FILE"), true, plans_modes,
      N_("every site's horizon, lines \"AZIMUTH ALTITUDE\"\n"
         "in degrees: a target below it is hidden")},
     take_horizon},
    {{"sensor", N_("WxH"), true, plans_modes,
      N_("every camera's sensor, in pixels (6248x4176):\n"
         "the field of view, and whether a target's size\n"
         "fits in it")},
     take_sensor},
    heading(N_("\nLight frames (FITS):\n")),
    {{"measure", N_("FRAME..."), false, mode_bit(run_mode::measure),
      N_("the sky, its noise, the read noise and the FWHM\n"
         "of each frame, a row each, then their medians")},
     [](const option_row &, const char *, state_t &s, std::string &) {
         // The option takes no argument of its own; the frames after it are operands, which
         // take_operands gathers. That is why they may stand anywhere among the options.
         return s.request.measure = true;
     },
     quantity::fwhm, true},
    {{"site-toml", N_("NAME"), true, mode_bit(run_mode::measure),
      N_("with --measure, the medians as [site.NAME]")},
     take_site_toml},
    {{"sky-from", N_("FRAME"), true, plans_modes,
      N_("the plans' sky is the frames' median (given\nonce a frame)")},
     take_frame<&plan_request::sky_from>},
    {{"fwhm-from", N_("FRAME"), true, plans_modes,
      N_("the plans' FWHM is the frames' median (given\nonce a frame)")},
     take_frame<&plan_request::fwhm_from>},
    {{"bias-frame", N_("FRAME"), true, plans_modes | mode_bit(run_mode::measure),
      N_("a master bias: its median is the frames' bias\n"
         "where no offset, camera or overscan gives one")},
     [](const option_row &, const char *argument, state_t &s, std::string &) {
         s.request.bias_frame = argument;
         return true;
     }},
    heading(N_("\nThe camera's own numbers, from bias, dark and flat frames "
               "(FITS):\n")),
    {{"calibrate", N_("FRAME..."), false, calibrate_mode,
      N_("the bias, gain, read noise, dark current and\n"
         "full well by photon transfer, a row for each\n"
         "setting and temperature; each frame's kind is\n"
         "its IMAGETYP's")},
     [](const option_row &, const char *, state_t &s, std::string &) {
         return s.request.calibrate = true;
     },
     quantity::fwhm, true},
    {{"bias-frames", N_("FRAME"), true, calibrate_mode,
      N_("a bias frame, whatever its header says (given\nonce a frame)")},
     take_frame<&plan_request::bias_frames>},
    {{"dark-frames", N_("FRAME"), true, calibrate_mode,
      N_("a dark frame, whatever its header says (given\nonce a frame)")},
     take_frame<&plan_request::dark_frames>},
    {{"flat-frames", N_("FRAME"), true, calibrate_mode,
      N_("a flat frame, whatever its header says (given\nonce a frame)")},
     take_frame<&plan_request::flat_frames>},
    {{"camera-toml", N_("NAME"), true, calibrate_mode,
      N_("with --calibrate, the measures as [camera.NAME]\n"
         "and a [camera.NAME.setting.KEY] for each\n"
         "setting")},
     take_camera_toml},
    heading(N_("\nThe model:\n")),
    {{"model", "gaussian|maglim", true, plans_modes,
      N_("gaussian (the default): a Gaussian star in the\n"
         "box of pixels that detects it best, the way\n"
         "photometry counts; maglim: maglim's own model,\n"
         "a star detected in its brightest pixel")},
     take_model},
    {{"phase", "random|centred", true, plans_modes,
      N_("under the Gaussian model, a star anywhere on\n"
         "its pixel (the default: each box's share\n"
         "averaged over its position) or centred on it")},
     take_phase},
    {{"psf", "gaussian|moffat", true, plans_modes,
      N_("under the Gaussian model, the star's profile:\n"
         "gaussian (the default, but with --fwhm-from\n"
         "or --beta) or moffat, of exponent --beta")},
     take_psf},
    {{"beta", N_("BETA"), true, plans_modes,
      N_("a Moffat star's exponent, above 1 and at most\n"
         "20: the frames' with --fwhm-from, else 4.765,\n"
         "Kolmogorov turbulence's")},
     take_beta},
    heading(N_("\nOutput:\n")),
    {{"csv", nullptr, false, table_modes,
      N_("CSV (RFC 4180) in maglim's units instead of the\ntable")},
     [](const option_row &, const char *, state_t &s, std::string &) {
         return s.request.csv = true;
     }},
    {{"plot", N_("FILE.svg|FILE.png|-"), true, plot_modes,
      N_("also plot the limiting magnitude (or with\n"
         "--reach the exposure) against the first\n"
         "quantity that varies, one curve per value of a\n"
         "second (20 at most); - draws it in the terminal\n"
         "instead of the table. Needs gnuplot. With\n"
         "--calibrate, the photon transfer curves.")},
     [](const option_row &, const char *argument, state_t &s,
        std::string &) {
         s.request.plot = argument;
         return s.request.plot_given = true;
     }},
    {{"columns", N_("LIST"), true, table_modes,
      N_("the columns of the table and the CSV, by their\n"
         "CSV names, in the order given")},
     take_columns},
    {{"x", N_("QUANTITY"), true, plans_modes,
      N_("the plot's x axis (an option's name, count);\n"
         "every other quantity that varies makes a curve\n"
         "for each combination")},
     take_x},
    {{"help", nullptr, false, every_mode, N_("show this help and exit")},
     nullptr, quantity::fwhm, false, parse_outcome::help},
    {{"version", nullptr, false, every_mode,
      N_("show the version and exit")},
     nullptr, quantity::fwhm, false, parse_outcome::version},
};

// The headings of --help over the quantities, each before its first.
const struct {
    // The heading goes before this quantity's row, wherever the quantity table puts it. If the
    // quantities change their order, a heading may need another first one, or it will stand over
    // the wrong rows.
    quantity first;
    const char *heading;
} quantity_headings[] = {
    {quantity::fwhm, N_("\nThe telescope, camera and plan:\n")},
    {quantity::read_noise,
     N_("\nThe camera and the sky (maglim's own values unless given):\n")},
    {quantity::qe, N_("\nThe band and what it loses (with any of them and no "
                      "zero point,\nthe zero point follows from them; V "
                      "unless a filter is given):\n")},
    {quantity::full_well, N_("\nSaturation (a full well or a gain shows the "
                             "brightest star that a\nsub leaves "
                             "unclipped):\n")},
    {quantity::noise_margin, N_("\nMore answers:\n")},
    {quantity::latitude,
     N_("\nThe sky at the target (the zenith's, with nothing lost to the "
        "air,\nunless an altitude, an airmass, the Moon or a target is "
        "given):\n")},
    {quantity::qe_r, N_("\nA colour camera (--bayer, or a camera's bayer), "
                        "the sky in other bands,\nand emission lines:\n")},
    {quantity::scope, N_("\nThe observer's own gear, named in the instruments "
                         "file (a list of names\nvaries as one quantity):\n")},
};

// What a quantity's option takes, as --help names it.
const char *argument_of(quantity q)
{
    // The words marked with N_ are translated when the help is printed; NM:FLUX is the same in
    // every language.
    switch (q) {
    case quantity::time_zone: return N_("NAME");
    case quantity::line_nm: return "NM:FLUX";
    case quantity::channel: return N_("LIST");
    default: return N_("VALUES");
    }
}

option_handler handler_of(quantity q)
{
    // These two do not fit the common grammar of values: a line is a pair, and a channel is a
    // word. A quantity with a grammar of its own needs a case here and, if its argument looks
    // different, in argument_of.
    switch (q) {
    case quantity::line_nm: return take_line;
    case quantity::channel: return take_channels;
    default: return take_quantity;
    }
}

// Every row: the quantities' under their headings, then the others.
const std::vector<option_row> &option_rows()
{
    // Built at the first call and kept for the whole run. The parse holds pointers to these rows
    // and getopt's table holds pointers to their names, so the vector must not change afterwards.
    static const std::vector<option_row> rows = [] {
        std::vector<option_row> all;
        for (int i = 0; i < option_quantity_count; ++i) {
            const quantity q = static_cast<quantity>(i);
            for (const auto &h : quantity_headings)
                if (h.first == q)
                    all.push_back({{nullptr, nullptr, false, 0, h.heading}});
            all.push_back({{info_of(q).option, argument_of(q), true,
                            modes_of(q), info_of(q).help_values},
                           handler_of(q), q});
        }
        all.insert(all.end(), std::begin(other_rows), std::end(other_rows));
        return all;
    }();
    return rows;
}

// An option's lines of --help: "  --name ARGUMENT", then its help from
// the 26th column, two blanks after the name at least (else on the next
// line).
std::string help_lines(const option_entry &entry)
{
    constexpr std::size_t help_column = 25;
    const std::string indent(help_column, ' ');
    std::string text = std::string("  --") + entry.name;
    if (entry.argument != nullptr)
        text += std::string(" ") + translated(entry.argument);
    // Measured as shown on the screen, because a translated argument can have more bytes than
    // columns.
    const std::size_t width = shown_width(text);
    // "  --step TIME" is 13 wide and gets 12 blanks to reach column 25. "  --min-altitude DEGREES"
    // is 24, which leaves no room for two blanks, so its help begins on the next line.
    text += width + 2 <= help_column ? std::string(help_column - width, ' ')
                                     : "\n" + indent;
    // The help texts have their line breaks written in; each is followed by the indent, so all
    // their lines begin in the same column.
    for (const char *c = translated(entry.help); *c != '\0'; ++c)
        text += *c == '\n' ? "\n" + indent : std::string(1, *c);
    return text + "\n";
}

// The first mode of a set (not empty): a selecting row's one mode.
run_mode first_mode_of(mode_set modes)
{
    // Counts the zero bits below the lowest one set, which is the mode's number. For an empty set
    // the result is undefined, so a heading's row, with modes 0, must not come here.
    return static_cast<run_mode>(__builtin_ctz(modes));
}

// The options given, in order, each with its argument.
using given_options = std::vector<std::pair<const option_row *, const char *>>;

// The mode that the options given select: the latest of run_mode's list.
run_mode mode_of(const given_options &given)
{
    run_mode mode = run_mode::plan;
    // When two options select different modes the later one in run_mode wins, whatever their order
    // on the command line. The other then fails check_mode, so the pair is refused rather than one
    // being ignored.
    for (const auto &each : given)
        if (each.first->selects_mode)
            mode = std::max(mode, first_mode_of(each.first->entry.modes));
    return mode;
}

// An option given in a mode it does not belong to.
bool check_mode(const option_row &row, run_mode mode, std::string &message)
{
    // Each row's set must include every mode that the option may be given in; there is no other
    // list of what goes together.
    if ((row.entry.modes & mode_bit(mode)) != 0)
        return true;
    const std::string option = std::string("--") + row.entry.name;
    // In a selected mode the message names that mode: --step with --measure is "not for
    // --measure". In a plain plan it names the mode that is lacking instead.
    if (mode != run_mode::plan) {
        message = formatted(_("%s: not for %s"), option.c_str(),
                            mode_option(mode));
        return false;
    }
    // Without its mode: the one that it belongs to, first.
    const run_mode its = first_mode_of(row.entry.modes);
    message = its == run_mode::night
                  ? formatted(_("%s: for a --night, not given"), option.c_str())
                  : formatted(_("%s: for %s, not given"), option.c_str(),
                              mode_option(its));
    return false;
}

// getopt_long's value for a row: its place, past any character (getopt's
// own ends are '?' and -1).
constexpr int first_row_code = 256;

std::vector<option> getopt_options(const std::vector<option_row> &rows)
{
    std::vector<option> options;
    // The code is the row's place among all rows, headings counted, though headings get no entry
    // here. So read_options can subtract first_row_code and index the rows directly.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry.name != nullptr)
            options.push_back({rows[i].entry.name,
                               rows[i].entry.takes_value ? required_argument
                                                         : no_argument,
                               nullptr, first_row_code + static_cast<int>(i)});
    // getopt_long finds the end of the table by this entry of zeros, which is also why the loops
    // over these options test for a nullptr name.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}


// The options of the command line, in order, each with its argument;
// --help and --version end the reading with theirs.
parse_outcome read_options(std::vector<char *> &arguments,
                           const std::vector<option> &options,
                           given_options &given, std::string &message)
{
    const std::vector<option_row> &rows = option_rows();
    // The closing null is in the vector but is no argument.
    const int argc = static_cast<int>(arguments.size()) - 1;
    optind = 0;  // glibc starts afresh: the tests parse many command lines
    int code;
    // The empty text means no short options. Without a leading + in it, glibc moves the operands
    // behind the options as it goes, so after the loop they are all together from optind on;
    // take_operands relies on that.
    while ((code = getopt_long(argc, arguments.data(), "", options.data(),
                               nullptr)) != -1) {
        if (code == '?') {
            // getopt said why; a near miss gets a hint.
            message.clear();
            // getopt_long has already stepped past the argument that it refused, so that one is
            // just before optind.
            const int index = optind - 1;
            if (index >= 1 &&
                is_unknown_long_option(options, arguments[index])) {
                const std::string near =
                    nearest_option(options, arguments[index]);
                if (!near.empty())
                    message = formatted(_("did you mean --%s?"), near.c_str());
            }
            return parse_outcome::usage_error;
        }
        const option_row &row =
            rows[static_cast<std::size_t>(code - first_row_code)];
        // Ends at the first --help or --version: options after it are not read, and those before
        // it have not been checked against a mode or taken.
        if (row.ends != parse_outcome::plans)
            return row.ends;
        // Handlers do not run yet, since the mode may be selected by a later option. optarg points
        // into the argument's own text, or is nullptr for an option without a value, so the texts
        // must outlive this list.
        given.emplace_back(&row, optarg);
    }
    return parse_outcome::plans;
}

// The operands: --measure's and --calibrate's frames, and none otherwise.
bool take_operands(const std::vector<char *> &arguments, parse_state &state,
                   std::string &message)
{
    plan_request &request = state.request;
    // optind is getopt's global and is right only after read_options has gone through this same
    // vector, which it has also reordered.
    const auto first = arguments.begin() + optind;
    const auto end = arguments.end() - 1;  // past the closing null
    if (state.mode == run_mode::measure) {
        request.frames.assign(first, end);
        if (request.frames.empty()) {
            message = _("--measure: name the frames to measure");
            return false;
        }
        return true;
    }
    if (state.mode == run_mode::calibrate) {
        request.frames.assign(first, end);
        // The frames may all have come by --bias-frames, --dark-frames or --flat-frames, so
        // operands are needed only when none of those was given.
        if (request.frames.empty() && request.bias_frames.empty() &&
            request.dark_frames.empty() && request.flat_frames.empty()) {
            message = _("--calibrate: name the bias, dark and flat frames");
            return false;
        }
        return true;
    }
    if (first == end)
        return true;
    // Mostly a value cut off by a blank, as in --pixel 3.76 2.4. Only the first such argument is
    // named.
    message = formatted(_("unexpected argument %s: every value follows "
                          "its option"),
                        quoted(*first).c_str());
    return false;
}

// The instruments file, where an item is named or the file is asked for.
bool read_named_instruments(parse_state &state, std::string &message)
{
    plan_request &request = state.request;
    bool items_named = false;
    // One named item of any kind is enough. Plans given wholly in numbers get by without the file,
    // so a missing or faulty default one cannot stop them.
    for (const std::string &names : state.item_names)
        items_named = items_named || !names.empty();
    if (!items_named && !request.list_instruments && !request.list_targets &&
        !state.instruments_named)
        return true;
    request.instruments_path = state.instruments_path;
    // Passes on whether the user chose the path, besides the path itself, as the reader cannot
    // tell that from the text.
    return read_instruments(state.instruments_path, state.instruments_named,
                            request.instruments, request.instruments_found,
                            message);
}

// What the options read make of the request, by its mode.
parse_outcome finish_request(const std::vector<char *> &arguments,
                             parse_state &state, std::string &message)
{
    plan_request &request = state.request;
    if (state.mode == run_mode::calibrate) {
        // --setting names the frames' setting, not a camera's.
        std::string &setting =
            state.item_names[static_cast<int>(item_kind::setting)];
        request.calibration_setting = setting;
        setting.clear();
    }
    if (!take_operands(arguments, state, message) ||
        !read_named_instruments(state, message))
        return parse_outcome::usage_error;
    // Leaves before the items are looked up: a listing needs only the file that has just been
    // read.
    if (state.mode == run_mode::list)
        return parse_outcome::list_instruments;
    // Goes before take_items, which looks the names up, so that a catalogue's target is among the
    // known ones by then. It comes after the file is read, as the request's instruments are filled
    // from there.
    if (!add_catalogue_targets(
            request, state.item_names[static_cast<int>(item_kind::target)],
            message) ||
        !take_items(request, state.item_names, message))
        return parse_outcome::usage_error;
    if (state.mode == run_mode::measure)
        return check_measure_request(request, message) ? parse_outcome::measure
                                                 : parse_outcome::usage_error;
    if (state.mode == run_mode::calibrate)
        return check_calibrate_request(request, message)
                   ? parse_outcome::calibrate
                   : parse_outcome::usage_error;
    // The order matters: the frames' medians are put in first, so the check of the plans sees the
    // request with them. If the first fails, the check is not run and its message does not replace
    // the other.
    return take_measured_quantities(request, message) &&
                   check_plan_request(request, message)
               ? parse_outcome::plans
               : parse_outcome::usage_error;
}

}  // namespace

std::string synopsis_text() { return _(synopsis); }

std::string usage_text()
{
    std::string text = std::string(_(synopsis)) + _(usage_head);
    // Headings are printed as they are, with the line breaks in their text; options go through
    // help_lines. The order is that of option_rows.
    for (const option_row &row : option_rows())
        text += row.entry.name == nullptr ? std::string(_(row.entry.help))
                                          : help_lines(row.entry);
    return text + _(usage_tail);
}

std::vector<option_entry> option_entries()
{
    std::vector<option_entry> entries;
    // Copies the entries without the headings, so a reader of this list can count on a name in
    // each.
    for (const option_row &row : option_rows())
        if (row.entry.name != nullptr)
            entries.push_back(row.entry);
    return entries;
}

parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message)
{
    // Only the program's name, or not even that: told apart from a usage error so that the caller
    // can answer it in another way.
    if (argc < 2)
        return parse_outcome::no_arguments;
    const std::vector<option> options = getopt_options(option_rows());
    // Works on copies, because expand_old_prefixes rewrites arguments and getopt_long reorders
    // them; the caller's argv stays as it was. The copies must live to the end of this function,
    // as the handlers' arguments point into them.
    std::vector<std::string> texts(argv, argv + argc);
    expand_old_prefixes(options, texts);
    // The pointers are taken only after the prefixes are written out, since a longer text can move
    // to other memory. The loop goes by reference for the same reason: a copy's data would be gone
    // after each turn.
    std::vector<char *> arguments;
    for (std::string &text : texts)
        arguments.push_back(text.data());
    // getopt names the program in its messages by argv[0], whatever path
    // it was started by.
    char program_name[] = "maglim-plan";
    arguments[0] = program_name;
    // Like main's argv, the list ends in a null. read_options and take_operands both count on it
    // being there and leave it off.
    arguments.push_back(nullptr);
    given_options given;
    const parse_outcome read = read_options(arguments, options, given, message);
    if (read != parse_outcome::plans)
        return read;
    parse_state state{request, mode_of(given), default_instruments_path(),
                      false, {}};
    // All the options are checked against the mode before any is taken, so a misplaced one is
    // reported before a handler does work such as reading the horizon file.
    for (const auto &[row, argument] : given)
        if (!check_mode(*row, state.mode, message))
            return parse_outcome::usage_error;
    // Taken in the order of the command line, which mark_given turns into the order in which the
    // plans vary, and which lets a later option replace an earlier one. The first refusal ends the
    // parse with its message.
    for (const auto &[row, argument] : given)
        if (!row->take(*row, argument, state, message))
            return parse_outcome::usage_error;
    return finish_request(arguments, state, message);
}
