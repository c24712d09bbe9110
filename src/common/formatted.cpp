/*
 * Runs vsnprintf twice over the same arguments: once to measure, once to write.
 */
#include "formatted.h"

#include <cstdarg>
#include <cstdio>

std::string formatted(const char *format, ...)
{
    std::va_list arguments, again;
    va_start(arguments, format);
    // The measuring pass uses up arguments; the writing pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
