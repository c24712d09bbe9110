// Runs the built maglim as a child process with its standard streams
// connected to the test, so that a test can answer questions as a person or
// a front-end would, send signals, and look at every byte and the status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

// Where the child's standard output goes.
enum class OutputTarget { pipe, file, dev_full, closed };

struct ChildOptions {
    OutputTarget output = OutputTarget::pipe;
    bool ignore_interrupts = false;  // SIGINT ignored when maglim starts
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

class ChildProcess {
public:
    explicit ChildProcess(ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Queues input for the child and writes as much as it takes, reading
    // its output meanwhile so that neither side blocks.
    void send(std::string_view input);

    // Waits until the output read so far ends with suffix; false on timeout
    // or when the child closed its output first.
    bool wait_for_output_ending(std::string_view suffix,
                                std::chrono::milliseconds timeout);

    // Waits until the child is blocked reading its standard input.
    bool wait_until_reading(std::chrono::milliseconds timeout);

    void signal(int signal_number);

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
    ChildResult result_;
};

// Feeds input to a fresh maglim, closes its input and returns what it did.
ChildResult run_maglim(std::string_view input, ChildOptions options = {});
