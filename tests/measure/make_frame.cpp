// A frame made to order, for the checks and the benchmark run apart from
// the unit tests: make_frame PATH WIDTH HEIGHT [SEED].
#include <cstdio>
#include <cstdlib>

#include "synthetic_frame.h"

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: make_frame PATH WIDTH HEIGHT [SEED]\n", stderr);
        return 2;
    }
    synthetic_sky sky;
    sky.width = std::atol(argv[2]);
    sky.height = std::atol(argv[3]);
    sky.overscan_columns = 20;
    // A star every 100 x 100 pixels.
    sky.stars = static_cast<int>(sky.width * sky.height / 10000);
    if (argc > 4)
        sky.seed = static_cast<unsigned>(std::atol(argv[4]));
    return write_synthetic_frame(argv[1], sky) ? 0 : 1;
}
