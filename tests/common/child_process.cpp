/*
 * Starts a program with its standard streams tied to pipes, files or deliberately broken targets,
 * then talks to it until it ends. The constructor prepares files and pipes, forks and execs;
 * afterwards the test's side holds one end of each pipe. Sending, waiting and finishing go through
 * one poll round, pump, which moves queued input out and gathers output and errors into the shared
 * result. Because both directions advance together, neither process stalls on a full pipe. finish
 * reaps the child and completes the result, so calls that need a live process come before it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "maglim_command.h"

namespace {

void make_pipe(int fds[2])
{
    // Close-on-exec drops the child's spare copies of the pipe ends at exec, while dup2 clears the
    // flag on the standard descriptors. Otherwise the program would itself hold the write end of
    // its input and never see that input end.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
}

std::string temporary_file_name()
{
    // mkstemp overwrites the X's in place, so this has to be a writable array.
    char name[] = "/tmp/maglim-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // Only the name is needed: the empty file stays on disk, is opened again by name, and goes
    // when the ChildProcess is destroyed.
    close(fd);
    return name;
}

// Where execvp would find program.
std::string on_path(const std::string &program)
{
    // As with execvp, a name that contains a slash is used as it is, without a search.
    if (program.find('/') != std::string::npos)
        return program;
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string dir;
    while (std::getline(path, dir, ':'))
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
    return program;
}

// The line qemu-user adds when the program it runs dies of a signal.
void drop_emulator_lines(std::string &text)
{
    const std::string mark = "qemu: uncaught target signal ";
    // The search resumes at the same position, because erasing moves the following text there; two
    // such lines in a row are both found.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at)) {
        const std::size_t end = text.find('\n', at);
        // Removes from the mark through its newline: with the mark at 10 and the newline at 50, 41
        // characters go. Without a newline, the rest of the text goes. Anything before the mark on
        // that line stays.
        text.erase(at, end == std::string::npos ? end : end - at + 1);
    }
}

}  // namespace

bool ChildResult::exited_with(int code) const
{
    // A run that timed out counts as no exit at all. The status code has meaning only once
    // WIFEXITED holds, hence the order of the tests.
    return !timed_out && WIFEXITED(wait_status) &&
           WEXITSTATUS(wait_status) == code;
}

bool ChildResult::killed_by(int signal_number) const
{
    // The timeout test keeps finish's own SIGKILL from passing for a signal the test was waiting
    // for.
    return !timed_out && WIFSIGNALED(wait_status) &&
           WTERMSIG(wait_status) == signal_number;
}

std::string ChildResult::first_error_line() const
{
    return errors.substr(0, errors.find('\n'));
}

::testing::AssertionResult ended(const ChildResult &result, Ending ending)
{
    const bool as_expected = ending == Ending::success ? result.exited_with(0)
                             : ending == Ending::failure
                                 ? result.exited_with(1)
                                 : result.killed_by(SIGABRT);
    if (as_expected)
        return ::testing::AssertionSuccess();
    // The wait status is printed raw: on Linux an exit with status 2 shows as 512, a death by
    // SIGKILL as 9.
    return ::testing::AssertionFailure()
           << "wait status " << result.wait_status
           << (result.timed_out ? " (timed out)" : "") << ", errors:\n"
           << result.errors;
}

ChildProcess::ChildProcess(ChildOptions options)
{
    int input[2], output[2], error[2];
    make_pipe(input);
    make_pipe(output);
    make_pipe(error);
    if (options.output == OutputTarget::file ||
        options.output == OutputTarget::file_with_errors ||
        options.output == OutputTarget::longer_file)
        output_file_ = temporary_file_name();
    if (options.output == OutputTarget::longer_file) {
        std::ofstream file(output_file_, std::ios::binary);
        file << longer_file_content;
    }
    // The stream is closed at the end of this block, which flushes it, so the file is complete
    // before the fork.
    if (options.input == InputSource::file) {
        input_file_ = temporary_file_name();
        std::ofstream file(input_file_, std::ios::binary);
        file << options.initial_input;
    } else if (!options.initial_input.empty()) {
        if (write(input[1], options.initial_input.data(),
                  options.initial_input.size()) !=
            static_cast<ssize_t>(options.initial_input.size()))
            throw std::runtime_error("initial input does not fit the pipe");
    }

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        switch (options.input) {
        case InputSource::pipe:
            dup2(input[0], STDIN_FILENO);
            break;
        case InputSource::file:
            dup2(open(input_file_.c_str(), O_RDONLY), STDIN_FILENO);
            break;
        case InputSource::directory:
            dup2(open("/", O_RDONLY | O_DIRECTORY), STDIN_FILENO);
            break;
        case InputSource::closed:
            close(STDIN_FILENO);
            break;
        }
        // Done before the output switch, so that file_with_errors can replace it with the file.
        dup2(error[1], STDERR_FILENO);
        switch (options.output) {
        case OutputTarget::pipe:
            dup2(output[1], STDOUT_FILENO);
            break;
        case OutputTarget::file: {
            const int fd = open(output_file_.c_str(), O_WRONLY | O_TRUNC);
            dup2(fd, STDOUT_FILENO);
            break;
        }
        case OutputTarget::file_with_errors: {
            const int fd = open(output_file_.c_str(), O_WRONLY | O_TRUNC);
            // Both descriptors share one open file and so one offset: output and errors follow
            // each other instead of overwriting.
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            break;
        }
        case OutputTarget::longer_file: {
            // Opened without O_TRUNC and at offset 0, so a short output replaces only the first
            // bytes and the old tail remains.
            const int fd = open(output_file_.c_str(), O_RDWR);
            dup2(fd, STDOUT_FILENO);
            break;
        }
        case OutputTarget::dev_full: {
            const int fd = open("/dev/full", O_WRONLY);
            dup2(fd, STDOUT_FILENO);
            break;
        }
        case OutputTarget::closed:
            close(STDOUT_FILENO);
            break;
        case OutputTarget::sealed: {
            const int fd = memfd_create("sealed", MFD_ALLOW_SEALING);
            fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE);
            dup2(fd, STDOUT_FILENO);
            break;
        }
        }
        // Resource limits survive exec; set between fork and exec, they bind the program and not
        // the test.
        const rlimit no_core_dumps = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core_dumps);
        // A program gone astray fails before it fills the disk.
        const rlimit most_file_bytes = {256 << 20, 256 << 20};
        setrlimit(RLIMIT_FSIZE, &most_file_bytes);
        // An ignored signal stays ignored across exec. The default must be set explicitly, since
        // the test process itself ignores SIGPIPE once it has constructed a ChildProcess.
        std::signal(SIGPIPE, options.ignore_broken_pipe ? SIG_IGN : SIG_DFL);
        std::signal(SIGINT, options.ignore_interrupts ? SIG_IGN : SIG_DFL);
        const char *const *command = options.plan        ? plan_command
                                     : options.reference ? reference_command
                                                         : maglim_command;
        // The pointers borrow from the command table and from options.arguments, which both last
        // until exec.
        std::vector<const char *> argv;
        for (; *command != nullptr; ++command)
            argv.push_back(*command);
        for (const std::string &argument : options.arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        // The program (or its emulator) is found on the PATH it started
        // with; the PATH it is given is for what it starts itself.
        const std::string program = on_path(argv[0]);
        if (!options.path.empty())
            setenv("PATH", options.path.c_str(), 1);
        execv(program.c_str(), const_cast<char *const *>(argv.data()));
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test, which would otherwise run or be written twice.
        _exit(127);
    }
    // The test must give up the child's ends: while it held a write end of output or error,
    // reading would never reach the end of file.
    close(input[0]);
    close(output[1]);
    close(error[1]);
    input_fd_ = input[1];
    output_fd_ = output[0];
    error_fd_ = error[0];
    // Non-blocking, so that a write larger than the pipe's free room takes a part and returns, and
    // pump can go on reading.
    fcntl(input_fd_, F_SETFL, O_NONBLOCK);
    // A child that stops reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess()
{
    // pid_ is still positive only if finish has not reaped the child; waitpid then keeps it from
    // remaining a zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_fd_, output_fd_, error_fd_})
        if (fd >= 0)
            close(fd);
    for (const std::string &name : {output_file_, input_file_})
        if (!name.empty())
            unlink(name.c_str());
}

void ChildProcess::close_input()
{
    if (input_fd_ >= 0)
        close(input_fd_);
    input_fd_ = -1;
    pending_input_.clear();
}

bool ChildProcess::pump(std::chrono::steady_clock::time_point deadline)
{
    std::vector<pollfd> fds;
    // The input is polled only while something is queued. An idle pipe is nearly always writable,
    // so poll would return at once and the callers' loops would spin.
    if (input_fd_ >= 0 && !pending_input_.empty())
        fds.push_back({input_fd_, POLLOUT, 0});
    if (output_fd_ >= 0)
        fds.push_back({output_fd_, POLLIN, 0});
    if (error_fd_ >= 0)
        fds.push_back({error_fd_, POLLIN, 0});
    if (fds.empty())
        return false;

    // Past the deadline the remaining time is negative and becomes 0: poll then looks once without
    // waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = poll(fds.data(), fds.size(),
                           static_cast<int>(std::max<long>(0, left.count())));
    if (ready <= 0)
        return false;

    for (const pollfd &fd : fds) {
        if (fd.revents == 0)
            continue;
        if (fd.fd == input_fd_) {
            const ssize_t written =
                write(input_fd_, pending_input_.data(), pending_input_.size());
            // A write may take only part: of 100000 queued bytes, 65536 may go now and 34464 stay
            // for a later round.
            if (written > 0)
                pending_input_.erase(0, static_cast<std::size_t>(written));
            else if (written < 0 && errno != EAGAIN)
                close_input();  // the child is gone or closed its input
            if (pending_input_.empty() && close_input_when_sent_)
                close_input();
            continue;
        }
        char buffer[65536];
        const ssize_t got = read(fd.fd, buffer, sizeof buffer);
        std::string &sink =
            fd.fd == output_fd_ ? result_.output : result_.errors;
        if (got > 0) {
            // Discarded output is still read, so the child does not block on a full pipe.
            if (fd.fd == output_fd_ && !keep_output_)
                continue;
            sink.append(buffer, static_cast<std::size_t>(got));
        } else {
            // Zero bytes means that no write end is open any more; a read error is treated the
            // same way. The -1 takes the stream out of later rounds.
            close(fd.fd);
            (fd.fd == output_fd_ ? output_fd_ : error_fd_) = -1;
        }
    }
    return true;
}

bool ChildProcess::send(std::string_view input)
{
    if (input_fd_ < 0)
        return false;
    pending_input_.append(input);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (input_fd_ >= 0 && !pending_input_.empty() && pump(deadline)) {
    }
    // True says that the input is still open, not that all was taken: after 20 seconds the
    // remainder stays queued for later rounds.
    return input_fd_ >= 0;
}

void ChildProcess::close_output()
{
    if (output_fd_ >= 0)
        close(output_fd_);
    output_fd_ = -1;
}

namespace {

// The number after name in /proc/PID/file, or -1.
long proc_number(pid_t pid, const char *file, const std::string &name)
{
    std::ifstream fields("/proc/" + std::to_string(pid) + "/" + file);
    std::string field;
    long number = -1;
    // Splits at white space, so "VmHWM:   5120 kB" yields 5120 for the name "VmHWM:".
    while (fields >> field)
        if (field == name && fields >> number)
            break;
    return number;
}

}  // namespace

long ChildProcess::peak_memory_kib() const
{
    return proc_number(pid_, "status", "VmHWM:");
}

bool ChildProcess::wait_for_output_ending(std::string_view suffix,
                                          std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto ends_with_suffix = [&] {
        const std::string &out = result_.output;
        return out.size() >= suffix.size() &&
               out.compare(out.size() - suffix.size(), suffix.size(),
                           suffix) == 0;
    };
    while (!ends_with_suffix()) {
        // The final check counts bytes that arrived in an earlier round, even when the stream has
        // since closed.
        if (output_fd_ < 0 || !pump(deadline))
            return ends_with_suffix();
    }
    return true;
}

bool ChildProcess::wait_until_reading(std::chrono::milliseconds timeout)
{
    // /proc/PID/syscall starts with the number of the system call the
    // process is blocked in and its first argument (stdin is 0x0). The
    // number is that of the program's architecture, or the host's under
    // an emulator.
    const std::string read_number =
        std::to_string(maglim_emulated ? host_read_syscall : SYS_read);
    const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened anew each round, since the contents describe a single moment. On x86-64, where
        // read is number 0, a process blocked on its input shows "0 0x0" first.
        std::ifstream file(path);
        std::string number, first_argument;
        if (file >> number >> first_argument && number == read_number &&
            first_argument == "0x0")
            return true;
        // Keep reading its output meanwhile: a full pipe would block it.
        if (!pump(std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(1)))
            usleep(1000);
    }
    return false;
}

void ChildProcess::signal(int signal_number)
{
    kill(pid_, signal_number);
}

long ChildProcess::write_calls() const
{
    return proc_number(pid_, "io", "syscw:");
}

ChildResult ChildProcess::finish(std::chrono::milliseconds timeout,
                                 bool end_input)
{
    if (end_input) {
        // With input still queued, closing now would lose it; pump closes the descriptor once the
        // queue is empty.
        close_input_when_sent_ = true;
        if (pending_input_.empty())
            close_input();
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((output_fd_ >= 0 || error_fd_ >= 0) && pump(deadline)) {
    }
    if (output_fd_ >= 0 || error_fd_ >= 0) {
        result_.timed_out = true;
        kill(pid_, SIGKILL);
    }
    waitpid(pid_, &result_.wait_status, 0);
    // The process is reaped and its number may be reused, so the destructor must not signal it.
    pid_ = -1;
    // Read only after waitpid, when the child can write no more. The output pipe carried nothing
    // in this case, as the child's stdout was the file.
    if (!output_file_.empty()) {
        std::ifstream file(output_file_, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        result_.output = content.str();
    }
    // Both texts are filtered, because file_with_errors puts the error lines into output.
    if (maglim_emulated) {
        drop_emulator_lines(result_.output);
        drop_emulator_lines(result_.errors);
    }
    return result_;
}

ChildResult run_maglim(std::string_view input, ChildOptions options)
{
    ChildProcess child(options);
    // The result is ignored: a child may rightly end before it has read everything, and finish
    // still collects its status.
    child.send(input);
    return child.finish();
}

ChildResult run_plan(std::vector<std::string> arguments, ChildOptions options)
{
    // Overrides whatever plan and arguments the caller's options held; the other options stay in
    // force.
    options.plan = true;
    options.arguments = std::move(arguments);
    ChildProcess child(options);
    return child.finish();
}
