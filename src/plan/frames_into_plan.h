// --sky-from and --fwhm-from: what the observer's own frames put into a
// plan.
#pragma once

#include <string>

#include "request.h"

// The frames' medians in place of --sky and --fwhm, the frames measured at
// most threads at a time. False with message when a frame fails or gives
// no value.
bool take_measures(plan_request &request, unsigned threads,
                   std::string &message);
