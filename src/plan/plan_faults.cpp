// Why a plan cannot be answered, as the one line that names it, and the
// check of a small sweep before its first row is written.
#include "sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "translation.h"

namespace {

// The row's values of the inputs that vary, and of also even when it does
// not, as a message names them after those it quotes already: " (for
// scope newt8, exposure 7200 s)", or "" when there are none.
std::string varying_inputs(const plan_request &request, const plan_row &row,
                           std::initializer_list<quantity> quoted = {},
                           quantity also = quantity::star_snr)
{
    std::string inputs;
    for (quantity q : request.order)
        if ((request[q].size() > 1 || q == also) &&
            std::find(quoted.begin(), quoted.end(), q) == quoted.end())
            inputs += (inputs.empty() ? "" : ", ") +
                      named_value(request, q, row.asked(q));
    return inputs.empty() ? inputs : formatted(_(" (for %s)"), inputs.c_str());
}

std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// What a night without darkness lacks, by the twilight that bounds it.
const char *darkness_lacking(double twilight_deg)
{
    if (twilight_deg == nautical_twilight_deg)
        return _("no nautical darkness");
    if (twilight_deg == civil_twilight_deg)
        return _("no civil darkness");
    return _("no astronomical darkness");
}

}  // namespace

std::string row_fault(const plan_request &request, const plan_row &row)
{
    const auto sub_s = [&row] {
        return number_text(row[quantity::sub_exposure]);
    };
    switch (row.fault) {
    case plan_row::fault::none:
        break;
    case plan_row::fault::no_darkness:
        // TRANSLATORS: the date, what the night lacks ("no astronomical
        // darkness"), the site, the Sun's altitude at --twilight's end.
        return formatted(
            _("--night %s: %s at latitude %s, longitude %s: the Sun stays "
              "above %s degrees%s"),
            date_text(row[quantity::night]).c_str(),
            darkness_lacking(request.twilight_deg),
            number_text(row[quantity::latitude]).c_str(),
            number_text(row[quantity::longitude]).c_str(),
            number_text(request.twilight_deg).c_str(),
            varying_inputs(request, row, {quantity::time}).c_str());
    case plan_row::fault::reach_unmet:
        return formatted(
            ngettext("--reach %s: %.0f sub-exposure of %s s reaches %.2f at "
                     "most%s",
                     "--reach %s: %.0f sub-exposures of %s s reach %.2f at "
                     "most%s",
                     plural_count(most_count)),
            number_text(row[quantity::reach]).c_str(), most_count,
            sub_s().c_str(), row[quantity::limiting_magnitude],
            varying_inputs(request, row,
                           {quantity::reach, quantity::sub_exposure})
                .c_str());
    case plan_row::fault::surface_snr_unmet:
        return formatted(
            ngettext("--surface-snr %s: %.0f sub-exposure of %s s reaches an "
                     "SNR of %s at most%s",
                     "--surface-snr %s: %.0f sub-exposures of %s s reach an "
                     "SNR of %s at most%s",
                     plural_count(most_count)),
            number_text(row[quantity::surface_snr_reach]).c_str(), most_count,
            sub_s().c_str(),
            number_text(row[request.has(quantity::surface)
                                ? quantity::surface_snr
                                : quantity::line_snr])
                .c_str(),
            varying_inputs(request, row,
                           {quantity::surface_snr_reach,
                            quantity::sub_exposure})
                .c_str());
    case plan_row::fault::too_many_subs:
        return formatted(
            _("--exposure %s s in sub-exposures of %s s: more than the %.0f "
              "that a plan may have%s"),
            number_text(row.asked_exposure_s).c_str(), sub_s().c_str(),
            most_count,
            varying_inputs(request, row,
                           {quantity::exposure, quantity::sub_exposure})
                .c_str());
    }
    for (int i = 0; i < quantity_count; ++i)
        if (!std::isfinite(row.value[i]))
            // TRANSLATORS: %s is a quantity's description, whose
            // translation may carry its article; then the plan's inputs
            // that vary.
            return formatted(
                _("the %s is beyond a double's range: give values of a real "
                  "sky and instrument%s"),
                translated(info_of(static_cast<quantity>(i)).description),
                varying_inputs(request, row, {},
                               i == static_cast<int>(quantity::star_snr)
                                   ? quantity::star
                                   : quantity::star_snr)
                    .c_str());
    return "";
}

double first_zero_point(const plan_request &request)
{
    plan_sweep sweep(request);
    plan_row row;
    // --summary's sweep would work out every night, and give no row.
    if (request.summary)
        sweep.first_inputs(row);
    else
        sweep.next(row);
    return row[quantity::zero_point];
}

bool check_plans(const plan_request &request, std::string &message)
{
    // The message is this check's own, whatever the caller's held.
    message.clear();
    // --summary's nights are its rows: each says what it lacks.
    if (plan_count(request) > most_checked_plans || request.summary)
        return true;
    plan_sweep sweep(request);
    plan_row row;
    // A night without darkness is a note, unless no night has any.
    bool any_dark = false;
    while (sweep.next(row)) {
        if (row.fault == plan_row::fault::no_darkness) {
            if (message.empty())
                message = row_fault(request, row);
            continue;
        }
        any_dark = true;
        if (!answered(row)) {
            message = row_fault(request, row);
            return false;
        }
    }
    if (any_dark)
        message.clear();
    return any_dark || message.empty();
}
