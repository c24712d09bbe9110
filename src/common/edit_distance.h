// How near two names are, for the "did you mean" of an unknown one.
#pragma once

#include <cstddef>
#include <string>

// How many single-letter insertions, deletions and substitutions turn a
// into b (Levenshtein's distance).
std::size_t edit_distance(const std::string &a, const std::string &b);
