/*
 * Reads the instruments file into a list of instrument items, checks them, and describes them as
 * text. read_instruments gets the bytes through bytes_of, parses them as TOML and gives each
 * [KIND.NAME] table to read_item, which sends each key to read_settings, read_gear_key or read_key
 * and then has check_item judge the item as a whole. The names in a rig are looked up only when
 * all items are read. Faults travel up as false with a finished message, and the first one ends
 * the reading. How far the reading got is kept in found, from which none_found words its answer.
 */
#include "instruments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <toml++/toml.h>

#include "gain_setting.h"
#include "gear_keys.h"
#include "translation.h"

namespace {

// These lists decide which keys a kind accepts, and their order is the order of the values in an
// item and of the names in a message. A quantity that is in no list of its kind is refused by
// read_key.
const std::vector<quantity> scope_keys = {
    quantity::aperture, quantity::focal_ratio, quantity::focal_length,
    quantity::obstruction, quantity::throughput};
const std::vector<quantity> camera_keys = {
    quantity::pixel,     quantity::read_noise, quantity::dark,
    quantity::zero_point, quantity::binning,   quantity::qe,
    quantity::full_well, quantity::gain,       quantity::offset,
    quantity::bits,      quantity::qe_r,       quantity::qe_g,
    quantity::qe_b};
const std::vector<quantity> site_keys = {
    quantity::fwhm,      quantity::sky,       quantity::latitude,
    quantity::longitude, quantity::elevation, quantity::extinction,
    quantity::time_zone, quantity::sky_b,     quantity::sky_r,
    quantity::sky_i};
const std::vector<quantity> target_keys = {quantity::ra, quantity::dec};
// check_colour_item goes through this list as well: a key added here is also refused beside bands.
const std::vector<quantity> filter_keys = {
    quantity::wavelength, quantity::bandwidth, quantity::transmission};
// What a camera's gain setting changes; the rest is the camera's.
const std::vector<quantity> setting_quantities = {
    quantity::read_noise, quantity::dark, quantity::full_well, quantity::gain,
    quantity::offset};
// A rig's keys name items; these are their kinds.
const std::vector<quantity> rig_keys = {quantity::scope, quantity::camera,
                                        quantity::filter};

// Gives FILE:LINE:COLUMN. TOML positions count from 1, so a 0 means that the node has no known
// place, and that number is left out.
std::string position(const std::string &path, const toml::source_region &at)
{
    std::string where = printable(path);
    if (at.begin.line > 0)
        where += ":" + std::to_string(at.begin.line);
    if (at.begin.column > 0)
        where += ":" + std::to_string(at.begin.column);
    return where;
}

// The quantities come first and then the keys of gear_key_names, whose text brings its own leading
// comma.
std::string key_names(item_kind kind)
{
    std::string names;
    for (quantity q : keys_of(kind))
        names += (names.empty() ? "" : ", ") + std::string(info_of(q).option);
    return names + gear_key_names(kind);
}

// The value's text in its option's grammar: a TOML text as it stands, a
// number as the shortest text of its double.
bool text_of(const toml::node &node, std::string &text)
{
    // Everything is turned to text so that a number and a quoted text go through the one grammar
    // of parse_quantity: 203 and "203" reach it alike.
    if (const auto *string = node.as_string()) {
        text = string->get();
        return true;
    }
    if (const auto *integer = node.as_integer()) {
        text = std::to_string(integer->get());
        return true;
    }
    if (const auto *floating = node.as_floating_point()) {
        char digits[32];
        // to_chars writes the fewest digits that read back as the same double, so 3.8 gives "3.8"
        // and not a tail of digits, and it uses a point whatever the locale. It adds no
        // terminating null; the end comes from ptr. 32 characters hold any double in this form.
        text.assign(digits,
                    std::to_chars(digits, digits + sizeof digits,
                                  floating->get())
                        .ptr);
        return true;
    }
    // Booleans, dates, arrays and tables have no text here.
    return false;
}

// One key of an item: a quantity's value, or for a rig one of its parts.
bool read_key(const std::string &where, item_kind kind,
              const std::string &key_text, const toml::node &node,
              instrument &item, std::string &message)
{
    // Points into the lists above, which live as long as the program; the loop must therefore take
    // q by reference, or found would point to a copy that is gone.
    const quantity *found = nullptr;
    for (const quantity &q : keys_of(kind))
        if (key_text == info_of(q).option)
            found = &q;
    if (found == nullptr) {
        message = where + colon() +
                  formatted(_("not a key of a %s (%s)"), name_of(kind),
                            key_names(kind).c_str());
        if (kind == item_kind::camera)
            message += formatted(_(", or [%s.NAME.setting.KEY]"),
                                 name_of(kind));
        return false;
    }
    if (kind == item_kind::rig) {
        // A rig's part is a name and not a value, so it skips the grammar of quantities. Whether
        // the file has an item of that name is not known yet; read_instruments checks it at the
        // end.
        const auto *part = node.as_string();
        if (part == nullptr) {
            message = where + colon() +
                      formatted(_("give the name of a %s as a text"),
                                item_word(kind_of(*found)));
            return false;
        }
        item.parts.emplace_back(kind_of(*found), part->get());
        return true;
    }
    std::string text;
    if (!text_of(node, text)) {
        message = where + colon() +
                  _("give a number or a text such as \"203mm\"");
        return false;
    }
    value_list values;
    std::string reason;
    if (!parse_quantity(*found, text, values, reason)) {
        message = where + colon() + quoted(text) + colon() + reason;
        return false;
    }
    // parse_quantity also accepts the lists and ranges that an option may take, so the count has
    // to be checked here, before the one value is taken from the first run.
    if (values.size() != 1) {
        message = where + colon() + quoted(text) + colon() +
                  _("an item holds one value, not a list or a range");
        return false;
    }
    item.values.emplace_back(*found, values.runs[0].at(0));
    return true;
}

// A setting's keys are a camera's that the setting may change; its values
// go into setting, read as a camera's are.
bool read_setting_key(const std::string &where, const std::string &key_text,
                      const toml::node &node, camera_setting &setting,
                      std::string &message)
{
    // Tested before read_key is called, which would accept any key of a camera: pixel is one, but
    // a setting does not change it.
    if (std::none_of(setting_quantities.begin(), setting_quantities.end(),
                     [&key_text](quantity q) {
                         return key_text == info_of(q).option;
                     })) {
        std::string names;
        for (quantity q : setting_quantities)
            names += (names.empty() ? "" : ", ") +
                     std::string(info_of(q).option);
        message = where + colon() +
                  formatted(_("not a key of a camera's setting (%s)"),
                            names.c_str());
        return false;
    }
    // A scratch item: read_key fills an instrument, and the one value it adds on success is moved
    // from there into the setting. Since setting_quantities holds no rig's part, that value is
    // always in values.
    instrument values;
    if (!read_key(where, item_kind::camera, key_text, node, values, message))
        return false;
    setting.values.push_back(values.values[0]);
    return true;
}

// A camera's [camera.NAME.setting.KEY] tables: each KEY once, 100 and
// "100.0" being one. prefix names the camera's table.
bool read_settings(const std::string &path, const std::string &prefix,
                   const toml::node &node, instrument &item,
                   std::string &message)
{
    // A camera's "setting" given as a plain value, setting = 100, ends here.
    const toml::table *settings = node.as_table();
    if (settings == nullptr) {
        message = position(path, node.source()) + colon() + prefix +
                  ".setting" + colon() +
                  _("not a table [camera.NAME.setting.KEY]");
        return false;
    }
    for (const auto &[key, setting_node] : *settings) {
        const std::string key_text(key.str());
        const std::string where = position(path, setting_node.source()) +
                                  colon() + prefix + ".setting." +
                                  printable(key_text);
        const toml::table *table = setting_node.as_table();
        // A setting's key follows the rules of an item's name. The checks run in order and the
        // first fault is kept, so the comparison with earlier settings sees only a well-formed key
        // of a table.
        std::string fault = name_fault(key_text);
        if (fault.empty() && table == nullptr)
            fault = _("not a table [camera.NAME.setting.KEY]");
        if (fault.empty())
            if (const camera_setting *same = item.setting_of(key_text))
                fault = formatted(_("the same setting as %s"),
                                  quoted(same->key).c_str());
        if (!fault.empty()) {
            message = where + colon() + fault;
            return false;
        }
        // Added to the item only after all its keys are read; setting_of above therefore compares
        // each setting with the finished ones before it and never with itself.
        camera_setting setting{key_text, {}};
        for (const auto &[value_key, value_node] : *table)
            if (!read_setting_key(position(path, value_node.source()) +
                                      colon() + prefix + ".setting." +
                                      printable(key_text) + "." +
                                      printable(std::string(value_key.str())),
                                  std::string(value_key.str()), value_node,
                                  setting, message))
                return false;
        item.settings.push_back(setting);
    }
    return true;
}

// A colour camera's QE and zero point follow from its channels; a
// filter's bands are the whole of its band.
bool check_colour_item(const std::string &where, const instrument &item,
                       std::string &message)
{
    // where already ends with its colon here and in check_item, unlike in the functions that read
    // a key, so the messages add none. value_of gives null for a quantity not stated, which keeps
    // a stated 0 apart from none.
    if (!item.bayer.empty() && item.value_of(quantity::qe) != nullptr) {
        message = where + _("a colour camera's QE is qe-r, qe-g, qe-b");
        return false;
    }
    if (!item.bayer.empty() && item.value_of(quantity::zero_point) != nullptr) {
        message = where + _("a colour camera's zero point follows from its "
                            "channels: give qe-r, qe-g, qe-b");
        return false;
    }
    // Each band carries its own centre, width and transmission, so even a lone transmission beside
    // bands is refused.
    if (!item.bands.empty())
        for (const quantity one_band : filter_keys)
            if (item.value_of(one_band) != nullptr) {
                message = where + formatted(_("give bands or %s, not both"),
                                            info_of(one_band).option);
                return false;
            }
    return true;
}

// What an item needs whole: a rig its scope and camera, a filter its band,
// a target its place, and a scope one focal quantity at most. where names
// the item's table.
bool check_item(const std::string &where, const instrument &item,
                std::string &message)
{
    // The filter is not in this list: a rig may go without one.
    if (item.kind == item_kind::rig)
        for (const quantity part : {quantity::scope, quantity::camera})
            if (std::none_of(item.parts.begin(), item.parts.end(),
                             [part](const auto &p) {
                                 return p.first == kind_of(part);
                             })) {
                message = where + formatted(_("a rig names its %s"),
                                            item_word(kind_of(part)));
                return false;
            }
    // Comes before the test of a filter's band, so that one with both bands and wavelength is told
    // of the clash.
    if (!check_colour_item(where, item, message))
        return false;
    // A filter that has bands needs no wavelength or bandwidth. Its transmission is not asked for
    // in either case, so a filter may leave it unstated.
    if ((item.kind == item_kind::filter && item.bands.empty()) ||
        item.kind == item_kind::target)
        for (const quantity needed :
             item.kind == item_kind::filter
                 ? std::vector<quantity>{quantity::wavelength,
                                         quantity::bandwidth}
                 : std::vector<quantity>{quantity::ra, quantity::dec})
            if (item.value_of(needed) == nullptr) {
                message = where + formatted(item.kind == item_kind::filter
                                                ? _("a filter states its %s")
                                                : _("a target states its %s"),
                                            info_of(needed).option);
                return false;
            }
    // Only a scope's keys include these two, so the kind need not be tested. A scope that states
    // neither passes.
    if (item.value_of(quantity::focal_ratio) != nullptr &&
        item.value_of(quantity::focal_length) != nullptr) {
        message = where + _("give focal-ratio or focal-length, not both");
        return false;
    }
    return true;
}

// Reads the keys first and judges the item last, since the rules of check_item concern several
// keys and these come in any order. On false the item is half filled, and the caller drops it.
bool read_item(const std::string &path, item_kind kind,
               const std::string &name, const toml::table &table,
               instrument &item, std::string &message)
{
    item.kind = kind;
    item.name = name;
    const std::string prefix =
        std::string(name_of(kind)) + "." + printable(name);
    for (const auto &[key, node] : table) {
        const std::string key_text(key.str());
        // Taken out first because it holds tables and not a value; of the kinds only a camera has
        // it, and elsewhere the word falls through to read_key and is refused.
        if (kind == item_kind::camera && key_text == "setting") {
            if (!read_settings(path, prefix, node, item, message))
                return false;
            continue;
        }
        const std::string where = position(path, node.source()) + colon() +
                                  prefix + "." + printable(key_text);
        // Asked before read_key, which knows only quantities and would refuse a horizon or a
        // sensor. Only other goes on to it.
        const gear_key gear =
            read_gear_key(where, path, kind, key_text, node, item, message);
        if (gear == gear_key::fault)
            return false;
        if (gear == gear_key::read)
            continue;
        if (!read_key(where, kind, key_text, node, item, message))
            return false;
    }
    // In the order of the kind's keys, as the table has them (a setting's
    // too); a rig's parts scope, camera, filter.
    const std::vector<quantity> &keys = keys_of(kind);
    // Sorts by place in the kind's list: gain (7) and pixel (0) read in that order become pixel,
    // gain. The same lambda serves an item's values and a setting's, both being pairs that start
    // with the quantity. Each quantity is in keys, since read_key took it from there.
    const auto in_order = [&keys](auto &values) {
        std::sort(values.begin(), values.end(),
                  [&keys](const auto &a, const auto &b) {
                      return std::find(keys.begin(), keys.end(), a.first) <
                             std::find(keys.begin(), keys.end(), b.first);
                  });
    };
    in_order(item.values);
    for (camera_setting &setting : item.settings)
        in_order(setting.values);
    // Pairs compare by kind first, so the order of the parts is that of item_kind's enumerators.
    std::sort(item.parts.begin(), item.parts.end());
    return check_item(position(path, table.source()) + colon() + prefix +
                          colon(),
                      item, message);
}

}  // namespace

// The words are marked for translation but returned in English: read_instruments compares them
// with the file's table names, which must not change with the user's language. Text for the user
// goes through item_word.
const char *name_of(item_kind kind)
{
    switch (kind) {
    case item_kind::scope: return N_("scope");
    case item_kind::camera: return N_("camera");
    case item_kind::site: return N_("site");
    case item_kind::filter: return N_("filter");
    case item_kind::rig: return N_("rig");
    case item_kind::target: return N_("target");
    case item_kind::setting: return N_("setting");
    }
    return "";
}

const char *item_word(item_kind kind) { return translated(name_of(kind)); }

// Gives the pattern in capitals, or an empty string when text is none of the four; read_bayer
// takes the empty result as the refusal.
std::string bayer_pattern(const std::string &text)
{
    std::string upper = text;
    // toupper is undefined for a negative value other than EOF, which a byte beyond ASCII can be
    // where char is signed; hence the cast to unsigned char.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char *pattern : {"RGGB", "BGGR", "GRBG", "GBRG"})
        if (upper == pattern)
            return upper;
    return "";
}

// A site leaves the switch and is answered by the last line, which gives the function a result on
// every path while the switch has no default.
const std::vector<quantity> &keys_of(item_kind kind)
{
    switch (kind) {
    case item_kind::scope: return scope_keys;
    case item_kind::camera: return camera_keys;
    case item_kind::filter: return filter_keys;
    case item_kind::rig: return rig_keys;
    case item_kind::target: return target_keys;
    case item_kind::setting: return setting_quantities;
    case item_kind::site: break;
    }
    return site_keys;
}

// The pointer leads into the item's own values and holds only until they are changed or the item
// is gone. Null means not stated.
const double *instrument::value_of(quantity q) const
{
    for (const auto &[key, value] : values)
        if (key == q)
            return &value;
    return nullptr;
}

// Keys are matched by same_setting and not letter by letter, so the key found may be spelt
// otherwise than the one asked for; read_settings quotes the found one for that reason. The
// pointer is lost when a setting is added.
const camera_setting *instrument::setting_of(const std::string &key) const
{
    for (const camera_setting &setting : settings)
        if (same_setting(setting.key, key))
            return &setting;
    return nullptr;
}

const std::vector<quantity> &setting_keys() { return setting_quantities; }

// A variable set but empty counts as not set. The empty result, when neither helps, is what
// read_instruments and none_found take as having no path at all.
std::string default_instruments_path()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config != '\0')
        return std::string(config) + "/maglim/instruments.toml";
    const char *home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::string(home) + "/.config/maglim/instruments.toml";
    return "";
}

namespace {

// Why a file could not be opened or read, in the user's language.
std::string reason_of(int error)
{
    switch (error) {
    case ENOENT: return _("no such file");
    case ELOOP: return _("a loop of symbolic links");
    case EACCES: return _("permission denied");
    case ENOTDIR: return _("a folder on its path is a file");
    // open fails with this on a socket, before fstat could tell what the file is, so the words
    // match those bytes_of uses after fstat.
    case ENXIO: return _("not a regular file");
    default: return std::strerror(error);
    }
}

// Whether file is /dev/null, the usual way to name no file.
bool is_null_device(const struct stat &file)
{
    // Compares the device numbers and not the paths, so a link to /dev/null, or another node of
    // the same device, is recognised too.
    struct stat null;
    return S_ISCHR(file.st_mode) && stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && null.st_rdev == file.st_rdev;
}

// The bytes of the file at path; false with message (or with error
// ENOENT, for the caller to judge) when they cannot be had.
bool bytes_of(const std::string &path, std::size_t most_bytes,
              const char *too_big, std::string &bytes, int &error,
              std::string &message)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Saved at once, before building the message can change errno. Only a failure of open is kept
    // here: later faults leave it 0, so read_instruments cannot mistake them for a missing file.
    error = fd < 0 ? errno : 0;
    if (fd < 0) {
        message = printable(path) + colon() + reason_of(error);
        return false;
    }
    struct stat file;
    std::string kind;  // what is wrong with it
    // Asks about the open descriptor and not the path, so the file judged is the one that is read
    // even if the path is replaced meanwhile. From here on a non-empty kind means failure, and the
    // steps below are skipped.
    if (fstat(fd, &file) != 0)
        kind = std::strerror(errno);
    else if (S_ISDIR(file.st_mode))
        kind = _("a directory");
    else if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode) &&
             !is_null_device(file))
        kind = _("not a regular file");
    // A pipe is read as it comes; one with no writer is at its end.
    if (kind.empty() &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        kind = std::strerror(errno);
    char buffer[65536];
    // With O_NONBLOCK cleared, reading a pipe waits for its writer instead of failing with EAGAIN.
    // The loop ends at the end of the file, on an error, or when kind is set for too many bytes.
    while (kind.empty()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that interrupts read is no fault of the file; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            kind = reason_of(errno);
            break;
        }
        if (n == 0)
            break;
        // The limit is tested after each piece rather than by the file's size, which a pipe does
        // not have. So bytes may pass the limit by at most one buffer before the loop stops. It is
        // appended to, and what it holds on entry counts too.
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > most_bytes)
            kind = too_big;
    }
    // The one place where the descriptor is closed, reached on success and failure alike; a new
    // return between open and here would leak it.
    close(fd);
    if (!kind.empty()) {
        message = printable(path) + colon() + kind;
        return false;
    }
    return true;
}

}  // namespace

// Drops the error number, so a missing file is a failure like any other here; read_instruments
// calls bytes_of itself because it may have to excuse one.
bool read_small_file(const std::string &path, std::size_t most_bytes,
                     const char *too_big, std::string &bytes,
                     std::string &message)
{
    int error = 0;
    return bytes_of(path, most_bytes, too_big, bytes, error, message);
}

bool read_instruments(const std::string &path, bool must_exist,
                      std::vector<instrument> &items, file_found &found,
                      std::string &message)
{
    items.clear();
    // Moves from missing to empty once the file is read, and to items at the first item. On a
    // false return it and items keep what was reached before the fault.
    found = file_found::missing;
    // No path (neither XDG_CONFIG_HOME nor HOME) is no file; one given
    // empty is opened, and not found.
    if (path.empty() && !must_exist)
        return true;
    std::string bytes;
    int error = 0;
    // A file that does not exist is no fault unless the caller requires it: the result is then
    // true with found still missing. The message has been filled all the same, so it means
    // something only after false.
    if (!bytes_of(path, most_instruments_bytes,
                  _("more than 1 MiB: not an instruments file"), bytes, error,
                  message))
        return error == ENOENT && !must_exist;
    // Stays so for a file with nothing but comments, and for one whose kind tables hold no item.
    found = file_found::empty;
    toml::table document;
    // Faults of syntax, a key given twice among them, are thrown by the parser; they are caught
    // here and told in the form of the other messages, with the place first.
    try {
        document = toml::parse(bytes, path);
    } catch (const toml::parse_error &error) {
        message = position(path, error.source()) + colon() +
                  std::string(error.description());
        return false;
    }
    // A toml::table is walked in the order of its keys and not of the file, so the items come out
    // by kind and then by name, and of several faults the one reported need not be the first in
    // the file.
    for (const auto &[kind_key, kind_node] : document) {
        const std::string kind_text(kind_key.str());
        int kind_index = 0;
        // The bound is tested before the cast, so only the first file_kind_count enumerators are
        // compared; reaching the count means that no kind has this name.
        while (kind_index < file_kind_count &&
               kind_text != name_of(static_cast<item_kind>(kind_index)))
            ++kind_index;
        const toml::table *kind_table = kind_node.as_table();
        if (kind_index == file_kind_count || kind_table == nullptr) {
            message = position(path, kind_node.source()) + colon() +
                      printable(kind_text) +
                      colon() +
                      _("not [scope.NAME], [camera.NAME], [site.NAME], "
                        "[filter.NAME], [rig.NAME] or [target.NAME]");
            return false;
        }
        const item_kind kind = static_cast<item_kind>(kind_index);
        for (const auto &[name_key, item_node] : *kind_table) {
            const std::string name(name_key.str());
            const std::string where = position(path, item_node.source()) +
                                      colon() + kind_text + "." + printable(name);
            const toml::table *item_table = item_node.as_table();
            if (item_table == nullptr) {
                message = where + colon() +
                          formatted(_("not a table [%s.NAME]"),
                                    kind_text.c_str());
                return false;
            }
            const std::string fault = name_fault(name);
            if (!fault.empty()) {
                message = where + colon() + fault;
                return false;
            }
            // A fresh item for each table, so nothing of one item passes into the next.
            instrument item;
            if (!read_item(path, kind, name, *item_table, item, message))
                return false;
            items.push_back(item);
            found = file_found::items;
        }
    }
    // Each rig's items are the file's.
    for (const instrument &rig : items)
        for (const auto &part : rig.parts) {
            // This waits until all tables are read because "rig" sorts before "scope" and "site":
            // while the rigs were being read, no scope was in items yet.
            const item_kind kind = part.first;
            const std::string &name = part.second;
            // Kind and name must both match: a camera called "main" does not serve a rig that asks
            // for a scope called "main".
            if (std::none_of(items.begin(), items.end(),
                             [&](const instrument &item) {
                                 return item.kind == kind && item.name == name;
                             })) {
                // The items keep no source positions, so this message names the file and the key
                // without a line.
                message = printable(path) + colon() + "rig." +
                          printable(rig.name) + "." + name_of(kind) + colon() +
                          formatted(_("no %s %s in the file"), item_word(kind),
                                    quoted(name).c_str());
                return false;
            }
        }
    return true;
}

// Returns the first fault found, or an empty string for a usable name. Items and camera settings
// are both held to it, so a change here affects what either may be called.
std::string name_fault(const std::string &name)
{
    if (name.empty())
        return _("an empty name");
    const std::size_t characters = character_count(name);
    if (characters > longest_item_name)
        return formatted(_("a name of %zu characters, more than %zu"),
                         characters, longest_item_name);
    const char32_t control = first_control(name);
    // The value for none lies beyond the last Unicode code point, 0x10FFFF. Zero could not stand
    // for it, since U+0000 is itself a control character that a quoted TOML key can hold.
    if (control != 0xffffffff)
        return formatted(_("a control character (U+%04X) in a name"),
                         static_cast<unsigned>(control));
    if (name.find(',') != std::string::npos)
        return _("a comma in a name, where it would end it in a list");
    return "";
}

// Expects path and found as read_instruments had them. With items the file does have some, but the
// caller found none of this kind among them.
std::string none_found(const std::string &path, file_found found,
                       item_kind kind)
{
    switch (found) {
    case file_found::missing:
        return path.empty()
                   ? _("no instruments file: neither XDG_CONFIG_HOME nor "
                       "HOME is set")
                   : formatted(_("no instruments file at %s"), printable(path).c_str());
    case file_found::empty:
        return formatted(_("%s is empty"), printable(path).c_str());
    case file_found::items:
        break;
    }
    // TRANSLATORS: the file's path, then "scope", "camera" or "site".
    return formatted(_("%s names no %s"), printable(path).c_str(), item_word(kind));
}

// Makes one line in the order parts, values, gear, settings, such as "rig main: scope newton,
// camera cmos". Kinds are written with name_of, in the file's own words and not translated.
std::string describe(const instrument &item)
{
    std::string text = std::string(name_of(item.kind)) + " " + item.name + ":";
    // Turns to ", " after the first piece of any sort; while it is still a single space nothing
    // has been written, which is how the settings below learn that they come first.
    const char *separator = " ";
    for (const auto &[kind, name] : item.parts) {
        text += separator + std::string(name_of(kind)) + " " + name;
        separator = ", ";
    }
    for (const auto &[q, value] : item.values) {
        text += separator + value_text(q, value);
        separator = ", ";
    }
    for (const std::string &part : gear_description(item)) {
        text += separator + part;
        separator = ", ";
    }
    // No ": " after the item's name, which the completion ends it by.
    // After the item's values and keys, "; " (a sensor's or a pattern's
    // too).
    bool first = std::strcmp(separator, " ") == 0;
    // A setting's values are joined by commas inside its brackets, and the settings by semicolons,
    // so a list within one cannot be taken for the next.
    for (const camera_setting &setting : item.settings) {
        std::string values;
        for (const auto &[q, value] : setting.values)
            values += (values.empty() ? "" : ", ") + value_text(q, value);
        // TRANSLATORS: a camera's setting (100, HCG), then its values.
        text += (first ? " " : "; ") +
                formatted(_("setting %s (%s)"), printable(setting.key).c_str(),
                          values.c_str());
        first = false;
    }
    return text;
}
