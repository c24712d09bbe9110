// How maglim writes a number: one blank, a minus sign or a blank, then the
// value to nine significant digits with a decimal point always present
// (0.5, 100., 1.E+10, 0.), or the platform's text for an infinity or NaN.
//
// libf2c's own list output of a double drops the 0 before the point, so the
// dialogue writes this field as a text item instead.
#pragma once

// The field of one number, NUL-terminated.
struct number_text {
    // " -1.23456789E+308" and a point: 18 characters at most.
    char text[24];
};

// Returns the number field of value, ready to append to a record. Its
// digits are those of sprintf's "%.9G".
number_text number_field(double value);

// The same field from the digits of the magnitude of value as "%.9G" would
// write them (at most 15 characters), made by another conversion that
// gives the same text. The digits are not looked at when value is zero.
number_text number_field_of_digits(double value, const char *digits);
