// What the tests of maglim-plan's runs share: their arguments, and the
// rows of its output.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// The observer's question: how many sub-exposures for one hour.
const Arguments one_hour = {"--fwhm",     "3",   "--aperture", "20",
                            "--focal-ratio", "5", "--pixel",   "3.76",
                            "--exposure", "1h",  "--count",    "1..20"};

// maglim's own model, where a test holds maglim's digits.
const Arguments maglims_model = {"--model", "maglim"};

inline Arguments with(Arguments arguments, const Arguments &more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

inline std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

inline std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, last - first + 1);
}

// The CSV's rows (header first) as fields, each line checked for its CRLF.
inline std::vector<std::vector<std::string>> csv_rows(const std::string &csv)
{
    std::vector<std::vector<std::string>> rows;
    for (std::string line : split(csv, '\n')) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.push_back(split(line, ','));
    }
    return rows;
}

inline std::size_t column(const std::vector<std::string> &header,
                   const std::string &name)
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

const std::string try_help =
    "Try 'maglim-plan --help' for more information.\n";

}  // namespace
