// The photon transfer of the frames named, each row's values and notes
// printed, for the benchmark and the checks run apart from the unit tests:
//   calibrate_frames THREADS FRAME...
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "calibrate.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: calibrate_frames THREADS FRAME...\n", stderr);
        return 2;
    }
    calibration_input input;
    for (int i = 2; i < argc; ++i)
        input.frames.push_back(argv[i]);
    const calibration_outcome outcome = calibrate(
        input, static_cast<unsigned>(std::max(1, std::atoi(argv[1]))));
    for (const std::string &fault : outcome.faults)
        std::fprintf(stderr, "%s\n", fault.c_str());
    for (const std::string &note : outcome.notes)
        std::printf("%s\n", note.c_str());
    for (const calibration_row &r : outcome.rows) {
        std::printf("setting %s offset %g at %g C: bias %g ADU, gain %g "
                    "e-/ADU, read noise %g e-, dark %g e-/s, hot %g, full "
                    "well %g e-, %d pairs\n",
                    r.setting.c_str(), r.offset, r.temperature_c, r.bias_adu,
                    r.gain_e_per_adu, r.read_noise_e, r.dark_e_per_s,
                    r.hot_pixel_share, r.full_well_e, r.pairs);
        for (const std::string &note : r.notes)
            std::printf("  %s\n", note.c_str());
        for (const auto &[signal, variance] : r.transfer_curve)
            std::printf("  %g ADU: %g ADU^2\n", signal, variance);
    }
    return outcome.faults.empty() ? 0 : 1;
}
