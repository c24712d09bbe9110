// The rows of a large request made on several threads: each computes and
// writes a chunk of consecutive plans as text, the table's or the CSV's,
// and the caller hands the chunks to standard output in order. The text
// is the same bytes as one thread's; memory stays a few chunks a thread,
// whatever the size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "options.h"
#include "writers.h"

class parallel_rows {
public:
    // Below this many plans, threads cost more than they save.
    static constexpr double least_plans = 50000;

    parallel_rows(const plan_request &request, const column_set &columns,
                  unsigned threads);
    // Stops the threads, wherever they are.
    ~parallel_rows();
    parallel_rows(const parallel_rows &) = delete;
    parallel_rows &operator=(const parallel_rows &) = delete;

    // The next chunk's rows, in order, into text; fault, when not empty,
    // is why the plan after them cannot be answered (row_fault's line),
    // and no chunk follows. False when every chunk has been taken.
    bool next(std::string &text, std::string &fault);

private:
    static constexpr std::uint64_t chunk_plans = 2048;
    struct chunk {
        std::string text;
        std::string fault;
        bool ready = false;
    };
    void work();
    void make(std::uint64_t index, chunk &into);

    const plan_request &request_;
    const column_set &columns_;
    std::uint64_t plans_;
    std::uint64_t chunk_count_;
    // A ring of chunks: the one at index i lives in slot i % size.
    std::vector<chunk> chunks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_to_make_ = 0, next_to_take_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
