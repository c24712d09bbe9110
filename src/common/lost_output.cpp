#include "lost_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// In maglim-plan's catalogue. maglim never leaves the C locale, where
// gettext gives each text back as it is.
#include <libintl.h>

void exit_if_output_lost(std::FILE *stream, const char *program_name)
{
    // Both programs have one thread: no need to take the stream's lock.
    if (!ferror_unlocked(stream))
        return;
    exit_output_lost(program_name, errno);
}

void exit_output_lost(const char *program_name, int reason)
{
    if (reason != 0)
        std::fprintf(stderr, gettext("%s: write error: %s\n"), program_name,
                     std::strerror(reason));
    else
        std::fprintf(stderr, gettext("%s: write error\n"), program_name);
    std::exit(EXIT_FAILURE);
}
