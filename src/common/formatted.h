// printf's output as a string: maglim-plan's messages, whose words a
// translation may reorder around their values.
#pragma once

#include <string>

std::string formatted(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
