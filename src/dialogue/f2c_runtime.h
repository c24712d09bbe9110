// The only door to libf2c: its start-up and exit, list-directed records on
// unit 6 (standard output), list-directed answers from unit 5 (standard
// input) and its way of dying on a signal. Nothing here checks a status:
// every read failure is libf2c's own fatal report and abort.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

// Connects units 0, 5 and 6 to standard error, input and output.
void runtime_init();

// Disconnects every unit; suitable for atexit.
void runtime_exit();

// Writes the message and a line end on standard error, then aborts
// (abort_process) or exits with status 1, as libf2c does for its signals.
[[noreturn]] void runtime_die(const char *message, bool abort_process);

// Writes one record: the items as text, one blank in front, a line end.
// Output that can no longer be written ends the run at once: see
// finish_output.
void write_record(std::initializer_list<std::string_view> text_items);

// Flushes standard output. If any of it was lost, writes
// "maglim: write error: REASON" on standard error and exits with status 1.
void finish_output();

// Each reads one list-directed value from its own line. A null value
// (a comma or a slash) leaves the answer as it was.
void read_answer(double &answer);
void read_answer(std::int32_t &answer);
void read_answer(char &answer);
