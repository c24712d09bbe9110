// maglim-plan's command line: one option per input quantity, each with
// its values (see values.h), the items named from the instruments file,
// and how the plans are shown.
#pragma once

#include <string>

#include "request.h"

enum class parse_outcome {
    plans, help, version, list_instruments, measure, usage_error,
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
