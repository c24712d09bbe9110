// The zones of the system's tzdata: offsets, civil times to instants, and
// their texts. The expected offsets are the tzdata's published rules, as
// python3's zoneinfo module (a reader of its own) gives them; the skipped
// and repeated civil times follow from those changes by construction.
#include "time_zone.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar.h"

namespace {

double instant_of(const char *text)
{
    double instant_s = 0;
    std::string reason;
    EXPECT_TRUE(parse_instant(text, instant_s, reason)) << text << reason;
    return instant_s;
}

zone_ref zone_named(const char *name)
{
    zone_ref zone;
    std::string reason;
    EXPECT_TRUE(find_zone(name, zone, reason)) << name << ": " << reason;
    return zone;
}

TEST(TimeZone, OffsetsAcrossTheChanges)
{
    const struct {
        const char *zone, *instant;
        double offset_s;
    } cases[] = {
        {"Europe/Paris", "2027-01-15T12:00Z", 3600},
        {"Europe/Paris", "2027-03-28T00:59:59Z", 3600},
        {"Europe/Paris", "2027-03-28T01:00Z", 7200},
        {"Europe/Paris", "2027-10-31T00:59:59Z", 7200},
        {"Europe/Paris", "2027-10-31T01:00Z", 3600},
        {"Pacific/Apia", "2027-03-22T12:00Z", 46800},
        {"Pacific/Kiritimati", "2027-03-22T12:00Z", 50400},
        {"America/New_York", "2027-03-14T06:59:59Z", -18000},
        {"America/New_York", "2027-03-14T07:00Z", -14400},
        {"America/New_York", "2027-11-07T05:59:59Z", -14400},
        {"America/New_York", "2027-11-07T06:00Z", -18000},
        {"Australia/Sydney", "2027-04-03T15:59:59Z", 39600},
        {"Australia/Sydney", "2027-04-03T16:00Z", 36000},
        {"Australia/Sydney", "2027-10-02T15:59:59Z", 36000},
        {"Australia/Sydney", "2027-10-02T16:00Z", 39600},
        {"Asia/Kathmandu", "2027-03-22T12:00Z", 20700},
        // Past the files' last transition (2037): the rule they end with.
        {"Europe/Paris", "2050-07-01T12:00Z", 7200},
        {"Europe/Paris", "2050-01-01T12:00Z", 3600},
        {"Australia/Sydney", "2060-01-01T00:00Z", 39600},
        {"America/New_York", "2099-07-01T00:00Z", -14400},
        // Paris mean time, before 1911.
        {"Europe/Paris", "1905-01-01T00:00Z", 561},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utc_offset_s(zone_named(c.zone), instant_of(c.instant)),
                  c.offset_s)
            << c.zone << " at " << c.instant;
}

TEST(TimeZone, CivilTimesToInstants)
{
    const struct {
        const char *zone, *civil, *instant;
    } cases[] = {
        {"Europe/Paris", "2027-03-22T21:30", "2027-03-22T20:30Z"},
        {"Pacific/Kiritimati", "2027-03-22T21:30", "2027-03-22T07:30Z"},
        {"Pacific/Apia", "2027-03-22T21:30", "2027-03-22T08:30Z"},
        // Skipped (02:00 to 03:00): the change itself, right after the gap.
        {"Europe/Paris", "2027-03-28T02:30", "2027-03-28T01:00Z"},
        {"America/New_York", "2027-03-14T02:30", "2027-03-14T07:00Z"},
        {"Australia/Sydney", "2027-10-03T02:30", "2027-10-02T16:00Z"},
        {"Europe/Paris", "2040-03-25T02:30", "2040-03-25T01:00Z"},
        // Repeated: the earlier, under the offset before the change.
        {"Europe/Paris", "2027-10-31T02:30", "2027-10-31T00:30Z"},
        {"America/New_York", "2027-11-07T01:30", "2027-11-07T05:30Z"},
        {"Australia/Sydney", "2027-04-04T02:30", "2027-04-03T15:30Z"},
        {"Europe/Paris", "2040-10-28T02:30", "2040-10-28T00:30Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(local_to_instant_s(zone_named(c.zone), instant_of(c.civil)),
                  instant_of(c.instant))
            << c.zone << " at " << c.civil;
    // A fraction of a second stays.
    EXPECT_EQ(local_to_instant_s(zone_named("Europe/Paris"),
                                 instant_of("2027-03-22T21:30") + 0.25),
              instant_of("2027-03-22T20:30Z") + 0.25);
    // No zone: the civil time is UTC.
    EXPECT_EQ(local_to_instant_s(zone_ref{}, 1234.5), 1234.5);
}

// The same, right after an offset of the same or another zone was looked
// up (as a sweep's rows do, in the span that the lookup found).
TEST(TimeZone, CivilTimesAfterAnOffsetLookedUp)
{
    const struct {
        const char *looked_zone, *looked_at, *zone, *civil, *instant;
    } cases[] = {
        // In the winter span after the change: the repeated 02:30 is
        // still the earlier instant, under summer time.
        {"Europe/Paris", "2027-12-01T00:00Z", "Europe/Paris",
         "2027-10-31T02:30", "2027-10-31T00:30Z"},
        {"Europe/Paris", "2027-12-01T00:00Z", "Europe/Paris",
         "2027-12-01T21:30", "2027-12-01T20:30Z"},
        {"Pacific/Kiritimati", "2027-03-22T12:00Z", "Europe/Paris",
         "2027-03-22T21:30", "2027-03-22T20:30Z"},
        {"Europe/Paris", "2027-03-22T12:00Z", "Pacific/Kiritimati",
         "2027-03-22T21:30", "2027-03-22T07:30Z"},
    };
    for (const auto &c : cases) {
        utc_offset_s(zone_named(c.looked_zone), instant_of(c.looked_at));
        EXPECT_EQ(local_to_instant_s(zone_named(c.zone), instant_of(c.civil)),
                  instant_of(c.instant))
            << c.zone << " at " << c.civil << " after " << c.looked_zone;
    }
}

TEST(TimeZone, Texts)
{
    const struct {
        const char *zone, *instant, *csv, *table, *abbreviation;
    } cases[] = {
        {"Europe/Paris", "2027-03-22T20:30Z", "2027-03-22T21:30+01:00",
         "2027-03-22 21:30+01:00", "CET"},
        {"Europe/Paris", "2027-07-01T19:30:15Z", "2027-07-01T21:30:15+02:00",
         "2027-07-01 21:30:15+02:00", "CEST"},
        {"America/New_York", "2027-03-23T01:30Z", "2027-03-22T21:30-04:00",
         "2027-03-22 21:30-04:00", "EDT"},
        {"Asia/Kathmandu", "2027-03-22T12:00Z", "2027-03-22T17:45+05:45",
         "2027-03-22 17:45+05:45", "+0545"},
        {"Pacific/Kiritimati", "2027-03-22T07:30Z", "2027-03-22T21:30+14:00",
         "2027-03-22 21:30+14:00", "+14"},
        {"Europe/Paris", "1905-01-01T00:00Z", "1905-01-01T00:09:21+00:09:21",
         "1905-01-01 00:09:21+00:09:21", "PMT"},
    };
    for (const auto &c : cases) {
        const zone_ref zone = zone_named(c.zone);
        char text[40];
        local_instant_text(zone, instant_of(c.instant), false, text);
        EXPECT_STREQ(text, c.csv) << c.zone;
        local_instant_text(zone, instant_of(c.instant), true, text);
        EXPECT_STREQ(text, c.table) << c.zone;
        EXPECT_EQ(zone_abbreviation(zone, instant_of(c.instant)),
                  c.abbreviation)
            << c.zone;
    }
    // One instant in two zones, one after the other, and in both forms.
    const double instant_s = instant_of("2027-03-22T20:30Z");
    char text[40];
    for (int pass = 0; pass < 2; ++pass) {
        local_instant_text(zone_named("Europe/Paris"), instant_s, false, text);
        EXPECT_STREQ(text, "2027-03-22T21:30+01:00");
        local_instant_text(zone_named("Europe/Paris"), instant_s, true, text);
        EXPECT_STREQ(text, "2027-03-22 21:30+01:00");
        local_instant_text(zone_named("America/New_York"), instant_s, false,
                           text);
        EXPECT_STREQ(text, "2027-03-22T16:30-04:00");
        EXPECT_EQ(utc_offset_s(zone_named("Pacific/Apia"), instant_s), 46800);
    }
    EXPECT_EQ(offset_text(-16200), "-04:30");
    EXPECT_EQ(offset_text(0), "+00:00");
    EXPECT_EQ(zone_name(zone_named("Pacific/Apia")), "Pacific/Apia");
    EXPECT_EQ(zone_name(zone_ref{}), "");
}

TEST(TimeZone, UnknownNamesRefusedByName)
{
    for (const char *name : {"Mars/Olympus_Mons", "", "Europe/paris",
                             "../../etc/passwd", "posix/../Europe/Paris"}) {
        zone_ref zone;
        std::string reason;
        EXPECT_FALSE(find_zone(name, zone, reason)) << name;
        EXPECT_NE(reason.find(std::string("\"") + name + "\""),
                  std::string::npos)
            << reason;
        EXPECT_FALSE(zone.known());
    }
}

TEST(TimeZone, IdsAsValues)
{
    const zone_ref paris = zone_named("Europe/Paris");
    EXPECT_EQ(zone_of_id(paris.id).id, paris.id);
    for (const double id : {-1.0, 0.5, 1e9, -0.0 - 2})
        EXPECT_FALSE(zone_of_id(id).known()) << id;
}

}  // namespace
