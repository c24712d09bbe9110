// maglim: limiting magnitude and pixel scale of a telescope and detector.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogue.h"
#include "f2c_runtime.h"

namespace {

// The run-time's own messages for the four signals it catches.
void on_floating_exception(int) { runtime_die("Floating Exception", true); }
void on_abort(int) { runtime_die("IOT Trap", true); }
void on_interrupt(int) { runtime_die("Interrupt", false); }
void on_termination(int) { runtime_die("Killed", false); }

void install_signal_handlers()
{
    std::signal(SIGFPE, on_floating_exception);
    std::signal(SIGABRT, on_abort);
    // A shell that started us in the background wants interrupts ignored.
    if (std::signal(SIGINT, on_interrupt) == SIG_IGN)
        std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, on_termination);
}

// Output that never reached its destination is a failed run.
bool standard_output_written()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int reason = errno;
    if (reason != 0)
        std::fprintf(stderr, "maglim: write error: %s\n", std::strerror(reason));
    else
        std::fprintf(stderr, "maglim: write error\n");
    return false;
}

}  // namespace

int main()
{
    install_signal_handlers();
    runtime_init();
    std::atexit(runtime_exit);
    run_dialogue();
    std::exit(standard_output_written() ? EXIT_SUCCESS : EXIT_FAILURE);
}
