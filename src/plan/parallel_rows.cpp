#include "parallel_rows.h"

#include <cstdio>
#include <memory>

#include "sweep.h"

parallel_rows::parallel_rows(const plan_request &request,
                             const column_set &columns, unsigned threads)
    : request_(request), columns_(columns),
      plans_(static_cast<std::uint64_t>(plan_count(request))),
      chunk_count_((plans_ + chunk_plans - 1) / chunk_plans),
      chunks_(2 * static_cast<std::size_t>(threads))
{
    for (unsigned t = 0; t < threads; ++t)
        threads_.emplace_back(&parallel_rows::work, this);
}

parallel_rows::~parallel_rows()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

void parallel_rows::make(std::uint64_t index, chunk &into)
{
    // Each chunk its own writer, whose text caches start afresh: the text
    // of a value does not depend on them.
    std::unique_ptr<table_writer> table;
    std::unique_ptr<csv_writer> csv;
    row_buffer *rows;
    if (request_.csv) {
        csv = std::make_unique<csv_writer>(nullptr, columns_);
        rows = csv.get();
    } else {
        table = std::make_unique<table_writer>(nullptr, columns_);
        rows = table.get();
    }
    into.text.clear();
    into.fault.clear();
    rows->write_into(&into.text);
    plan_sweep sweep(request_);
    sweep.seek(index * chunk_plans);
    // Counted in plans: some give no row.
    sweep.stop_at((index + 1) * chunk_plans);
    plan_row row;
    while (sweep.next(row)) {
        if (!answered(row)) {
            into.fault = row_fault(request_, row);
            break;
        }
        if (csv)
            csv->write_row(row);
        else
            table->write_row(row);
    }
    rows->flush();
}

void parallel_rows::work()
{
    for (;;) {
        std::uint64_t index;
        {
            // The next chunk, once its slot has been taken.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                return stop_ || next_to_make_ >= chunk_count_ ||
                       next_to_make_ < next_to_take_ + chunks_.size();
            });
            if (stop_ || next_to_make_ >= chunk_count_)
                return;
            index = next_to_make_++;
        }
        chunk &slot = chunks_[index % chunks_.size()];
        make(index, slot);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot.ready = true;
        }
        changed_.notify_all();
    }
}

bool parallel_rows::next(std::string &text, std::string &fault)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (next_to_take_ >= chunk_count_)
        return false;
    chunk &slot = chunks_[next_to_take_ % chunks_.size()];
    changed_.wait(lock, [&] { return slot.ready; });
    text.swap(slot.text);
    fault.swap(slot.fault);
    slot.ready = false;
    ++next_to_take_;
    if (!fault.empty()) {
        // No chunk after a fault is wanted, and none is made: with the
        // window of slots no longer held by the chunks taken, a thread
        // could start a chunk into the slot that a slower one still fills.
        next_to_take_ = chunk_count_;
        stop_ = true;
    }
    lock.unlock();
    changed_.notify_all();
    return true;
}
