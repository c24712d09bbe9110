// A request's queries: what the options and the items named set, and
// what the table's first line and the plot's title say of it.
#include "request.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "sweep.h"
#include "translation.h"

// Multiplies the lengths of the value lists in request.order, so 3 apertures and 4 exposures make
// 12 plans. The product is a double because many long lists could overflow an integer. With
// nothing in the order it stays 1, the single plan of the values in effect, and an empty list in
// the order makes it 0. The order may hold inputs only, as request[q] indexes an array of
// option_quantity_count lists.
double plan_count(const plan_request &request)
{
    double plans = 1;
    for (quantity q : request.order)
        plans *= static_cast<double>(request[q].size());
    return plans;
}

namespace {

// The two are alternative ways to set one property of a scope, so overridden() and overrides()
// treat them as a pair.
bool is_focal(quantity q)
{
    return q == quantity::focal_ratio || q == quantity::focal_length;
}

}  // namespace

bool overridden(const plan_request &request, quantity q)
{
    // Either focal option displaces whichever focal quantity the scope has: with --focal-ratio
    // given, a scope's focal length counts as overridden too.
    if (is_focal(q))
        return request.given_by_option(quantity::focal_ratio) ||
               request.given_by_option(quantity::focal_length);
    return request.given_by_option(q);
}

// The texts follow the order of the quantity enum, not that of the command line.
std::vector<std::string> overrides(const plan_request &request)
{
    std::vector<std::string> texts;
    for (int i = 0; i < option_quantity_count; ++i) {
        if (!request.by_option[i])
            continue;
        const quantity option = static_cast<quantity>(i);
        std::string items;
        // Looks through the named items of all kinds for one that sets this option's quantity. The
        // focal pair matches crosswise, so --focal-ratio is reported over a scope that sets only a
        // focal length.
        for (const auto &list : request.items)
            for (const instrument *item : list)
                for (const auto &[set, value] : item->values)
                    if (set == option ||
                        (is_focal(set) && is_focal(option))) {
                        const std::string name =
                            std::string(item_word(item->kind)) + " " +
                            item->name;
                        if (items.find(name) == std::string::npos)
                            items += (items.empty() ? "" : ", ") + name;
                    }
        // An option that replaces nothing in the named items gets no text.
        if (!items.empty())
            // TRANSLATORS: an option, such as --read-noise, then the items
            // whose value it replaces, such as "camera ccd".
            texts.push_back(formatted(_("%s over %s"), dashed(option).c_str(),
                                      items.c_str()));
    }
    return texts;
}

namespace {

// Indexed by the channel's value, with "all" after the colours. It needs one entry more than
// colour_channel_count, since both functions below index up to and including that count.
const char *const channel_names[] = {"R", "G", "B", "all"};

}  // namespace

// The value is cut to an integer, and one outside the table gives an empty string. The pointer is
// to static text, so the caller has nothing to free.
const char *channel_name(double channel)
{
    const int c = static_cast<int>(channel);
    return c >= 0 && c <= colour_channel_count ? channel_names[c] : "";
}

// The inverse of channel_name: "ALL" gives 3, which channel_name writes as "all". Both sides are
// lowered before they are compared.
int channel_of(const std::string &name)
{
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int c = 0; c <= colour_channel_count; ++c) {
        std::string known = channel_names[c];
        for (char &k : known)
            k = static_cast<char>(std::tolower(static_cast<unsigned char>(k)));
        if (lower == known)
            return c;
    }
    return -1;
}

std::string named_value(const plan_request &request, quantity q,
                        double value)
{
    if (q == quantity::channel)
        return std::string(translated(info_of(q).plot_name)) + " " +
               channel_name(value);
    // An item's value is its place in the list of its kind, so it must be below that list's size.
    // A negative one means that the row has no such item, and must be caught before the cast to an
    // unsigned index.
    if (is_item(q))
        return std::string(translated(info_of(q).plot_name)) + " " +
               (value < 0 ? std::string(_("none"))
                          : request.items[static_cast<int>(kind_of(q))]
                                         [static_cast<std::size_t>(value)]
                                             ->name);
    return value_text(q, value);
}

bool sky_placed(const plan_request &request)
{
    // One of these is enough, whether an option or a named item set it.
    for (const quantity q :
         {quantity::altitude, quantity::airmass, quantity::moon_phase,
          quantity::moon_angle, quantity::time})
        if (request.has(q))
            return true;
    return false;
}

bool bodies_computed(const plan_request &request)
{
    return request.has(quantity::time);
}

bool colour_in_play(const plan_request &request)
{
    // One colour camera among several is enough, even if the others have no pattern.
    bool colour = !request.bayer.empty();
    for (const instrument *camera :
         request.items[static_cast<int>(item_kind::camera)])
        colour = colour || !camera->bayer.empty();
    return colour;
}

bool bands_in_play(const plan_request &request)
{
    for (const instrument *filter :
         request.items[static_cast<int>(item_kind::filter)])
        if (!filter->bands.empty())
            return true;
    return false;
}

bool zero_point_derived(const plan_request &request)
{
    // A zero point that is given wins over the band, so this test comes first: --qe alone makes
    // the zero point derived, but --qe with --zero-point does not.
    if (request.has(quantity::zero_point))
        return false;
    if (colour_in_play(request) || bands_in_play(request))
        return true;
    for (const quantity q : band_terms)
        if (request.has(q))
            return true;
    return false;
}

namespace {

// Whether two items' values of a quantity differ, or one has none.
bool differ(const double *a, const double *b)
{
    return (a == nullptr) != (b == nullptr) || (a != nullptr && *a != *b);
}

// What a rig's items set of q, or nullptr when none does.
const double *rig_value(const plan_request &request, const instrument &rig,
                        quantity q)
{
    // The first part that both carries the rig's name for it and sets q decides. Parts are looked
    // up among the request's named items, so a part absent from those lists contributes nothing.
    for (const auto &[kind, name] : rig.parts)
        for (const instrument *item : request.items[static_cast<int>(kind)])
            if (item->name == name && item->value_of(q) != nullptr)
                return item->value_of(q);
    return nullptr;
}

}  // namespace

bool band_varies(const plan_request &request)
{
    // The zero point, and the band's terms that it may follow from.
    if (colour_in_play(request) || bands_in_play(request))
        return true;
    // An option's several values are tested first, then the items of each kind against each other,
    // then the rigs as wholes.
    std::vector<quantity> band = {quantity::zero_point};
    band.insert(band.end(), std::begin(band_terms), std::end(band_terms));
    for (const quantity q : band)
        if (request.given_by_option(q) && request[q].size() > 1)
            return true;
    // Two cameras with QE 0.8 and 0.6 make the band vary, but not under --qe 0.7, which replaces
    // both; hence the test of overridden(). A value that only one of the two items sets also
    // counts as a difference.
    for (const auto &list : request.items)
        for (const instrument *item : list)
            for (const quantity q : band)
                for (const instrument *other : list)
                    if (!overridden(request, q) &&
                        differ(item->value_of(q), other->value_of(q)))
                        return true;
    // Rigs differ also where one has an item that another has none of: a
    // filter, as a rig may leave it out.
    const auto &rigs = request.items[static_cast<int>(item_kind::rig)];
    // Comparing with the first rig is enough: if none differs from it, none differ among
    // themselves. With no rigs the loop does not run, so front() is not called on an empty list.
    for (const instrument *rig : rigs)
        for (const quantity q : band)
            if (!overridden(request, q) &&
                differ(rig_value(request, *rig, q),
                       rig_value(request, *rigs.front(), q)))
                return true;
    return false;
}

std::vector<std::string> terms_in_effect(const plan_request &request,
                                         double first_zero_point)
{
    std::vector<std::string> terms;
    // Extinction is named only when it applies: without a place in the sky, nothing is lost to it.
    if (sky_placed(request) && !request.has(quantity::extinction)) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", default_extinction_mag);
        // TRANSLATORS: the extinction and its unit, where none is given.
        terms.push_back(formatted(_("extinction %s %s (a low site's, in V)"),
                                  number,
                                  translated(info_of(quantity::extinction)
                                                 .plot_unit)));
    }
    for (int i = 0; i < option_quantity_count; ++i) {
        const quantity_info &info = info_of(static_cast<quantity>(i));
        // Passes over quantities that are no term of the model, and those that an option or an
        // item has set.
        if (info.maglim_value == nullptr || request.given[i])
            continue;
        // A derived zero point is not maglim's, so it is described by its sources instead.
        if (static_cast<quantity>(i) == quantity::zero_point &&
            zero_point_derived(request)) {
            std::vector<std::string> parts;
            if (colour_in_play(request))
                parts.emplace_back(_("the colour camera's channels"));
            // A wavelength or bandwidth given is named in preference to the filters' own bands, so
            // the two phrases do not appear together.
            if (request.has(quantity::wavelength) ||
                request.has(quantity::bandwidth))
                parts.emplace_back(_("the filter's band"));
            else if (bands_in_play(request))
                parts.emplace_back(_("the filter's bands"));
            // Reached with, say, only a QE given: the band itself is then still the default, and
            // is named before the QE.
            if (parts.empty())
                parts.emplace_back(_("the V band (545 nm, 88 nm wide)"));
            for (const quantity q : {quantity::transmission, quantity::qe,
                                     quantity::throughput})
                if (request.has(q))
                    parts.emplace_back(translated(info_of(q).plot_name));
            std::string sources;
            // Joins three parts as "A, B and C": nothing before the first, " and " before the
            // last, a comma before those between.
            for (std::size_t p = 0; p < parts.size(); ++p)
                sources += (p == 0                  ? ""
                            : p + 1 == parts.size() ? _(" and ")
                                                    : ", ") +
                           parts[p];
            // A single number would be wrong for some rows when the band varies, so the text then
            // points to the column.
            if (band_varies(request)) {
                // TRANSLATORS: %s is what the zero point follows from, such
                // as "the V band (545 nm, 88 nm wide) and QE".
                terms.push_back(formatted(_("zero point from %s (its column)"),
                                          sources.c_str()));
            } else {
                char number[32];
                std::snprintf(number, sizeof number, "%.6g", first_zero_point);
                // TRANSLATORS: the zero point, its unit, then what it
                // follows from.
                terms.push_back(formatted(_("zero point %s %s from %s"),
                                          number, translated(info.plot_unit),
                                          sources.c_str()));
            }
            // Keeps the derived zero point from also being listed below as maglim's.
            continue;
        }
        terms.push_back(formatted(
            _("%s (maglim's)"),
            (std::string(translated(info.plot_name)) + " " +
             info.maglim_value +
             (*info.plot_unit ? std::string(" ") + translated(info.plot_unit)
                              : std::string()))
                .c_str()));
    }
    const std::vector<std::string> colour = colour_notes(request);
    terms.insert(terms.end(), colour.begin(), colour.end());
    terms.insert(terms.end(), request.notes.begin(), request.notes.end());
    return terms;
}
