// maglim-plan's texts in the user's language, by gettext. Numbers are not
// the locale's: every decimal point stays a point, in and out.
//
// Include this header last: its _ and N_ are macros.
#pragma once

#include <libintl.h>

#include <string>
#include <string_view>

#define _(text) gettext(text)
// Marks a text for the catalogue where it cannot be translated yet (a
// table's row); translated() does it where it is used.
#define N_(text) text

// The locale of the environment for messages and characters, the C locale
// for numbers, and the catalogue installed beside the program
// (PREFIX/share/locale for PREFIX/bin/maglim-plan).
void use_users_language();

// The translation of a marked text; "" stays "" (gettext would give the
// catalogue's header).
const char *translated(const char *text);

// How many characters UTF-8 text shows: its bytes but continuation bytes.
// A translation's, or a name's, may be fewer than its bytes.
std::size_t shown_width(std::string_view text);

// printf's output as a string, for messages whose words a translation may
// reorder around their values.
std::string formatted(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
