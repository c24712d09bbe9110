/*
 * Resolves the target names of a plan request and prints the targets that can be named.
 * add_catalogue_targets looks for each name among the request's own targets first and turns to the
 * catalogue only when that fails. An object found there is appended to request.instruments, so
 * later names in the same call are matched against it too, and names is rewritten with the
 * spellings found. write_target_list prints both sources, sharing the angle and size formatters
 * below.
 */
#include "catalogue_targets.h"

#include <cmath>

#include "request_rules.h"
#include "translation.h"
#include "values.h"

instrument target_of(const catalogue_object &object)
{
    instrument target;
    target.kind = item_kind::target;
    target.name = object.name;
    // Right ascension is held in hours and declination in degrees: an ra_deg of 83.82 becomes
    // 5.588.
    target.values = {{quantity::ra, object.ra_deg / 15},
                     {quantity::dec, object.dec_deg}};
    // Without a finite major axis the size keeps its default state.
    if (std::isfinite(object.major_arcmin))
        target.size_arcmin = {object.major_arcmin, object.minor_arcmin};
    return target;
}

namespace {

// The file's target that name names, as the catalogue matches names
// (whatever their case and blanks), that very name first; nullptr for
// none.
const instrument *users_target(const plan_request &request,
                               const std::string &name)
{
    // An exact match returns at once, even after an alike one; otherwise the first alike item
    // wins. The pointer leads into request.instruments, so callers copy the name out before
    // anything is appended there.
    const instrument *alike = nullptr;
    for (const instrument &item : request.instruments)
        if (item.kind == item_kind::target) {
            if (item.name == name)
                return &item;
            if (alike == nullptr && name_key(item.name) == name_key(name))
                alike = &item;
        }
    return alike;
}

// The file's target that any of the object's names names, or nullptr.
const instrument *users_target(const plan_request &request,
                               const catalogue_object &object)
{
    // The object's main name goes before its aliases, which are tried in their order.
    if (const instrument *own = users_target(request, object.name))
        return own;
    for (const std::string &alias : object.aliases)
        if (const instrument *own = users_target(request, alias))
            return own;
    return nullptr;
}

std::string unknown_target(const plan_request &request, const std::string &names,
                           const std::string &name,
                           const std::vector<catalogue_object> &objects)
{
    std::string message =
        formatted(_("--target %s: no target %s in the instruments file or "
                    "the catalogue (--list-targets shows them)"),
                  quoted(names).c_str(), quoted(name).c_str());
    std::string near;
    for (const std::string &each : close_names(objects, name))
        near += (near.empty() ? "" : ", ") + each;
    for (const instrument &item : request.instruments)
        if (item.kind == item_kind::target &&
            name_key(item.name) == name_key(name))
            near = item.name + (near.empty() ? "" : ", ") + near;
    if (!near.empty())
        message += semicolon() + formatted(_("did you mean %s?"), near.c_str());
    return message;
}

}  // namespace

bool add_catalogue_targets(plan_request &request, std::string &names,
                           std::string &message)
{
    // No names means no catalogue read and no change to the request.
    if (names.empty())
        return true;
    std::vector<catalogue_object> objects;
    // Set after the first successful read, so the catalogue is loaded at most once, and not at all
    // when the request's own targets cover every name.
    bool read = false;
    std::string written;
    for (const std::string &name : comma_list(names)) {
        std::string found = name;
        if (const instrument *own = users_target(request, name)) {
            found = own->name;
        } else {
            const std::string path = catalogue_path();
            if (!read && !read_catalogue(path, objects, message)) {
                // message holds read_catalogue's reason here and is wrapped into the longer text,
                // so it must be read before it is replaced.
                message = formatted(_("--target %s: no target %s in the "
                                      "instruments file, and %s"),
                                    quoted(names).c_str(), quoted(name).c_str(),
                                    message.c_str());
                return false;
            }
            read = true;
            const catalogue_object *object = find_object(objects, name);
            if (object == nullptr) {
                message = unknown_target(request, names, name, objects);
                return false;
            }
            // The file's target of one of its names wins; each object
            // comes once.
            if (const instrument *own = users_target(request, *object)) {
                // A second name for an object already appended ends here, which keeps it from
                // being appended twice; written still gets its name each time.
                found = own->name;
            } else {
                found = object->name;
                request.instruments.push_back(target_of(*object));
            }
        }
        written += (written.empty() ? "" : ",") + found;
    }
    // Assigned only once every name is resolved, so a failure leaves names as the caller gave it.
    names = written;
    return true;
}

std::string ra_text(double ra_deg)
{
    // Rounding to whole seconds before splitting lets a carry reach minutes and hours, and the
    // remainder wraps a full day: 359.999 degrees rounds to 86400 seconds and gives 0h00m00s.
    long seconds = std::lround(ra_deg / 15 * 3600) % (24 * 3600);
    char text[32];
    std::snprintf(text, sizeof text, "%ldh%02ldm%02lds", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

std::string dec_text(double dec_deg)
{
    // The sign is written apart from the size, since whole degrees of 0 could not carry it: -0.5
    // gives 1800 seconds and "-0d30m00s".
    const long seconds = std::lround(std::fabs(dec_deg) * 3600);
    char text[32];
    std::snprintf(text, sizeof text, "%c%ldd%02ldm%02lds", dec_deg < 0 ? '-' : '+',
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

namespace {

std::string digits(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string number_or_blank(double value)
{
    // Starts empty, so a value that is not finite yields a blank cell.
    char text[16] = "";
    if (std::isfinite(value))
        std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string size_text(const catalogue_object &object)
{
    if (!std::isfinite(object.major_arcmin))
        return "";
    const std::string major = digits(object.major_arcmin);
    // Equal axes are written once: 10 by 10 gives "10", 190 by 60 gives "190x60".
    return object.minor_arcmin == object.major_arcmin
               ? major
               : major + "x" + digits(object.minor_arcmin);
}

}  // namespace

bool write_target_list(std::FILE *out, const plan_request &request,
                       std::string &message)
{
    std::vector<catalogue_object> objects;
    const std::string path = catalogue_path();
    // A failed read does not end the listing: the request's targets still follow, while message
    // keeps the reason and the result is false.
    const bool read = read_catalogue(path, objects, message);
    if (read) {
        std::fprintf(out, _("Targets of the catalogue %s:\n"), printable(path).c_str());
        // These widths must match those of the rows below, or the columns drift apart.
        std::fprintf(out, "%-6s %-10s %-10s %-18s %5s %-11s %5s  %s\n",
                     _("name"), _("RA"), _("Dec"), _("type"), _("V"),
                     _("size arcmin"), _("SB"), _("aliases"));
        for (const catalogue_object &object : objects) {
            std::string aliases;
            for (const std::string &alias : object.aliases)
                aliases += (aliases.empty() ? "" : "; ") + alias;
            std::fprintf(out, "%-6s %-10s %-10s %-18s %5s %-11s %5s  %s\n",
                         object.name.c_str(), ra_text(object.ra_deg).c_str(),
                         dec_text(object.dec_deg).c_str(), object.type.c_str(),
                         number_or_blank(object.v_mag).c_str(),
                         size_text(object).c_str(),
                         number_or_blank(object.surface_mag_arcsec2).c_str(),
                         aliases.c_str());
        }
    }
    bool any = false;
    for (const instrument &item : request.instruments) {
        if (item.kind != item_kind::target)
            continue;
        // The heading waits for the first target, so a request without one prints none; the blank
        // line before it only separates it from a printed catalogue.
        if (!any)
            std::fprintf(out, _("%sTargets of the instruments file %s:\n"),
                         read ? "\n" : "", printable(request.instruments_path).c_str());
        any = true;
        const double *ra_h = item.value_of(quantity::ra);
        const double *dec_deg = item.value_of(quantity::dec);
        std::string size;
        if (item.size_arcmin.known())
            size = digits(item.size_arcmin.width) + "x" +
                   digits(item.size_arcmin.height);
        char line[256];
        // Hours go back to degrees for ra_text, undoing target_of's division. A missing coordinate
        // stays blank, and the two empty strings hold the type and V columns in place.
        std::snprintf(line, sizeof line, "%-6s %-10s %-10s %-18s %5s %s", item.name.c_str(),
                      ra_h != nullptr ? ra_text(*ra_h * 15).c_str() : "",
                      dec_deg != nullptr ? dec_text(*dec_deg).c_str() : "", "", "",
                      size.c_str());
        std::string text = line;
        // Drops the padding left when the last columns are blank.
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    }
    return read;
}
