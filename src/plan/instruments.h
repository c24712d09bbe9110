// The observer's own gear, named in a TOML file: telescopes ([scope.NAME]),
// cameras ([camera.NAME]), sites ([site.NAME]) and filters
// ([filter.NAME]) and targets ([target.NAME], their J2000 ra and dec),
// each key an option's name without its dashes holding one value in that
// option's grammar, and rigs ([rig.NAME]) that name a scope, a camera and
// maybe a filter that go together:
//
//   [scope.newt8]
//   aperture = "203mm"
//   focal-ratio = 4.9
//
// By default $XDG_CONFIG_HOME/maglim/instruments.toml (~/.config/... when
// XDG_CONFIG_HOME is unset), or the file --instruments names.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "band_model.h"
#include "field_of_view.h"
#include "quantities.h"

// A camera's values under one of its gain settings
// ([camera.NAME.setting.KEY]): they replace the camera's own.
struct camera_setting {
    std::string key;  // as the file writes it: "100", "HCG"
    std::vector<std::pair<quantity, double>> values;
};

// The quantities that a camera's setting may set, in their table's order.
const std::vector<quantity> &setting_keys();

// A telescope, camera, site, filter, rig or target of the instruments
// file.
struct instrument {
    item_kind kind;
    std::string name;
    // Each quantity it sets, with its value in the quantity's own unit.
    std::vector<std::pair<quantity, double>> values;
    // A rig's items, by kind and name: its scope and camera, and maybe a
    // filter, each an item of the file.
    std::vector<std::pair<item_kind, std::string>> parts;
    // A camera's gain settings, in the file's order.
    std::vector<camera_setting> settings;
    // A site's horizon (empty: none), a camera's sensor in pixels and a
    // target's size in arcmin (not known: none given).
    horizon_mask horizon;
    dimensions sensor_px, size_arcmin;
    // A colour camera's Bayer pattern, "RGGB", "BGGR", "GRBG" or "GBRG"
    // ("" for a mono camera), and the pass bands that its file gives its
    // channels (band-r, band-g, band-b; not given: the defaults).
    std::string bayer;
    std::array<pass_band, colour_channel_count> channel_band_nm{};
    std::array<bool, colour_channel_count> channel_band_given{};
    // A filter's bands (bands = [[656.3, 7, 0.9], ...]); empty for a
    // filter of one band, its wavelength, bandwidth and transmission.
    std::vector<filter_band> bands;

    // The value of q, or nullptr when the item does not set it.
    const double *value_of(quantity q) const;
    // The setting of key (as same_setting compares them), or nullptr.
    const camera_setting *setting_of(const std::string &key) const;
};

// A Bayer pattern in upper case, "RGGB", "BGGR", "GRBG" or "GBRG", from
// text in any case; "" when text is none of them.
std::string bayer_pattern(const std::string &text);

// "scope", "camera", "site", "filter", "rig", "target", as the
// instruments file names them.
const char *name_of(item_kind kind);
// The same words in the user's language, for messages.
const char *item_word(item_kind kind);

// The quantities an item of kind may set, in their table's order.
const std::vector<quantity> &keys_of(item_kind kind);

// A name may hold at most this many characters, so that a table cell
// holds it; no control character, and no comma, which separates the names
// of a list.
constexpr std::size_t longest_item_name = 32;

// Why name cannot be an item's, or "" when it can.
std::string name_fault(const std::string &name);

// The default file's path ("" when neither XDG_CONFIG_HOME nor HOME is
// set).
std::string default_instruments_path();

// What reading an instruments file found.
enum class file_found {
    items,    // a file, read (it may name no item of a kind)
    missing,  // no file there, or no path to look at
    empty,    // a file with no item in it
};

// The most bytes an instruments file may hold: a pipe that never ends is
// not one.
constexpr std::size_t most_instruments_bytes = 1 << 20;

// Reads the file at path into items: a regular file, a pipe or a FIFO
// (read as it comes, never waiting for a writer), never a directory, a
// device or a socket. A missing file is no error unless must_exist.
// Returns false with message, one line that names the file (and the line,
// column and key at fault in it), on any other fault.
bool read_instruments(const std::string &path, bool must_exist,
                      std::vector<instrument> &items, file_found &found,
                      std::string &message);

// The bytes of the file at path, read as the instruments file is (a
// regular file or a pipe), at most most_bytes; false with message, one
// line that names the file, and too_big its reason past them.
bool read_small_file(const std::string &path, std::size_t most_bytes,
                     const char *too_big, std::string &bytes,
                     std::string &message);

// A horizon file (see horizon.h) into mask; false with message, one line
// that names the file and the line at fault.
bool read_horizon_file(const std::string &path, horizon_mask &mask,
                       std::string &message);

// Why no item of kind was found in the file at path, after found: "no
// instruments file at PATH", "PATH is empty", "PATH names no scope".
std::string none_found(const std::string &path, file_found found,
                       item_kind kind);

// An item as understood, for --list-instruments: "scope newt8: aperture
// 203 mm, F/D 4.9".
std::string describe(const instrument &item);
