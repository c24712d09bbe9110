// Runs the built maglim (or maglim-plan) as a child process with its
// standard streams connected to the test, so that a test can answer
// questions as a person or a front-end would, send signals, and look at
// every byte and the status.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Where the child's standard output goes. file_with_errors is one file for
// standard output and standard error (`> log 2>&1`); longer_file is a file
// that already holds more bytes than maglim writes, opened for reading and
// writing without truncation (`1<> file`). Either file's bytes end up in
// ChildResult::output. sealed is a memory file sealed against writing, so
// that every write fails with EPERM.
enum class OutputTarget {
    pipe, file, file_with_errors, longer_file, dev_full, closed, sealed
};

// Where the child's standard input comes from: the test's pipe, a regular
// file that holds initial_input (all of it ready, and then its end), a
// directory (every read fails) or nothing (descriptor 0 closed).
enum class InputSource { pipe, file, directory, closed };

struct ChildOptions {
    OutputTarget output = OutputTarget::pipe;
    bool ignore_interrupts = false;   // SIGINT ignored when maglim starts
    bool ignore_broken_pipe = false;  // SIGPIPE ignored when maglim starts
    InputSource input = InputSource::pipe;
    // Already in the input pipe when maglim starts, so that it finds all of
    // it ready (at most the pipe's 64 KiB); the whole file for
    // InputSource::file.
    std::string initial_input = {};
    // Start the reference maglim of a cross build instead of the one under
    // test (built with MAGLIM_HAS_REFERENCE when there is one).
    bool reference = false;
    // Start maglim-plan instead, with these arguments.
    bool plan = false;
    std::vector<std::string> arguments = {};
    // The child's PATH, when not empty.
    std::string path = {};
};

// What a longer_file target holds before maglim starts.
inline const std::string longer_file_content(100000, 'x');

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

    // Writes what is queued, closes the child's input (unless told to keep
    // it open, for a child that must end by itself), collects the rest of
    // its output and its status; kills it after the timeout.
    ChildResult finish(std::chrono::milliseconds timeout =
                           std::chrono::seconds(20),
                       bool end_input = true);

    // The number of write system calls the child has made so far
    // (/proc/PID/io).
    long write_calls() const;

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
    std::string input_file_;
    bool close_input_when_sent_ = false;
    bool keep_output_ = true;
    ChildResult result_;
};

// Feeds input to a fresh maglim, closes its input and returns what it did.
ChildResult run_maglim(std::string_view input, ChildOptions options = {});

// Runs maglim-plan with these arguments and no input.
ChildResult run_plan(std::vector<std::string> arguments,
                     ChildOptions options = {});
