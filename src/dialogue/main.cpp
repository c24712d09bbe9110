// maglim: limiting magnitude and pixel scale of a telescope and detector.
#include <csignal>
#include <cstdlib>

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

}  // namespace

int main()
{
    install_signal_handlers();
    runtime_init();
    std::atexit(runtime_exit);
    run_dialogue();
    finish_output();
    std::exit(EXIT_SUCCESS);
}
