// Whether a target's box fits in a camera's field, and how a sensor's or
// a size's WxH is read. The fits are made by hand: a box turned by a
// known angle has a known bounding box, and a box in a square fits best
// at 45 degrees; and a search over the angles, apart from the closed form,
// agrees away from the edge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "field_of_view.h"

namespace {

constexpr double degree = 3.14159265358979323846 / 180;

// A box turned by angle_deg: the bounding box it needs.
dimensions bounding(dimensions box, double angle_deg)
{
    const double c = std::cos(angle_deg * degree);
    const double s = std::sin(angle_deg * degree);
    return {box.width * c + box.height * s, box.width * s + box.height * c};
}

TEST(BoxFits, ByHand)
{
    const dimensions thin{100, 10};
    const dimensions at_30 = bounding(thin, 30);  // 91.60 x 58.66
    const struct {
        const char *name;
        dimensions box, field;
        bool fits;
    } cases[] = {
        {"as it is", {85, 60}, {120, 80}, true},
        {"turned a quarter", {60, 85}, {120, 80}, true},
        {"field upright", {85, 60}, {80, 120}, true},
        {"the field itself", {120, 80}, {120, 80}, true},
        {"wider than the field's short side", {50, 50}, {100, 40}, false},
        {"a hair too tall", {85, 80.001}, {120, 80}, false},
        // At 45 degrees in a square: (p + q) / sqrt 2, the least.
        {"diagonal in a square", {120, 20}, {100, 100}, true},   // 98.99
        {"too long for a square", {122, 20}, {100, 100}, false},  // 100.41
        // Turned 30 degrees, the thin box just fits its bounding box; a
        // little lower, at no angle.
        {"turned 30 degrees", thin, {at_30.width, at_30.height + 1e-9}, true},
        {"turned 30, field lower", thin, {at_30.width, at_30.height - 0.01},
         false},
        {"longer than the diagonal", {150, 1}, {120, 80}, false},
        {"a needle along the diagonal", {144, 0.01}, {120, 80}, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(box_fits(c.box, c.field), c.fits) << c.name;
        // Either way round, box and field alike.
        EXPECT_EQ(box_fits({c.box.height, c.box.width},
                           {c.field.height, c.field.width}),
                  c.fits)
            << c.name << ", turned";
    }
}

// The search: the box fits at some angle of a fine grid, with room.
bool fits_at_some_angle(dimensions box, dimensions field, double room)
{
    for (int i = 0; i <= 90000; ++i) {
        const dimensions needed = bounding(box, i * 0.001);
        if (needed.width <= field.width - room &&
            needed.height <= field.height - room)
            return true;
    }
    return false;
}

TEST(BoxFits, AgreesWithASearchOverTheAngles)
{
    const dimensions field{80.76, 53.98};
    for (double length = 40; length <= 100; length += 7.5)
        for (double width = 1; width <= 60; width += 6.5) {
            const dimensions box{length, width};
            // Clear of the edge, either way.
            if (fits_at_some_angle(box, field, 0.05)) {
                EXPECT_TRUE(box_fits(box, field)) << length << "x" << width;
            } else if (!fits_at_some_angle(box, field, -0.05)) {
                EXPECT_FALSE(box_fits(box, field)) << length << "x" << width;
            }
        }
}

TEST(Dimensions, ReadOrRefused)
{
    const struct {
        const char *text;
        bool whole;
        bool read;
        double width, height;
    } cases[] = {
        {"6248x4176", true, true, 6248, 4176},
        {"6248 x 4176", true, true, 6248, 4176},
        {"6248X4176", true, true, 6248, 4176},
        {"6248\xc3\x97" "4176", true, true, 6248, 4176},
        {"85.5x60", false, true, 85.5, 60},
        {"85.5x60", true, false, 0, 0},
        {"6248", true, false, 0, 0},
        {"0x10", true, false, 0, 0},
        {"-5x5", false, false, 0, 0},
        {"10x", true, false, 0, 0},
        {"x10", true, false, 0, 0},
        {"10x10x10", true, false, 0, 0},
        {"nanx5", false, false, 0, 0},
        {"200000x5", true, false, 0, 0},
        {"", true, false, 0, 0},
    };
    for (const auto &c : cases) {
        dimensions size;
        std::string reason;
        EXPECT_EQ(parse_dimensions(c.text, c.whole, 100000, size, reason),
                  c.read)
            << c.text;
        if (c.read) {
            EXPECT_EQ(size.width, c.width) << c.text;
            EXPECT_EQ(size.height, c.height) << c.text;
        } else {
            EXPECT_NE(reason.find("WIDTHxHEIGHT"), std::string::npos)
                << c.text;
        }
    }
}

}  // namespace
