#include <limits.h>
#include <unistd.h>

#include <clocale>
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

namespace {

// Unicode's wide characters (East Asian Wide and Fullwidth: CJK, Hangul,
// fullwidth forms, emoji) and the common zero-width ones (combining
// marks, zero-width spaces and joiners, variation selectors), by range,
// as a terminal shows them: the same on every machine, whatever its
// locales.
struct code_range {
    char32_t first, last;
};
constexpr code_range wide_ranges[] = {
    {0x1100, 0x115f},   {0x231a, 0x231b},   {0x2329, 0x232a},
    {0x23e9, 0x23ec},   {0x2614, 0x2615},   {0x2e80, 0x303e},
    {0x3041, 0x33ff},   {0x3400, 0x4dbf},   {0x4e00, 0x9fff},
    {0xa000, 0xa4cf},   {0xa960, 0xa97f},   {0xac00, 0xd7a3},
    {0xf900, 0xfaff},   {0xfe10, 0xfe19},   {0xfe30, 0xfe6f},
    {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x1f300, 0x1f64f},
    {0x1f680, 0x1f6ff}, {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd},
    {0x30000, 0x3fffd},
};
constexpr code_range zero_width_ranges[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a},
    {0x064b, 0x065f}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x200b, 0x200f},
    {0x202a, 0x202e}, {0x2060, 0x2064}, {0x20d0, 0x20ff}, {0x302a, 0x302d},
    {0x3099, 0x309a}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xfeff, 0xfeff},
    {0xe0100, 0xe01ef},
};

template <std::size_t n>
bool in_ranges(char32_t code, const code_range (&ranges)[n])
{
    for (const code_range &range : ranges)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

}  // namespace

std::size_t shown_width(std::string_view text)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code_point(text, i);
        if (code < 0x300)
            ++columns;
        else if (in_ranges(code, wide_ranges))
            columns += 2;
        else if (!in_ranges(code, zero_width_ranges))
            ++columns;
    }
    return columns;
}

namespace {

bool is_control(char32_t code)
{
    return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

}  // namespace

char32_t first_control(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code_point(text, i);
        if (is_control(code))
            return code;
    }
    return 0xffffffff;
}

std::string printable(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t code = next_code_point(text, i);
        if (is_control(code)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x",
                          static_cast<unsigned>(code));
            shown += escape;
        } else {
            shown.append(text, start, i - start);
        }
    }
    return shown;
}

// TRANSLATORS: between a place (a file, a key) and what is said of it.
const char *colon() { return _(": "); }

// TRANSLATORS: between the parts of the table's first line.
const char *semicolon() { return _("; "); }
