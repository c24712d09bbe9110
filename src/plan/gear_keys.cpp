/*
 * Reads the instruments file's keys whose values are no single quantity (horizons, dimensions,
 * patterns, bands) into an instrument, and turns them back into text. read_gear_key picks a reader
 * by the item's kind and the key together; the reader fills the item's field or returns false with
 * a message that starts with where. A key that no branch claims comes back as other, and read_item
 * then passes it to read_key as a quantity. gear_description makes its texts from the same fields,
 * and gear_key_names adds these keys to the list shown when a key is refused.
 */
#include "gear_keys.h"

#include <cstdio>
#include <utility>

#include "translation.h"

namespace {

// The most pixels of a sensor's side, and arcmin of a target's: past them
// a number is a slip (a sensor of a metre, a target of the sky).
constexpr double most_sensor_px = 100000;
// 21600 arcmin are 360 degrees (21600 / 60), the whole way round the sky.
constexpr double most_size_arcmin = 21600;

// TOML keeps 575 and 575.0 as different types, so both are tried. Anything else, a text such as
// "575" too, returns false and leaves value as it was.
bool number_of(const toml::node &node, double &value)
{
    if (const auto *integer = node.as_integer()) {
        value = static_cast<double>(integer->get());
        return true;
    }
    if (const auto *floating = node.as_floating_point()) {
        value = floating->get();
        return true;
    }
    return false;
}

// horizon = [[AZIMUTH, ALTITUDE], ...], degrees.
bool read_horizon_points(const std::string &where, const toml::node &node,
                         horizon_mask &mask, std::string &message)
{
    const char *const form = _("give [[AZIMUTH, ALTITUDE], ...], in degrees");
    const toml::array *list = node.as_array();
    if (list == nullptr || list->empty()) {
        message = where + colon() + form;
        return false;
    }
    // Gathered apart from mask, which is not touched until the whole list has proved well formed.
    std::vector<horizon_point> points;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::array *pair = (*list)[i].as_array();
        horizon_point point{};
        // The size is tested before the elements are indexed: the order of these conditions keeps
        // a short pair from being read past its end.
        if (pair == nullptr || pair->size() != 2 ||
            !number_of((*pair)[0], point.azimuth_deg) ||
            !number_of((*pair)[1], point.altitude_deg)) {
            message = where + "[" + std::to_string(i) + "]" + colon() + form;
            return false;
        }
        points.push_back(point);
    }
    std::size_t place = 0;
    std::string reason;
    // On refusal place is the index of the point at fault, counted from 0 as in the message above,
    // so both kinds of fault name a point the same way.
    if (!mask.assign(points, place, reason)) {
        message = where + "[" + std::to_string(place) + "]" + colon() + reason;
        return false;
    }
    return true;
}

// A horizon file's path as the instruments file names it: from the
// instruments file's folder unless absolute.
std::string horizon_path(const std::string &instruments_path,
                         const std::string &named)
{
    // With instruments_path "conf/instruments.toml" and named "home.txt", the last slash is at 4,
    // the first 5 characters "conf/" are kept and the result is "conf/home.txt". Without a slash
    // the instruments file is in the working directory, where named already leads.
    const std::size_t slash = instruments_path.rfind('/');
    if (named.empty() || named[0] == '/' || slash == std::string::npos)
        return named;
    return instruments_path.substr(0, slash + 1) + named;
}

// sensor = "6248x4176" or size = "85x60".
bool read_dimensions(const std::string &where, const toml::node &node,
                     bool whole, double most, dimensions &size,
                     std::string &message)
{
    const auto *text = node.as_string();
    std::string reason;
    if (text == nullptr) {
        // Called for its reason alone, so that a value that is no text is refused in the parser's
        // own words; the result is not looked at, and false follows whatever it is.
        parse_dimensions("", whole, most, size, reason);
        message = where + colon() + reason;
        return false;
    }
    if (!parse_dimensions(text->get(), whole, most, size, reason)) {
        message = where + colon() + quoted(text->get()) + colon() + reason;
        return false;
    }
    return true;
}

// bayer = "RGGB": one of the four patterns, in any case.
bool read_bayer(const std::string &where, const toml::node &node,
                std::string &pattern, std::string &message)
{
    const auto *text = node.as_string();
    // An empty pattern stands for both faults, a value that is no text and a text that is no
    // pattern. bayer_pattern gives capitals, so "rggb" is stored as "RGGB".
    pattern = text == nullptr ? "" : bayer_pattern(text->get());
    if (!pattern.empty())
        return true;
    message = where + colon() +
              (text == nullptr ? std::string() : quoted(text->get()) + colon()) +
              _("give \"RGGB\", \"BGGR\", \"GRBG\" or \"GBRG\"");
    return false;
}

// The widest pass band that a channel may have: past it, a slip.
constexpr double most_band_nm = 2000;

// band-r = [575, 700]: a channel's pass band, nm.
bool read_pass_band(const std::string &where, const toml::node &node,
                    pass_band &band, std::string &message)
{
    const toml::array *pair = node.as_array();
    // The comparisons are negated rather than turned round because TOML has nan: each comparison
    // with it is false, so !(low < high) refuses it where low >= high would let it through. On
    // refusal band may already be written; the caller's given flag keeps it from counting.
    if (pair == nullptr || pair->size() != 2 ||
        !number_of((*pair)[0], band.low_nm) ||
        !number_of((*pair)[1], band.high_nm) || !(band.low_nm > 0) ||
        !(band.low_nm < band.high_nm) || !(band.high_nm <= most_band_nm)) {
        message = where + colon() +
                  _("give [LOW, HIGH] in nm, 0 < LOW < HIGH <= 2000");
        return false;
    }
    return true;
}

// bands = [[CENTRE, WIDTH, TRANSMISSION], ...]: a filter's bands, nm and
// a ratio.
// Whether band shares wavelengths with one of bands: light passed twice.
bool overlaps(const std::vector<filter_band> &bands, const filter_band &band)
{
    // Two bands overlap when their centres are nearer than half the sum of their widths. 500/10
    // and 505/10 do (5 < 10); 500/10 and 510/10 only touch at 505 (10 < 10 is false) and are
    // allowed.
    for (const filter_band &each : bands)
        if (std::fabs(each.centre_nm - band.centre_nm) <
            (each.width_nm + band.width_nm) / 2)
            return true;
    return false;
}

// Bands are appended as they pass, so on refusal those before the faulty one stay in bands;
// read_item gives up the whole item then. Each is compared with those already taken, so a band
// given twice is refused at its second place.
bool read_filter_bands(const std::string &where, const toml::node &node,
                       std::vector<filter_band> &bands, std::string &message)
{
    const char *const form =
        _("give 1 to 8 bands [CENTRE, WIDTH, TRANSMISSION], apart, each "
          "between 0 and 2000 nm, its transmission a ratio above 0, at "
          "most 1");
    // The limit stands in the translated text as a digit, so changing the constant stops the build
    // here until the message is changed too.
    static_assert(most_filter_bands == 8, "the message names 8");
    const toml::array *list = node.as_array();
    if (list == nullptr || list->empty() || list->size() > most_filter_bands) {
        message = where + colon() + form;
        return false;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::array *triple = (*list)[i].as_array();
        filter_band band{};
        // The band's edges must lie in range, not just its centre: 656.3/7 reaches from 652.8 to
        // 659.8 nm. The negated comparisons refuse nan as in read_pass_band.
        if (triple == nullptr || triple->size() != 3 ||
            !number_of((*triple)[0], band.centre_nm) ||
            !number_of((*triple)[1], band.width_nm) ||
            !number_of((*triple)[2], band.transmission) ||
            !(band.width_nm > 0) ||
            !(band.centre_nm - band.width_nm / 2 > 0) ||
            !(band.centre_nm + band.width_nm / 2 <= 2000) ||
            !(band.transmission > 0) || !(band.transmission <= 1) ||
            overlaps(bands, band)) {
            message = where + "[" + std::to_string(i) + "]" + colon() + form;
            return false;
        }
        bands.push_back(band);
    }
    return true;
}

// The place of a channel's band key ("band-r" 0, "band-g" 1, "band-b"
// 2), or -1.
int pass_band_place(const std::string &key)
{
    // The order is that of the item's channel arrays, which are indexed by the result;
    // append_colour_gear lists the same names in the same order, and the two must stay alike.
    const char *const keys[] = {"band-r", "band-g", "band-b"};
    for (int c = 0; c < colour_channel_count; ++c)
        if (key == keys[c])
            return c;
    return -1;
}

// A colour camera's pattern and bands, a filter's bands: "bayer RGGB",
// "band-r 575-700 nm", "bands 656.3/7/0.9, 500.7/7/0.9".
void append_colour_gear(const instrument &item, std::vector<std::string> &parts)
{
    if (!item.bayer.empty())
        parts.push_back("bayer " + item.bayer);
    const char *const keys[] = {"band-r", "band-g", "band-b"};
    char text[96];
    for (int c = 0; c < colour_channel_count; ++c)
        if (item.channel_band_given[c]) {
            std::snprintf(text, sizeof text, "%s %.6g-%.6g nm", keys[c],
                          item.channel_band_nm[c].low_nm,
                          item.channel_band_nm[c].high_nm);
            parts.emplace_back(text);
        }
    // All the bands make one part, "bands " before the first and ", " before the others, since the
    // word names the list and not a band.
    std::string bands;
    for (const filter_band &band : item.bands) {
        std::snprintf(text, sizeof text, "%s%.6g/%.6g/%.6g",
                      bands.empty() ? "bands " : ", ", band.centre_nm,
                      band.width_nm, band.transmission);
        bands += text;
    }
    if (!bands.empty())
        parts.push_back(bands);
}

}  // namespace

// The kind is tested with the key: "sensor" in a site's table gives other, and read_key then
// refuses it with the keys a site does have. On fault the item may be partly filled and is not to
// be used.
gear_key read_gear_key(const std::string &where, const std::string &path,
                       item_kind kind, const std::string &key,
                       const toml::node &node, instrument &item,
                       std::string &message)
{
    bool read = true;
    const bool horizon = key == "horizon" || key == "horizon-file";
    if (kind == item_kind::site && horizon) {
        // TOML refuses the same key twice in a table, so a horizon that is already there came from
        // the other of the two keys.
        if (!item.horizon.empty()) {
            message = where + colon() +
                      _("give horizon or horizon-file, not both");
            return gear_key::fault;
        }
        const auto *named = node.as_string();
        if (key == "horizon")
            read = read_horizon_points(where, node, item.horizon, message);
        else if (named == nullptr) {
            message = where + colon() + _("give the horizon file's path");
            read = false;
        } else {
            // The message from read_horizon_file starts with the horizon file's own path; where is
            // put before it, so the user sees the place that names the file and the place at fault
            // in it.
            read = read_horizon_file(horizon_path(path, named->get()),
                                     item.horizon, message);
            if (!read)
                message = where + colon() + message;
        }
    } else if (kind == item_kind::camera && key == "sensor") {
        read = read_dimensions(where, node, true, most_sensor_px,
                               item.sensor_px, message);
    } else if (kind == item_kind::camera && key == "bayer") {
        read = read_bayer(where, node, item.bayer, message);
    } else if (kind == item_kind::camera && pass_band_place(key) >= 0) {
        const int c = pass_band_place(key);
        read = read_pass_band(where, node, item.channel_band_nm[c], message);
        // Taken from the result, so a band refused half-way is never marked as given.
        item.channel_band_given[c] = read;
    } else if (kind == item_kind::filter && key == "bands") {
        read = read_filter_bands(where, node, item.bands, message);
    } else if (kind == item_kind::target && key == "size") {
        read = read_dimensions(where, node, false, most_size_arcmin,
                               item.size_arcmin, message);
    } else {
        return gear_key::other;
    }
    return read ? gear_key::read : gear_key::fault;
}

// The parts come in a fixed order whatever the file's: horizon, sensor or size, then pattern and
// bands. An item with none of them gives an empty list.
std::vector<std::string> gear_description(const instrument &item)
{
    std::vector<std::string> parts;
    const std::size_t points = item.horizon.points().size();
    if (points > 0)
        parts.push_back(formatted(
            ngettext("horizon of %zu point", "horizon of %zu points", points),
            points));
    char number[2][32];
    // The pairs hold the fields' addresses, by which the loop below tells a sensor from a size
    // when it picks the word.
    for (const auto &[size, unit] :
         {std::pair{&item.sensor_px, "px"},
          std::pair{&item.size_arcmin, "arcmin"}})
        if (size->known()) {
            std::snprintf(number[0], sizeof number[0], "%.6g", size->width);
            std::snprintf(number[1], sizeof number[1], "%.6g", size->height);
            parts.push_back(std::string(size == &item.sensor_px
                                            ? _("sensor")
                                            : _("size")) +
                            " " + number[0] + "x" + number[1] + " " + unit);
        }
    append_colour_gear(item, parts);
    return parts;
}

// Each text starts with a comma because key_names appends it to the names of the kind's
// quantities. A key added to read_gear_key must be added here too, or the message that lists the
// keys will omit it.
std::string gear_key_names(item_kind kind)
{
    switch (kind) {
    case item_kind::site: return ", horizon, horizon-file";
    case item_kind::camera: return ", sensor, bayer, band-r, band-g, band-b";
    case item_kind::filter: return ", bands";
    case item_kind::target: return ", size";
    default: return "";
    }
}

// The size limit is applied while the file is read, before any parsing. A parse fault is told as
// PATH:LINE: "FIELD": reason, with the line and the field left out where the fault has none.
bool read_horizon_file(const std::string &path, horizon_mask &mask,
                       std::string &message)
{
    std::string bytes;
    if (!read_small_file(path, most_horizon_bytes,
                         _("more than 1 MiB: not a horizon file"), bytes,
                         message))
        return false;
    horizon_fault fault;
    if (parse_horizon_text(bytes, mask, fault))
        return true;
    message = printable(path);
    if (fault.line > 0)
        message += ":" + std::to_string(fault.line);
    message += colon();
    if (!fault.field.empty())
        message += quoted(fault.field) + colon();
    message += fault.reason;
    return false;
}
