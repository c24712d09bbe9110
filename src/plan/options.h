// maglim-plan's command line: one option per input quantity, each with
// its values (see values.h), the items named from the instruments file,
// and how the plans are shown.
#pragma once

#include <string>
#include <vector>

#include "request.h"

// The modes a command line runs in: the one that its mode option selects
// (--night, --calibrate, --measure, --list-instruments), the plans'
// without. Where two are given, the later of this list is the mode, and
// the other's option is refused as not for it.
enum class run_mode { plan, night, calibrate, measure, list };
using mode_set = unsigned;
constexpr mode_set mode_bit(run_mode mode)
{
    return 1u << static_cast<int>(mode);
}

// One option as --help, the manual pages and the completion show it.
struct option_entry {
    const char *name;      // without its dashes
    const char *argument;  // as --help names it (untranslated); nullptr: none
    bool takes_value;      // its argument follows it (not --measure's frames)
    mode_set modes;        // the modes that it belongs to
    const char *help;      // its --help text (untranslated), lines apart by \n
};

// Every option, in the order of --help.
std::vector<option_entry> option_entries();

enum class parse_outcome {
    plans, help, version, list_instruments, measure, calibrate, usage_error,
    no_arguments
};

// Reads the command line. On a usage error, message is the text to print
// after "maglim-plan: " (getopt has printed its own line already when
// message is empty, or when it starts with "did you mean").
parse_outcome parse_command_line(int argc, char **argv, plan_request &request,
                                 std::string &message);

// The --help text, and the synopsis alone.
std::string usage_text();
std::string synopsis_text();
