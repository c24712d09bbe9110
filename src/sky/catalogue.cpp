/*
 * Finds the file of deep-sky targets, parses its tab-separated lines into objects, and looks
 * objects up by name. A path from catalogue_path goes to read_catalogue, which loads the file's
 * bytes whole, splits them into lines and fields as views, and copies what it keeps into each
 * object. Lookups and suggestions compare names by their name_key, so case and blanks do not
 * matter. No state is kept between calls: the caller owns the vector that read_catalogue fills,
 * and find_object returns a pointer into it.
 */
#include "catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <libintl.h>

#include "edit_distance.h"
#include "formatted.h"

#define _(text) gettext(text)

namespace {

constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

// A regular file that this process may read; a folder of the same name does not count.
bool readable_file(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

std::string program_folder()
{
    char path[4096];
    // readlink writes no closing NUL, so the string below is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    const std::string program(path, static_cast<std::size_t>(length));
    // Keeps the last slash, so a relative name can be appended as it is. Without a slash, npos + 1
    // wraps to 0 and the folder is empty.
    return program.substr(0, program.rfind('/') + 1);
}

// A number filling text, or NaN for an empty one; false for anything else.
bool read_number(std::string_view text, double &value)
{
    if (text.empty()) {
        value = unknown;
        return true;
    }
    // from_chars ignores the locale and takes no leading blank or plus sign. It does read "inf"
    // and "nan", hence the isfinite test.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size() &&
           std::isfinite(value);
}

// "85x60" or "13" (round), or empty for unknown.
bool read_size(std::string_view text, double &major, double &minor)
{
    const std::size_t x = text.find('x');
    if (!read_number(text.substr(0, x), major))
        return false;
    // The empty text also comes this way: both axes become NaN, and it passes although NaN > 0 is
    // false.
    if (x == std::string_view::npos) {
        minor = major;
        return text.empty() || major > 0;
    }
    return read_number(text.substr(x + 1), minor) && !std::isnan(major) &&
           !std::isnan(minor) && major > 0 && minor > 0;
}

// Gives one part more than there are separators, empty ones included: "a;;b" gives "a", "" and
// "b". The parts point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// One object's line: name, aliases, RA, Dec, type, V, size, SB.
bool read_object(std::string_view line, catalogue_object &object)
{
    const std::vector<std::string_view> fields = split(line, '\t');
    // Unknown values still need their tabs: a line has exactly seven.
    if (fields.size() != 8 || trimmed(fields[0]).empty())
        return false;
    object.name = std::string(trimmed(fields[0]));
    object.aliases.clear();
    for (std::string_view alias : split(fields[1], ';'))
        if (!trimmed(alias).empty())
            object.aliases.emplace_back(trimmed(alias));
    object.type = std::string(trimmed(fields[4]));
    // An empty RA or Dec is read as NaN, which fails these comparisons, so a place is required
    // while V, size and surface brightness may be unknown.
    return read_number(fields[2], object.ra_deg) && object.ra_deg >= 0 &&
           object.ra_deg < 360 && read_number(fields[3], object.dec_deg) &&
           std::fabs(object.dec_deg) <= 90 &&
           read_number(fields[5], object.v_mag) &&
           read_size(fields[6], object.major_arcmin, object.minor_arcmin) &&
           read_number(fields[7], object.surface_mag_arcsec2);
}

// The file's bytes, at most most_catalogue_bytes of a regular file.
bool file_bytes(const std::string &path, std::string &bytes, std::string &message)
{
    struct stat status;
    std::FILE *file = nullptr;
    // Only a regular file is opened, since opening a pipe could block. Anything else that exists
    // leaves file null and gets the second message.
    if (stat(path.c_str(), &status) != 0 || (S_ISREG(status.st_mode) &&
                                             (file = std::fopen(path.c_str(), "rb")) == nullptr)) {
        message = formatted(_("%s: cannot read the catalogue of targets: %s"),
                            path.c_str(), std::strerror(errno));
        return false;
    }
    if (file == nullptr) {
        message = formatted(_("%s: not a file: no catalogue of targets"), path.c_str());
        return false;
    }
    char block[8192];
    std::size_t got;
    // Stops soon after the limit is passed, so a huge file adds at most one block beyond it.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 &&
           bytes.size() <= most_catalogue_bytes)
        bytes.append(block, got);
    std::fclose(file);
    if (bytes.size() > most_catalogue_bytes) {
        message = formatted(_("%s: more than 1 MiB: not a catalogue of targets"),
                            path.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string catalogue_path()
{
    const char *given = std::getenv(catalogue_variable);
    // A path given here is returned unchecked, so a wrong one fails in read_catalogue instead of
    // falling back to the installed file. An empty value counts as unset.
    if (given != nullptr && *given != '\0')
        return given;
    const std::string folder = program_folder();
    if (!folder.empty()) {
        for (const char *beside : {"targets.tsv", MAGLIM_CATALOGUE_FROM_BIN}) {
            // "/usr/bin/" and "../share/..." as "/usr/share/...", which
            // messages show.
            std::string path = folder;
            std::string_view rest = beside;
            // Each "../" drops the path's last folder: from "/usr/bin/", the search starts before
            // the final slash, finds the one at 4 and leaves "/usr/". The size test stops at the
            // root.
            while (rest.substr(0, 3) == "../" && path.size() > 1) {
                path.erase(path.rfind('/', path.size() - 2) + 1);
                rest.remove_prefix(3);
            }
            path += rest;
            if (readable_file(path))
                return path;
        }
    }
    return MAGLIM_CATALOGUE_INSTALLED;
}

bool read_catalogue(const std::string &path, std::vector<catalogue_object> &objects,
                    std::string &message)
{
    std::string bytes;
    if (!file_bytes(path, bytes, message))
        return false;
    // Objects stay untouched when the file cannot be read, but a bad line leaves those read before
    // it.
    objects.clear();
    int line_number = 0;
    for (std::string_view line : split(bytes, '\n')) {
        // Blank and comment lines count too, so the number in the message matches an editor's.
        ++line_number;
        if (trimmed(line).empty() || trimmed(line).front() == '#')
            continue;
        // Otherwise the carriage return would stay in the last field and its number would be
        // refused.
        if (line.back() == '\r')
            line.remove_suffix(1);
        catalogue_object object;
        if (!read_object(line, object)) {
            message = formatted(_("%s:%d: not a target's line (name, aliases, RA, "
                                  "Dec, type, V, size, surface brightness)"),
                                path.c_str(), line_number);
            return false;
        }
        objects.push_back(std::move(object));
    }
    if (objects.empty()) {
        message = formatted(_("%s: no target in the catalogue"), path.c_str());
        return false;
    }
    return true;
}

std::string name_key(std::string_view name)
{
    std::string key;
    for (const char c : name) {
        if (c == ' ' || c == '\t')
            continue;
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

const catalogue_object *find_object(const std::vector<catalogue_object> &objects,
                                    std::string_view name)
{
    const std::string key = name_key(name);
    // A name of blanks alone matches nothing.
    if (key.empty())
        return nullptr;
    // In file order, so the first object wins when two share a name. The pointer holds only while
    // the vector is unchanged.
    for (const catalogue_object &object : objects) {
        if (name_key(object.name) == key)
            return &object;
        for (const std::string &alias : object.aliases)
            if (name_key(alias) == key)
                return &object;
    }
    return nullptr;
}

std::vector<std::string> close_names(const std::vector<catalogue_object> &objects,
                                     std::string_view name)
{
    const std::string key = name_key(name);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const catalogue_object &object : objects) {
        // An object is as near as its nearest name or alias, but is suggested once, by its main
        // name.
        std::size_t best = edit_distance(key, name_key(object.name));
        for (const std::string &alias : object.aliases)
            best = std::min(best, edit_distance(key, name_key(alias)));
        // Two letters away only for a name long enough not to be all changed.
        if (best <= 1 || (best == 2 && key.size() > 4))
            near.emplace_back(best, object.name);
    }
    // Stable, so objects equally near keep the catalogue's order.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && names.size() < 3; ++i)
        names.push_back(near[i].second);
    return names;
}
