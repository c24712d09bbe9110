#include "calibrate.h"

calibration_outcome calibrate(const calibration_input &, unsigned)
{
    return {};
}
