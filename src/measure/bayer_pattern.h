// A Bayer sensor's colours: which channel each pixel of a frame is, by
// the pattern that --bayer or the header's BAYERPAT (else COLORTYP) names
// and the header's XBAYROFF, YBAYROFF and ROWORDER.
#pragma once

#include <string>

// The channels, in colour_channel's order (band_model.h).
constexpr int bayer_red = 0, bayer_green = 1, bayer_blue = 2;

// Where the pattern's cell lies on the file's pixels.
struct bayer_layout {
    // The colours of the sensor's top-left 2 x 2 cell as read out, row
    // after row: "RGGB" is R G over G B.
    std::string pattern;
    // XBAYROFF and YBAYROFF: the pattern starts that many pixels on.
    long x_offset = 0, y_offset = 0;
    // ROWORDER = 'BOTTOM-UP': the file's first row is the sensor's last.
    bool bottom_up = false;
    long height = 0;  // the frame's rows, for bottom_up
};

// text as one of RGGB, BGGR, GRBG or GBRG, whatever its case and spaces;
// "" when it is none of them.
std::string bayer_pattern_of(const std::string &text);

// The channel (bayer_red...) of the file's pixel (x, y), from 0, y the
// row's place in the FITS array: the pattern's [(y_top + YBAYROFF) % 2]
// [(x + XBAYROFF) % 2], y_top = y, or height - 1 - y bottom-up.
int channel_at(const bayer_layout &layout, long x, long y);
