// Runs the built maglim as a child process with its standard streams
// connected to the test, so that a test can answer questions as a person or
// a front-end would, send signals, and look at every byte and the status.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

// Where the child's standard output goes.
enum class OutputTarget { pipe, file, dev_full, closed };

struct ChildOptions {
    OutputTarget output = OutputTarget::pipe;
    bool ignore_interrupts = false;   // SIGINT ignored when maglim starts
    bool ignore_broken_pipe = false;  // SIGPIPE ignored when maglim starts
};

struct ChildResult {
    std::string output;  // standard output (also when it went to a file)
    std::string errors;  // standard error
    int wait_status = 0;
    bool timed_out = false;

    bool exited_with(int code) const;
    bool killed_by(int signal_number) const;
    std::string first_error_line() const;
};

// The ways a run may end: status 0, status 1, or an abort.
enum class Ending { success, failure, aborted };

::testing::AssertionResult ended(const ChildResult &result, Ending ending);

class ChildProcess {
public:
    explicit ChildProcess(ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Queues input for the child and writes as much as it takes, reading
    // its output meanwhile so that neither side blocks. False once the
    // child has closed its input (it has ended, as a rule).
    bool send(std::string_view input);

    // Stops reading the child's output, like a reader that quits early.
    void close_output();

    // Goes on reading the child's output but keeps none of it.
    void discard_output() { keep_output_ = false; }

    // Waits until the output read so far ends with suffix; false on timeout
    // or when the child closed its output first.
    bool wait_for_output_ending(std::string_view suffix,
                                std::chrono::milliseconds timeout);

    // Waits until the child is blocked reading its standard input.
    bool wait_until_reading(std::chrono::milliseconds timeout);

    void signal(int signal_number);

    // The child's peak resident memory since it started maglim (VmHWM).
    long peak_memory_kib() const;

    // Writes what is queued, closes the child's input, collects the rest of
    // its output and its status; kills it after the timeout.
    ChildResult finish(std::chrono::milliseconds timeout =
                           std::chrono::seconds(20));

    const std::string &output_so_far() const { return result_.output; }

private:
    // One round of waiting on the child's streams; false when nothing
    // happened before the deadline.
    bool pump(std::chrono::steady_clock::time_point deadline);
    void close_input();

    pid_t pid_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    int error_fd_ = -1;
    std::string pending_input_;
    std::string output_file_;
    bool close_input_when_sent_ = false;
    bool keep_output_ = true;
    ChildResult result_;
};

// Feeds input to a fresh maglim, closes its input and returns what it did.
ChildResult run_maglim(std::string_view input, ChildOptions options = {});
