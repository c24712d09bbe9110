// A camera's calibration frames made to order, for the benchmark and the
// checks run apart from the unit tests:
//   make_calibration_frames FOLDER WIDTH HEIGHT
// writes 2 biases, 2 darks of 300 s and 10 flats (5 pairs, each pair's
// second 3% brighter, the last past the full well) of GAIN 100, OFFSET 10
// at -10 C, and prints their paths.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration_frames.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: make_calibration_frames FOLDER WIDTH HEIGHT\n",
                   stderr);
        return 2;
    }
    synthetic_camera camera;
    camera.width = std::atol(argv[2]);
    camera.height = std::atol(argv[3]);
    camera.glow_e_per_s = 20;
    if (camera.width < 1 || camera.height < 1) {
        std::fputs("make_calibration_frames: sizes must be positive\n",
                   stderr);
        return 2;
    }
    const camera_patterns patterns = patterns_of(camera);
    unsigned seed = 1;
    const auto add = [&](const char *type, double exposure_s, double light) {
        const std::string path =
            std::string(argv[1]) + "/" + std::to_string(seed) + ".fits";
        const std::vector<fits_key> keys = {
            {"GAIN", 100}, {"OFFSET", 10}, {"CCD-TEMP", -10}};
        if (!write_calibration_frame(path, camera, patterns,
                                     {type, exposure_s, light, seed++, keys}))
            return false;
        std::printf("%s\n", path.c_str());
        return true;
    };
    bool written = add("BIAS", 0, 0) && add("BIAS", 0, 0) &&
                   add("DARK", 300, 0) && add("DARK", 300, 0);
    for (const double level_e : {2000, 8000, 14000, 19000, 26000})
        written = written && add("FLAT", 1, level_e) &&
                  add("FLAT", 1, level_e * 1.03);
    return written ? 0 : 1;
}
