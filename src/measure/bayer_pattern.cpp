/*
 * Normalises a pattern's name and finds a pixel's colour by folding its shifted coordinates onto
 * the 2 x 2 cell.
 */
#include "bayer_pattern.h"

namespace {

// A place on the sensor's 2 x 2 grid, whatever the offset's sign.
long cell_place(long at)
{
    // % keeps the dividend's sign: -3 % 2 is -1, and (-1 + 2) % 2 gives 1.
    return ((at % 2) + 2) % 2;
}

}  // namespace

std::string bayer_pattern_of(const std::string &text)
{
    std::string pattern;
    for (const char c : text)
        if (c != ' ')
            pattern += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const char *known : {"RGGB", "BGGR", "GRBG", "GBRG"})
        if (pattern == known)
            return pattern;
    return "";
}

int channel_at(const bayer_layout &layout, long x, long y)
{
    const long top = layout.bottom_up ? layout.height - 1 - y : y;
    const long row = cell_place(top + layout.y_offset),
               column = cell_place(x + layout.x_offset);
    // The index runs from 0 to 3: the pattern must hold four letters, never "".
    const char colour =
        layout.pattern[static_cast<std::size_t>(2 * row + column)];
    return colour == 'R' ? bayer_red : colour == 'G' ? bayer_green : bayer_blue;
}
