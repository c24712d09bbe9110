// The imager's gear of the tests: an 8" f/4 Newtonian and a 72 mm f/5.5
// refractor, a CMOS and a CCD, a 7 nm H-alpha filter, and two rigs of
// them, as an instruments file.
#pragma once

#include <string>

inline const std::string imager_gear = R"([scope.newt8]
aperture = "203mm"
focal-ratio = 4
obstruction = "35%"
[scope.frac72]
aperture = "72mm"
focal-ratio = 5.5
[camera.cmos]
pixel = 3.76
read-noise = 1.5
dark = 0.002
qe = "80%"
full-well = 50000
gain = 0.8
offset = 100
bits = 12
[camera.ccd]
pixel = 9
read-noise = 8
qe = 0.6
[site.backyard]
fwhm = 3
sky = 18.3
[filter.ha7]
wavelength = 656.3
bandwidth = 7
transmission = "90%"
[rig.big]
scope = "newt8"
camera = "cmos"
[rig.small]
scope = "frac72"
camera = "ccd"
filter = "ha7"
)";

