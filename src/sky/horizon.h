// An observer's horizon: the altitude below which trees, roofs and hills
// hide the sky, given at some azimuths (north 0, east 90) and straight
// between them, round through north from the last point to the first.
// Read from a site's list of points or from a file of lines "azimuth
// altitude", as planetarium programs write them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct horizon_point {
    double azimuth_deg;   // 0 to 360, north 0, east 90
    double altitude_deg;  // -90 to 90
};

// The most bytes a horizon file may hold: a few thousand points, and a
// pipe that never ends is not one.
constexpr std::size_t most_horizon_bytes = 1 << 20;

class horizon_mask {
public:
    // No point: no mask, nothing hidden.
    bool empty() const { return points_.empty(); }
    const std::vector<horizon_point> &points() const { return points_; }

    // The mask's altitude at an azimuth (any: taken modulo 360), degrees;
    // -90 for an empty mask.
    double altitude_at(double azimuth_deg) const;

    // The points, in any order; false with reason, in the user's
    // language, and the place (from 0) of the first point at fault when one
    // is not a direction of the sky (not a number, an azimuth outside
    // 0..360, an altitude outside -90..90) or when an azimuth comes again
    // with another altitude (360 is 0, north). The mask is left as it was.
    bool assign(const std::vector<horizon_point> &points,
                std::size_t &fault_place, std::string &reason);

private:
    std::vector<horizon_point> points_;  // by azimuth, each once, below 360
};

// Where a horizon file's text is at fault: its line (from 1; 0 for the
// whole text), the field at fault as written ("" for none), and why.
struct horizon_fault {
    std::size_t line = 0;
    std::string field;
    std::string reason;
};

// A horizon file's text: a point a line, its azimuth and its altitude in
// degrees apart by blanks or a comma; "#" to the line's end a comment;
// blank lines; CRLF or LF. False with fault when a line is not a point,
// and when the text holds none.
bool parse_horizon_text(std::string_view text, horizon_mask &mask,
                        horizon_fault &fault);
