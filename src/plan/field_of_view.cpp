#include "field_of_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "sweep.h"
#include "translation.h"

namespace {

// A number of the text, to its end.
bool number_of(std::string_view text, double &value)
{
    const auto read =
        std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size();
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The item that the row names of kind, or nullptr.
const instrument *item_of(const plan_request &request, const plan_row &row,
                          item_kind kind)
{
    const auto &items = request.items[static_cast<int>(kind)];
    const double place = row[quantity_of(kind)];
    if (items.empty() || !(place >= 0))
        return nullptr;
    return items[static_cast<std::size_t>(place)];
}

template <typename Known>
bool any_item(const plan_request &request, item_kind kind, Known known)
{
    const auto &items = request.items[static_cast<int>(kind)];
    return std::any_of(items.begin(), items.end(),
                       [&known](const instrument *item) {
                           return known(*item);
                       });
}

}  // namespace

bool parse_dimensions(std::string_view text, bool whole, double most,
                      dimensions &size, std::string &reason)
{
    const char *const multiplication_sign = "\xc3\x97";
    std::size_t by = text.find_first_of("xX");
    std::size_t by_length = 1;
    if (by == std::string_view::npos) {
        by = text.find(multiplication_sign);
        by_length = 2;
    }
    double width = 0, height = 0;
    const bool read =
        by != std::string_view::npos &&
        number_of(trimmed(text.substr(0, by)), width) &&
        number_of(trimmed(text.substr(by + by_length)), height);
    const bool fraction =
        width != std::floor(width) || height != std::floor(height);
    if (!read || !(width > 0) || !(height > 0) || !(width <= most) ||
        !(height <= most) || (whole && fraction)) {
        reason = whole ? formatted(_("give WIDTHxHEIGHT, whole numbers from "
                                     "1 to %g"),
                                   most)
                       : formatted(_("give WIDTHxHEIGHT, numbers above 0 and "
                                     "at most %g"),
                                   most);
        return false;
    }
    size = {width, height};
    return true;
}

// A p x q box (p >= q) fits an a x b field (a >= b) as it is when p <= a
// and q <= b, and never when q > b. Otherwise it fits turned by the angle
// t at which its bounding width p cos t + q sin t comes down to a, if its
// bounding height p sin t + q cos t is then at most b: that height is
// (2pqa + (p^2 - q^2) sqrt(p^2 + q^2 - a^2)) / (p^2 + q^2), Carver's
// condition (1956; Wetzel, "Fits and covers", Math. Mag. 76, 2003).
bool box_fits(dimensions box, dimensions field)
{
    const double p = std::fmax(box.width, box.height);
    const double q = std::fmin(box.width, box.height);
    const double a = std::fmax(field.width, field.height);
    const double b = std::fmin(field.width, field.height);
    if (!(q <= b))
        return false;
    if (p <= a)
        return true;
    const double p2 = p * p, q2 = q * q;
    const double height =
        (2 * p * q * a + (p2 - q2) * std::sqrt(p2 + q2 - a * a)) / (p2 + q2);
    return height <= b;
}

const horizon_mask *horizon_of(const plan_request &request,
                               const plan_row &row)
{
    if (request.horizon_given)
        return &request.horizon;
    const instrument *site = item_of(request, row, item_kind::site);
    return site != nullptr && !site->horizon.empty() ? &site->horizon
                                                     : nullptr;
}

double horizon_altitude_deg(const plan_request &request, const plan_row &row)
{
    return horizon_altitude_deg(request, row, row[quantity::target_azimuth]);
}

double horizon_altitude_deg(const plan_request &request, const plan_row &row,
                            double azimuth_deg)
{
    const horizon_mask *mask = horizon_of(request, row);
    return mask == nullptr ? -90 : mask->altitude_at(azimuth_deg);
}

void add_field_of_view(const plan_request &request, plan_row &row)
{
    const instrument *camera = item_of(request, row, item_kind::camera);
    const instrument *target = item_of(request, row, item_kind::target);
    const dimensions sensor_px =
        request.sensor_given ? request.sensor_px
        : camera != nullptr  ? camera->sensor_px
                             : dimensions{};
    if (!sensor_px.known()) {
        for (const quantity q :
             {quantity::fov_width, quantity::fov_height,
              quantity::target_in_field})
            row.leave_blank(q);
        return;
    }
    // The native pixels': binning sums them, the field stays.
    const dimensions field_arcmin = {
        sensor_px.width * row[quantity::pixel_scale] / 60,
        sensor_px.height * row[quantity::pixel_scale] / 60};
    row[quantity::fov_width] = field_arcmin.width;
    row[quantity::fov_height] = field_arcmin.height;
    if (target == nullptr || !target->size_arcmin.known())
        row.leave_blank(quantity::target_in_field);
    else
        row[quantity::target_in_field] =
            box_fits(target->size_arcmin, field_arcmin) ? 1 : 0;
}

bool has_sensor(const plan_request &request)
{
    return request.sensor_given ||
           any_item(request, item_kind::camera, [](const instrument &item) {
               return item.sensor_px.known();
           });
}

bool has_target_size(const plan_request &request)
{
    return any_item(request, item_kind::target, [](const instrument &item) {
        return item.size_arcmin.known();
    });
}

bool has_horizon(const plan_request &request)
{
    return request.horizon_given ||
           any_item(request, item_kind::site, [](const instrument &item) {
               return !item.horizon.empty();
           });
}
