// The catalogue of deep-sky targets installed with maglim-plan (the
// Messier and Caldwell objects, data/targets.tsv): each object's names,
// J2000 place, type, V magnitude, size and mean surface brightness, and
// the lookup of an object by any of its names, whatever their case and
// blanks ("M42", "m 42", "NGC1976", "orion nebula").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct catalogue_object {
    std::string name;                  // "M42", "C14"
    std::vector<std::string> aliases;  // "NGC 1976", "Orion Nebula"
    double ra_deg = 0, dec_deg = 0;    // J2000
    std::string type;                  // "galaxy", "open cluster"
    // NaN where the catalogue does not know it; a round object's minor
    // axis is its major one.
    double v_mag = 0, major_arcmin = 0, minor_arcmin = 0,
           surface_mag_arcsec2 = 0;
};

// The environment variable that names the catalogue's file over the
// installed one (the tests', the build tree's).
constexpr const char *catalogue_variable = "MAGLIM_CATALOGUE";

// The catalogue's file: $MAGLIM_CATALOGUE, else the one installed beside
// the program (../share/maglim/targets.tsv from its folder, so that an
// installed tree may move), else the path it was installed at.
std::string catalogue_path();

// The most bytes a catalogue may hold: the file installed holds 30 kB.
constexpr std::size_t most_catalogue_bytes = 1 << 20;

// Reads the catalogue at path into objects. False with message, one line
// that names the file (and the line at fault), when it cannot be read or
// a line is not an object's.
bool read_catalogue(const std::string &path,
                    std::vector<catalogue_object> &objects,
                    std::string &message);

// A name as lookups compare it: ASCII letters in lower case, without
// blanks.
std::string name_key(std::string_view name);

// The object that name names (its name or an alias), or nullptr.
const catalogue_object *find_object(const std::vector<catalogue_object> &objects,
                                    std::string_view name);

// Up to three names of objects that name may have meant: those one or two
// letters away from it, nearest first.
std::vector<std::string> close_names(
    const std::vector<catalogue_object> &objects, std::string_view name);
