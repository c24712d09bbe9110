// The columns that a request's plans are written in: the table's and the
// CSV's, and the table's first line, which names what no column shows.
#pragma once

#include <string>
#include <vector>

#include "options.h"

// The columns that a request shows, in the table's and in the CSV's order:
// its camera and sky terms only when given, the box under the Gaussian
// model, a star's SNR for a star, and so on; or those of --columns.
struct column_set {
    std::vector<quantity> table;
    std::vector<int> table_widths;  // of each table column
    std::vector<quantity> csv;
    // The names of the items of each kind, by their place.
    std::vector<std::string> names[item_kind_count];
    // The table's first line: the model and the terms left at maglim's
    // values.
    std::string model_line;
};
// False with message, one line, when --columns names one that the
// request does not have.
bool columns_of(const plan_request &request, column_set &columns,
                std::string &message);

struct plan_row;

// The table's word, translated, for why a row that is not seen has no
// limiting magnitude: "down", "hidden", "day", "twilight", "Moon <10°".
const char *unseen_word(const plan_row &row);
