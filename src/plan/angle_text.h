// Right ascensions and declinations written with their units' letters:
// "5h35m17s", "5h35.3m" (hours), "-5d23m28s", "+41d16'", "41°16'09\""
// (degrees). The colon form ("05:35:17") and a lone unit ("5.5h") are
// quantities.cpp's.
#pragma once

#include <string>
#include <string_view>

enum class lettered { no, read, fault };

// Reads text as a lettered angle: hours (h, m, s) when hours, else degrees
// (d or °, then m or ' or ′, then s or " or ″). Each part is a number, the
// last one alone may have decimals, and minutes and seconds are below 60.
// lettered::no when text is not written so (it has no letter, or only its
// unit's at its end), lettered::fault with reason when it is but wrongly.
lettered read_lettered_angle(std::string_view text, bool hours, double &value,
                             std::string &reason);

// text with each lettered value of its list or range ("5h30m,6h",
// "5h..6h30m") as its decimal number, and the rest as it was; false with
// reason (quoting the value at fault in a list) when one is written
// wrongly.
bool lettered_as_decimal(std::string_view text, bool hours, std::string &decimal,
                         std::string &reason);
