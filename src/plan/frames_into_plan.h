// --sky-from and --fwhm-from: what the observer's own frames put into a
// plan.
#pragma once

#include <string>
#include <vector>

#include "measure.h"
#include "request.h"

// The frames' medians in place of --sky and --fwhm, the frames measured at
// most threads at a time. A frame's sky, with its instant, its target and
// a site, is taken to the moonless zenith by the plan's sky model;
// without, it is used as measured and the plan's first line says so. False
// with message when a frame fails or gives no value, when the frames are
// of several filters or the plan's is another, or where the model's Moon
// alone outshines a frame's sky.
bool take_measures(plan_request &request, unsigned threads,
                   std::string &message);

// Whether the rows are of one filter (no FILTER is one of its own), and
// the plan names none but it; false with message, which option leads,
// when not.
bool one_filter(const std::vector<frame_measure> &rows,
                const plan_request &request, const char *option,
                std::string &message);

// A header's angle: sexagesimal ("05 35 17.3", "-05:23:28"), or a
// number. False when text is neither.
bool read_header_angle(const std::string &text, bool &sexagesimal,
                       double &value);

// A header's instant, ISO 8601 with or without a fraction of a second
// ("2027-03-14T21:30:12.345"); false when text is not one.
//
//   instant_s  seconds since 1970-01-01T00:00 UTC
bool read_header_instant(const std::string &text, double &instant_s);

// Each row's sky taken to the moonless zenith as --sky-from takes it (a
// site's sky is the zenith's), or left as measured with a note in
// request.notes. False with message where a frame's cannot be.
bool skies_at_zenith(std::vector<frame_measure> &rows, plan_request &request,
                     std::string &message);
