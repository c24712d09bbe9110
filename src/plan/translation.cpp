#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
    if (*text == '\0')
        return text;
    const char *translation = gettext(text);
    if (translation != text)
        return translation;
    const char *end_of_context = std::strchr(text, '\004');
    return end_of_context != nullptr ? end_of_context + 1 : text;
}

namespace {

// The code point that starts text at i, which it passes; U+FFFD for a
// byte that starts none.
char32_t next_code_point(std::string_view text, std::size_t &i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    const int more = lead < 0x80 ? 0 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2
                   : lead >= 0xc0 ? 1 : -1;
    if (more < 0)
        return 0xfffd;
    char32_t code = more == 0 ? lead : lead & (0x3f >> more);
    for (int k = 0; k < more; ++k) {
        if (i >= text.size() ||
            (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            return 0xfffd;
        code = code << 6 | (static_cast<unsigned char>(text[i++]) & 0x3f);
    }
    return code;
}

}  // namespace

std::size_t character_count(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters)
        next_code_point(text, i);
    return characters;
}

std::size_t shown_width(std::string_view text)
{
    // The columns of libc's UTF-8 tables, whatever the user's locale.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    const locale_t before = utf8 != nullptr ? uselocale(utf8) : nullptr;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code_point(text, i);
        const int width = code < 0x80 ? 1 : wcwidth(static_cast<wchar_t>(code));
        columns += width > 0 ? static_cast<std::size_t>(width) : 0;
    }
    if (before != nullptr)
        uselocale(before);
    return columns;
}

char32_t first_control(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code_point(text, i);
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            return code;
    }
    return 0xffffffff;
}

// TRANSLATORS: between a place (a file, a key) and what is said of it.
const char *colon() { return _(": "); }

// TRANSLATORS: between the parts of the table's first line.
const char *semicolon() { return _("; "); }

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
