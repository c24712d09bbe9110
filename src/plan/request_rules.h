// The rules of a whole request, once the command line's options are read:
// the items that they name, what the program sets for them, and what each
// mode needs of the rest.
#pragma once

#include <string>
#include <vector>

#include "request.h"

// The entries of a comma-separated list, empty ones included.
std::vector<std::string> comma_list(const std::string &list);

// The items that each --scope, --camera, --site, --filter, --rig and
// --target names (names, by item_kind), as the wheel of their places, and
// the quantities that they set marked given; an unknown name, or a
// quantity both an item and its option set, is a usage error (false, with
// message).
bool take_items(plan_request &request,
                const std::string (&names)[item_kind_count],
                std::string &message);

// --sky-from and --fwhm-from: the sky and the FWHM set by the program, as
// one value that main puts in place once the frames are measured.
bool take_measured_quantities(plan_request &request, std::string &message);

// The plans' rules: pairs of options of which one is given, what every
// plan needs, the sky and the instant, the night's steps, the plot.
bool check_plan_request(plan_request &request, std::string &message);

// --measure's rules: what --site-toml's site needs.
bool check_measure_request(const plan_request &request,
                           std::string &message);

// --calibrate's rules: a setting that could be an item's name, the plot's
// target, and --camera-toml's TOML alone on standard output.
bool check_calibrate_request(const plan_request &request,
                             std::string &message);
