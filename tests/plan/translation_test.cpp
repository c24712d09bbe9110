// The terminal columns that a text takes, and its characters, by hand from
// Unicode's East Asian Width property (W and F take two columns) and its
// combining marks (none).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "translation.h"

namespace {

TEST(ShownWidth, CountsTerminalColumns)
{
    const struct {
        const char *text;
        std::size_t columns, characters;
    } texts[] = {
        {"", 0, 0},
        {"newt8", 5, 5},
        {"\xc3\xa9toile", 6, 6},                      // é precomposed
        {"e\xcc\x81toile", 6, 7},                     // e and U+0301
        {"\xe6\x9c\x9b\xe8\xbf\x9c\xe9\x95\x9c", 6, 3},  // 望远镜
        {"\xed\x95\x9c", 2, 1},                       // Hangul 한
        {"\xef\xbd\x88", 2, 1},                       // fullwidth h
        {"\xf0\x9f\x94\xad", 2, 1},                   // U+1F52D telescope
        {"a\xe2\x80\x8d" "b", 2, 3},                  // zero-width joiner
        {"\xce\xbcm", 2, 2},                          // Greek mu, then m
        {"\xe2\x80\xa6", 1, 1},                       // ellipsis
    };
    for (const auto &t : texts) {
        EXPECT_EQ(shown_width(t.text), t.columns) << t.text;
        EXPECT_EQ(character_count(t.text), t.characters) << t.text;
    }
}

TEST(ShownWidth, FindsControlCharacters)
{
    EXPECT_EQ(first_control("plain \xe6\x9c\x9b"), 0xffffffffu);
    EXPECT_EQ(first_control(std::string("a\0b", 3)), 0u);
    EXPECT_EQ(first_control("a\tb\x1b"), 0x09u);
    EXPECT_EQ(first_control("a\x7f"), 0x7fu);
    EXPECT_EQ(first_control("a\xc2\x9b"), 0x9bu);  // C1 CSI
    EXPECT_EQ(first_control("a\xc2\xa0"), 0xffffffffu);  // no-break space
}

}  // namespace
