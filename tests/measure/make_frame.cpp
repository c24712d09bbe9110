// A frame made to order, for the checks and the benchmark run apart from
// the unit tests: make_frame PATH WIDTH HEIGHT [SEED [PIXELS_PER_STAR]].
#include <cstdio>
#include <cstdlib>

#include "synthetic_frame.h"

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: make_frame PATH WIDTH HEIGHT [SEED "
                   "[PIXELS_PER_STAR]]\n",
                   stderr);
        return 2;
    }
    synthetic_sky sky;
    sky.width = std::atol(argv[2]);
    sky.height = std::atol(argv[3]);
    sky.overscan_columns = 20;
    // A star every 100 x 100 pixels, unless told.
    const long pixels_per_star = argc > 5 ? std::atol(argv[5]) : 10000;
    if (pixels_per_star < 1) {
        std::fputs("make_frame: PIXELS_PER_STAR must be positive\n", stderr);
        return 2;
    }
    sky.stars = static_cast<int>(sky.width * sky.height / pixels_per_star);
    if (argc > 4)
        sky.seed = static_cast<unsigned>(std::atol(argv[4]));
    return write_synthetic_frame(argv[1], sky) ? 0 : 1;
}
