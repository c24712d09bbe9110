// Standard input read as text: a carriage return just before a line feed
// belongs to the line end, as in a text-mode stream. libf2c alone would take
// it for a character of the answer, so that a blank CRLF line would be
// "invalid number". Each byte above 127 is given as '?', a character that
// cannot continue a number: libf2c would classify it by reading past the end
// of its 7-bit table. Nothing else is changed; libf2c still does all the
// reading of answers.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Where the bytes come from: read(2) on standard input in the program,
// scripted chunks in the tests. Returns what read(2) returns.
using raw_reader = ssize_t (*)(void *source, char *buffer, std::size_t size);

struct text_input {
    raw_reader read_raw;
    void *source;
    // A carriage return that ended the last chunk, held until the next
    // chunk shows whether a line feed follows.
    bool carriage_return_held;
};

// Fills buffer (size at least 2) with the next bytes of text, line ends and
// bytes above 127 translated. Returns their
// number, 0 at the end of input (a held carriage return is given first), or
// -1 with errno set on a read error. A read interrupted by a signal is
// retried; any other error is returned at once.
ssize_t read_text(text_input &input, char *buffer, std::size_t size);

// Replaces stdin by a stream that reads standard input through read_text.
// The program has one thread, so the stream takes no lock per character,
// like the standard streams themselves. Leaves stdin as it is if the
// stream cannot be made.
void open_text_stdin();
