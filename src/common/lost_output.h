// What both programs do when their output cannot be written: a run whose
// output was lost has failed, and must say so rather than exit 0.
#pragma once

#include <cstdio>

// If stream has had a write error, writes "PROGRAM: write error: REASON"
// (REASON from errno, which must still tell why) on standard error and
// exits with status 1. Otherwise returns.
void exit_if_output_lost(std::FILE *stream, const char *program_name);

// Writes "PROGRAM: write error: REASON" for the errno reason (0: no
// reason known) on standard error and exits with status 1.
[[noreturn]] void exit_output_lost(const char *program_name, int reason);
