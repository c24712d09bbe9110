// maglim-plan's texts in the user's language, by gettext. Numbers are not
// the locale's: every decimal point stays a point, in and out.
//
// Include this header last: its _ and N_ are macros.
#pragma once

#include <libintl.h>

#include <climits>
#include <string>
#include <string_view>

#include "formatted.h"

#define _(text) gettext(text)
// Marks a text for the catalogue where it cannot be translated yet (a
// table's row); translated() does it where it is used.
#define N_(text) text
// The same in a context, which tells a translator how the text is used;
// translated() takes the text from after the context's end (\004), as
// gettext keeps it.
#define NC_(context, text) context "\004" text

// The n by which ngettext picks a count's plural form, for a count kept
// as a double (the largest where it is past them).
inline unsigned long plural_count(double count)
{
    return count >= 0 && count < static_cast<double>(ULONG_MAX)
               ? static_cast<unsigned long>(count)
               : count >= 0 ? ULONG_MAX : 0;
}

// The locale of the environment for messages and characters, the C locale
// for numbers, and the catalogue installed beside the program
// (PREFIX/share/locale for PREFIX/bin/maglim-plan).
void use_users_language();

// The translation of a marked text, in its context if it has one; ""
// stays "" (gettext would give the catalogue's header).
const char *translated(const char *text);

// How many characters (code points) UTF-8 text holds.
std::size_t character_count(std::string_view text);

// How many terminal columns UTF-8 text takes: two for a wide character
// (CJK), none for a combining mark, one for the others, in any locale. A
// translation's, or a name's, may be fewer than its bytes.
std::size_t shown_width(std::string_view text);

// The first control character (C0, DEL or C1) of UTF-8 text, or
// 0xffffffff for none.
char32_t first_control(std::string_view text);

// text with each control character as \xNN, so that a message shows it
// rather than hand it to the terminal.
std::string printable(std::string_view text);

// What joins a place and what is said of it (": "), and the parts of a
// line (", " stays as it is, "; "), in the user's language: French puts a
// blank before both.
const char *colon();
const char *semicolon();

// formatted(): printf's output as a string, for messages whose words a
// translation may reorder around their values.
