#include <limits.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "translation.h"

void use_users_language()
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    // The program's own path, so that an installed tree may move as one.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = MAGLIM_LOCALE_DIR;
    if (length > 0) {
        const std::string program(path, static_cast<std::size_t>(length));
        folder = program.substr(0, program.rfind('/') + 1) +
                 MAGLIM_LOCALE_FROM_BIN;
    }
    bindtextdomain("maglim-plan", folder.c_str());
    textdomain("maglim-plan");
}

const char *translated(const char *text)
{
    return *text != '\0' ? gettext(text) : text;
}

std::size_t shown_width(std::string_view text)
{
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return characters;
}

std::string formatted(const char *format, ...)
{
    std::va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
