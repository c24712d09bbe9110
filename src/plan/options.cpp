#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>

namespace {

using unit = quantity_rules::unit;

const quantity_rules positive = {{}, false, false};
const quantity_rules zero_or_more = {{}, false, true};

const quantity_info quantities[quantity_count] = {
    {"fwhm", "FWHM of star images", {{{"arcsec", 1, false}}, false, false}},
    {"aperture", "aperture diameter",
     {{{"cm", 1, false}, {"mm", 10, true}, {"m", 100, false},
       {"in", 2.54, false}},
      false, false}},
    {"focal-ratio", "focal ratio F/D", positive},
    {"focal-length", "focal length",
     {{{"cm", 1, false}, {"mm", 10, true}, {"m", 100, false}}, false, false}},
    {"pixel", "pixel size",
     {{{"um", 1, false}, {"\xc2\xb5m", 1, false}}, false, false}},
    {"exposure", "total exposure time",
     {{{"s", 1, false}, {"min", 60, false}, {"h", 3600, false}}, false,
      false}},
    {"reach", "limiting magnitude to reach", positive},
    {"count", "number of sub-exposures", {{}, true, false}},
    {"read-noise", "read noise, electrons", zero_or_more},
    {"dark", "dark current, electrons per second per pixel", zero_or_more},
    {"sky", "sky brightness, magnitudes per square arcsecond", positive},
    {"snr", "signal-to-noise ratio of a detection", positive},
};

constexpr double most_plot_points = 1e6;

enum option_code { csv_code = quantity_count, plot_code, help_code,
                   version_code };

const char *const usage =
    "Usage: maglim-plan --fwhm ARCSEC --aperture CM --focal-ratio F/D\n"
    "         --pixel MICRONS --exposure SECONDS --count N [OPTION]...\n"
    "Print the pixel scale and limiting magnitude of every combination of\n"
    "the values given, one plan per row, with maglim's model.\n"
    "\n"
    "Each quantity takes a value, a list (1,2,5,10) or a range\n"
    "START..END[:STEP] (step 1 without one), with one unit at the end for\n"
    "the whole (150,200mm  1..4h  600..7200:600); without a unit, the first\n"
    "one listed. The last option given varies fastest.\n"
    "\n"
    "The telescope, camera and plan:\n"
    "  --fwhm VALUES          FWHM of star images: arcsec\n"
    "  --aperture VALUES      aperture diameter: cm, mm, m, in\n"
    "  --focal-ratio VALUES   focal ratio F/D, or else\n"
    "  --focal-length VALUES  focal length: cm, mm, m\n"
    "  --pixel VALUES         pixel size: um (also \xc2\xb5m)\n"
    "  --exposure VALUES      total exposure time: s, min, h, or else\n"
    "  --reach VALUES         the limiting magnitude to reach: each row gives\n"
    "                         the exposure that reaches it\n"
    "  --count VALUES         number of sub-exposures, whole numbers\n"
    "\n"
    "The camera and the sky (maglim's own values unless given):\n"
    "  --read-noise VALUES    read noise, electrons per exposure (15)\n"
    "  --dark VALUES          dark current, electrons per second per pixel\n"
    "                         (0.1)\n"
    "  --sky VALUES           sky brightness, magnitudes per square arcsecond\n"
    "                         (about 19.2)\n"
    "  --snr VALUES           signal-to-noise ratio of a detection (5)\n"
    "\n"
    "Output:\n"
    "  --csv                  CSV (RFC 4180) in maglim's units instead of the\n"
    "                         table\n"
    "  --plot FILE.svg|FILE.png|-\n"
    "                         also plot the limiting magnitude (or with\n"
    "                         --reach the exposure) against the first\n"
    "                         quantity that varies, one curve per value of a\n"
    "                         second; - draws it in the terminal instead of\n"
    "                         the table. Needs gnuplot.\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when every plan was written, 1 when the output or the\n"
    "plot could not be written, 2 on a usage error.\n";

std::string dashed(quantity q)
{
    return std::string("--") + info_of(q).option;
}

bool plot_target_valid(const std::string &target)
{
    auto ends_with = [&](const char *suffix) {
        const std::string s = suffix;
        return target.size() > s.size() &&
               target.compare(target.size() - s.size(), s.size(), s) == 0;
    };
    return target == "-" || ends_with(".svg") || ends_with(".png");
}

// Whole-request checks, once every option has been read.
bool check_request(plan_request &request, std::string &message)
{
    auto conflict = [&](quantity a, quantity b) {
        if (request.has(a) && request.has(b)) {
            message = "give " + dashed(a) + " or " + dashed(b) + ", not both";
            return true;
        }
        return false;
    };
    if (conflict(quantity::focal_ratio, quantity::focal_length) ||
        conflict(quantity::exposure, quantity::reach))
        return false;
    const struct {
        quantity needed, instead;
    } required[] = {
        {quantity::fwhm, quantity::fwhm},
        {quantity::aperture, quantity::aperture},
        {quantity::focal_ratio, quantity::focal_length},
        {quantity::pixel, quantity::pixel},
        {quantity::exposure, quantity::reach},
        {quantity::count, quantity::count},
    };
    for (const auto &r : required) {
        if (request.has(r.needed) || request.has(r.instead))
            continue;
        message = "missing " + dashed(r.needed) +
                  (r.instead != r.needed ? " (or " + dashed(r.instead) + ")"
                                         : std::string()) +
                  ": the " + info_of(r.needed).description;
        return false;
    }
    if (!request.plot.empty()) {
        if (!plot_target_valid(request.plot)) {
            message = "--plot '" + request.plot +
                      "': give FILE.svg, FILE.png or - for the terminal";
            return false;
        }
        std::string varying;
        int varying_count = 0;
        for (quantity q : request.order)
            if (request[q].size() > 1) {
                varying += (varying.empty() ? "" : ", ") + dashed(q);
                ++varying_count;
            }
        if (varying_count == 0) {
            message = "--plot: no quantity has several values to plot";
            return false;
        }
        if (varying_count > 2) {
            message = "--plot: " + std::to_string(varying_count) +
                      " quantities vary (" + varying +
                      "); a plot shows two at most";
            return false;
        }
        // The points are held until gnuplot draws them.
        double points = 1;
        for (quantity q : request.order)
            points *= static_cast<double>(request[q].size());
        if (points > most_plot_points) {
            char count[32];
            std::snprintf(count, sizeof count, "%.0f", points);
            message = std::string("--plot: ") + count +
                      " plans are more than a plot shows (a million at most)";
            return false;
        }
    }
    return true;
}

}  // namespace

const quantity_info &info_of(quantity q)
{
    return quantities[static_cast<int>(q)];
}

const char *usage_text() { return usage; }

double shown_value(quantity q, double own_value)
{
    const bool centimetres =
        q == quantity::aperture || q == quantity::focal_length;
    return centimetres ? own_value * 10 : own_value;
}

parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message)
{
    std::vector<option> options;
    for (int i = 0; i < quantity_count; ++i)
        options.push_back({quantities[i].option, required_argument, nullptr, i});
    options.push_back({"csv", no_argument, nullptr, csv_code});
    options.push_back({"plot", required_argument, nullptr, plot_code});
    options.push_back({"help", no_argument, nullptr, help_code});
    options.push_back({"version", no_argument, nullptr, version_code});
    options.push_back({nullptr, 0, nullptr, 0});

    // getopt names the program in its messages by argv[0], whatever path
    // it was started by.
    std::vector<char *> arguments(argv, argv + argc);
    char program_name[] = "maglim-plan";
    arguments[0] = program_name;
    arguments.push_back(nullptr);
    optind = 1;
    int code;
    while ((code = getopt_long(argc, arguments.data(), "", options.data(),
                               nullptr)) != -1) {
        if (code == '?')
            return parse_outcome::usage_error;  // getopt said why
        if (code == help_code)
            return parse_outcome::help;
        if (code == version_code)
            return parse_outcome::version;
        if (code == csv_code) {
            request.csv = true;
            continue;
        }
        if (code == plot_code) {
            request.plot = optarg;
            continue;
        }
        const quantity q = static_cast<quantity>(code);
        std::string reason;
        if (!parse_values(optarg, quantities[code].rules,
                          request.values[code], reason)) {
            message = dashed(q) + " '" + optarg + "': " + reason;
            return parse_outcome::usage_error;
        }
        request.given[code] = true;
        request.order.erase(
            std::remove(request.order.begin(), request.order.end(), q),
            request.order.end());
        request.order.push_back(q);
    }
    if (optind < argc) {
        message = "unexpected argument '" + std::string(arguments[optind]) +
                  "': every value follows its option";
        return parse_outcome::usage_error;
    }
    return check_request(request, message) ? parse_outcome::plans
                                           : parse_outcome::usage_error;
}
