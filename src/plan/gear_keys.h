// The instruments file's keys that hold no quantity's value: a site's
// horizon (horizon = [[AZIMUTH, ALTITUDE], ...] or horizon-file = "PATH"),
// a camera's sensor ("6248x4176", pixels), a colour camera's Bayer pattern
// (bayer = "RGGB") and its channels' pass bands (band-r = [575, 700], nm),
// a filter's bands (bands = [[656.3, 7, 0.9], ...]: centre and width in nm,
// transmission) and a target's size ("85x60", arcmin).
#pragma once

#include <string>
#include <vector>

#include <toml++/toml.h>

#include "instruments.h"

enum class gear_key {
    other,  // not one of these keys: a quantity's, or none
    read,   // read into the item
    fault,  // refused, with a message
};

// One key of an item, if it is one of these. where names the key as the
// file's messages do ("FILE:LINE:COLUMN: site.home.horizon"); path is the
// instruments file's, to which a horizon file's path is relative.
gear_key read_gear_key(const std::string &where, const std::string &path,
                       item_kind kind, const std::string &key,
                       const toml::node &node, instrument &item,
                       std::string &message);

// What these keys of the item hold, as --list-instruments says it:
// "horizon of 4 points", "sensor 6248x4176 px", "bayer RGGB", "band-r
// 575-700 nm", "bands 656.3/7/0.9, 500.7/7/0.9", "size 85x60 arcmin".
std::vector<std::string> gear_description(const instrument &item);

// These keys of a kind, for the list of an item's keys: ", sensor", or
// "".
std::string gear_key_names(item_kind kind);
