// What a camera's sensor sees of the sky, and whether a target's box
// fits in it; and what a site's horizon hides.
#pragma once

#include <string>
#include <string_view>

#include "horizon.h"

struct plan_request;
struct plan_row;

// Two sizes, width by height.
struct dimensions {
    double width = 0, height = 0;
    bool known() const { return width > 0 && height > 0; }
};

// "6248x4176" (also with "X" or "×", and blanks around): two numbers above
// zero; whole ones when whole is true, as a sensor's pixels are, at most
// most each. False with reason.
bool parse_dimensions(std::string_view text, bool whole, double most,
                      dimensions &size, std::string &reason);

// Whether a box of width x height fits inside a field of field_width x
// field_height at some rotation: as it is, turned a quarter, or turned
// at some angle when it is long and thin.
bool box_fits(dimensions box, dimensions field);

// The row's field of view and whether its target fits in it, from the
// request's sensor or the row's camera's, and the row's target's size:
// blank where either is unknown.
void add_field_of_view(const plan_request &request, plan_row &row);

// The horizon that hides the row's sky: --horizon's, else the row's
// site's; nullptr for none.
const horizon_mask *horizon_of(const plan_request &request,
                               const plan_row &row);

// The altitude of that horizon at the row's target's azimuth, or at
// azimuth_deg, degrees; -90 for none.
double horizon_altitude_deg(const plan_request &request, const plan_row &row);
double horizon_altitude_deg(const plan_request &request, const plan_row &row,
                            double azimuth_deg);

// Whether the request may have a field of view (a sensor given, or a
// camera's), a target's size, or a horizon.
bool has_sensor(const plan_request &request);
bool has_target_size(const plan_request &request);
bool has_horizon(const plan_request &request);
