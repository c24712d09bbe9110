// The catalogue of targets: the file installed holds every Messier and
// Caldwell object, read whole; names match whatever their case and
// blanks; a near miss is offered its close names; a broken or missing
// file is a message that names it, never a crash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"

namespace {

// Checks the catalogue reader and the lookups over what it reads. The plain tests load the real
// file through this helper and compare its contents, or what find_object and close_names make of
// them, with outside values. The CatalogueFile tests work in a temporary folder instead, where
// each can write exact bytes, good or broken, and look at the objects or the message that come
// back. The helper uses EXPECT because a fatal assertion cannot stand in a function that returns a
// value, so after a failed read the tests go on with whatever was filled in.
std::vector<catalogue_object> installed_catalogue()
{
    std::vector<catalogue_object> objects;
    std::string message;
    EXPECT_TRUE(read_catalogue(MAGLIM_SOURCE_CATALOGUE, objects, message)) << message;
    return objects;
}

// Each Messier number 1 to 110 and Caldwell number 1 to 109 once, and
// nothing else, each with its place.
TEST(Catalogue, HoldsEveryMessierAndCaldwellObjectOnce)
{
    const std::vector<catalogue_object> objects = installed_catalogue();
    std::set<std::string> names, wanted;
    for (int n = 1; n <= 110; ++n)
        wanted.insert("M" + std::to_string(n));
    for (int n = 1; n <= 109; ++n)
        wanted.insert("C" + std::to_string(n));
    for (const catalogue_object &object : objects) {
        // insert gives false for a name already in the set, so a repeated object is reported here
        // by name; the comparison of the sets below could not show it.
        EXPECT_TRUE(names.insert(object.name).second) << object.name << " twice";
        // Zero is in the range and 360 is not, so north has one spelling. A NaN fails both
        // comparisons and is caught as well.
        EXPECT_TRUE(object.ra_deg >= 0 && object.ra_deg < 360) << object.name;
        EXPECT_LE(std::fabs(object.dec_deg), 90) << object.name;
        EXPECT_FALSE(object.type.empty()) << object.name;
    }
    EXPECT_EQ(names, wanted);
    // 110 Messier and 109 Caldwell names make 219. With the names already matched, an extra row
    // can only be a repeat.
    EXPECT_EQ(objects.size(), 219u);
}

// Places from SEDS's Messier list and Sinnott's NGC 2000.0 (to 0.1 min of
// RA and 1 arcmin of Dec), and sizes of the objects as published.
TEST(Catalogue, KnownObjectsHaveTheirPlacesAndSizes)
{
    const std::vector<catalogue_object> objects = installed_catalogue();
    const struct {
        const char *name;
        // M42 is -5 and -27, giving -5 - 27/60 = -5.45; a positive 27 would put it at -4.55.
        double ra_h, ra_min, dec_deg, dec_arcmin;  // dec's sign on both
    } known[] = {
        {"M1", 5, 34.5, 22, 1},     {"M31", 0, 42.7, 41, 16},
        {"M42", 5, 35.4, -5, -27},  {"M57", 18, 53.6, 33, 2},
        {"C14", 2, 19.0, 57, 9},    {"C80", 13, 26.8, -47, -29},
    };
    for (const auto &each : known) {
        const catalogue_object *object = find_object(objects, each.name);
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(object, nullptr) << each.name;
        // An hour of right ascension is 15 degrees: M1 at 5 h 34.5 min is 5.575 h, or 83.625
        // degrees.
        const double ra_deg = (each.ra_h + each.ra_min / 60) * 15;
        const double dec_deg = each.dec_deg + each.dec_arcmin / 60;
        // The allowance is 1.5 arcmin on the sky. A degree of right ascension shrinks by the
        // cosine of the declination, so the allowance in RA grows by its inverse: 0.025 degrees
        // becomes about 0.046 for C14 at 57.15.
        EXPECT_NEAR(object->ra_deg, ra_deg, 1.5 / 60 / std::cos(dec_deg * M_PI / 180))
            << each.name;
        EXPECT_NEAR(object->dec_deg, dec_deg, 1.5 / 60) << each.name;
    }
    // M31 about 3 degrees long, M57 about 1.4 arcmin.
    const catalogue_object *m31 = find_object(objects, "M31");
    const catalogue_object *m57 = find_object(objects, "M57");
    ASSERT_TRUE(m31 != nullptr && m57 != nullptr);
    // A size left unknown is NaN, which fails these comparisons too, so they also prove that both
    // objects have sizes.
    EXPECT_GT(m31->major_arcmin, 150);
    EXPECT_GT(m31->major_arcmin, m31->minor_arcmin);
    EXPECT_LT(m57->major_arcmin, 5);
}

// The mean surface brightness is V spread over the size's ellipse:
// V + 2.5 log10(pi/4 a b 3600), each written to 0.1.
TEST(Catalogue, SurfaceBrightnessIsTheMagnitudeOverTheEllipse)
{
    int checked = 0;
    for (const catalogue_object &object : installed_catalogue()) {
        // NaN stands for an unknown value. A surface brightness cannot be had without both
        // magnitude and size, so the file must leave it unknown as well.
        if (std::isnan(object.v_mag) || std::isnan(object.major_arcmin)) {
            EXPECT_TRUE(std::isnan(object.surface_mag_arcsec2)) << object.name;
            continue;
        }
        // The 3600 turns square arcminutes into square arcseconds. A 10 by 5 arcmin object of V
        // 9.5 covers about 141372 of them, which gives 9.5 + 12.88 = 22.38.
        const double area_arcsec2 =
            M_PI / 4 * object.major_arcmin * object.minor_arcmin * 3600;
        // Rounding to 0.1 can move V and the surface brightness by 0.05 each, together 0.1; the
        // last 0.01 is a margin.
        EXPECT_NEAR(object.surface_mag_arcsec2,
                    object.v_mag + 2.5 * std::log10(area_arcsec2), 0.11)
            << object.name;
        ++checked;
    }
    // Keeps the loop from passing on nothing: of 219 objects, at most 18 may lack a magnitude or a
    // size.
    EXPECT_GT(checked, 200);
}

// A name by any of its forms, whatever its case and blanks; the expected
// object from the Messier and Caldwell lists themselves.
TEST(Catalogue, NamesMatchWhateverTheirCaseAndBlanks)
{
    const std::vector<catalogue_object> objects = installed_catalogue();
    const struct {
        // The refused names guard against loose matching. "NGC 19760" begins with M42's "NGC 1976"
        // and "Orion" begins its "Orion Nebula", yet neither may find it, and a blank name must
        // not match an empty one.
        const char *typed, *object;  // nullptr: none
    } cases[] = {
        {"M42", "M42"},           {"m 42", "M42"},        {"m42", "M42"},
        {"NGC 1976", "M42"},      {"ngc1976", "M42"},     {"Orion Nebula", "M42"},
        {"ORIONNEBULA", "M42"},   {" orion  nebula ", "M42"},
        {"M1", "M1"},             {"M 110", "M110"},      {"NGC 224", "M31"},
        {"C 14", "C14"},          {"c14", "C14"},         {"NGC 869", "C14"},
        {"NGC 884", "C14"},       {"Hyades", "C41"},      {"C 99", "C99"},
        {"M111", nullptr},        {"C 110", nullptr},     {"NGC 19760", nullptr},
        {"", nullptr},            {"   ", nullptr},       {"M", nullptr},
        {"Orion", nullptr},
    };
    for (const auto &each : cases) {
        const catalogue_object *found = find_object(objects, each.typed);
        // The message is built only when the assertion fails, which is when found is not null, so
        // found->name can be read there.
        if (each.object == nullptr)
            EXPECT_EQ(found, nullptr) << "'" << each.typed << "' is " << found->name;
        else if (found == nullptr)
            ADD_FAILURE() << "'" << each.typed << "' not found";
        else
            EXPECT_EQ(found->name, each.object) << "'" << each.typed << "'";
    }
}

TEST(Catalogue, NearMissesAreOfferedTheirCloseNames)
{
    const std::vector<catalogue_object> objects = installed_catalogue();
    const std::vector<std::string> m111 = close_names(objects, "M111");
    // M111 has many neighbours, so the list is capped at three; M11 (a digit dropped) and M110 (a
    // digit changed) must be among them.
    EXPECT_LE(m111.size(), 3u);
    EXPECT_NE(std::find(m111.begin(), m111.end(), "M11"), m111.end());
    EXPECT_NE(std::find(m111.begin(), m111.end(), "M110"), m111.end());
    // The typo is one letter short of an alias, but the answer is the object's name, M42, and
    // nothing else with it.
    EXPECT_EQ(close_names(objects, "Orion Nebul"), std::vector<std::string>{"M42"});
    EXPECT_EQ(close_names(objects, "Andromeeda"), std::vector<std::string>{"M31"});
    EXPECT_TRUE(close_names(objects, "zzzzzzzz").empty());
}

// Gives each test a new empty folder, so files written by one test cannot be seen by another.
class CatalogueFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/maglim-catalogue-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = folder_ + "/" + name;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the path is handed to a reader. Binary mode keeps \r\n as written.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder_;
};

// A line's fields as written; empty ones unknown, a lone size round.
TEST_F(CatalogueFile, ReadsEachFieldOfALine)
{
    // The first row fills every field. The second sits on the limits allowed, RA 0 and Dec 90,
    // leaves fields empty and ends in \r\n. The comment and the blank line before them must give
    // no object.
    const std::string path = write(
        "t.tsv", "# a comment\n\nX1\tA One; B  Two \t150.0\t-20.25\tgalaxy\t9.5\t10x5\t22.0\n"
                 "X2\t\t0\t90\tnebula\t\t13\t\r\n");
    std::vector<catalogue_object> objects;
    std::string message;
    ASSERT_TRUE(read_catalogue(path, objects, message)) << message;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].name, "X1");
    // Aliases are split at the semicolon and trimmed at their ends, while the two blanks inside "B
    // Two" are kept.
    EXPECT_EQ(objects[0].aliases, (std::vector<std::string>{"A One", "B  Two"}));
    EXPECT_EQ(objects[0].ra_deg, 150.0);
    EXPECT_EQ(objects[0].dec_deg, -20.25);
    EXPECT_EQ(objects[0].type, "galaxy");
    EXPECT_EQ(objects[0].v_mag, 9.5);
    EXPECT_EQ(objects[0].major_arcmin, 10);
    EXPECT_EQ(objects[0].minor_arcmin, 5);
    EXPECT_EQ(objects[0].surface_mag_arcsec2, 22.0);
    EXPECT_TRUE(objects[1].aliases.empty());
    EXPECT_TRUE(std::isnan(objects[1].v_mag));
    EXPECT_EQ(objects[1].major_arcmin, 13);
    EXPECT_EQ(objects[1].minor_arcmin, 13);
    // The field before \r\n is empty, so the carriage return must not be taken for its content.
    EXPECT_TRUE(std::isnan(objects[1].surface_mag_arcsec2));
    // Compares addresses: find_object returns a pointer into the caller's vector, so it is good
    // only while that vector lives and is not resized.
    EXPECT_EQ(find_object(objects, "btwo"), &objects[0]);
}

// Each fault one message naming the file, and the line where one is at
// fault.
TEST_F(CatalogueFile, FaultsAreMessagesThatNameTheFile)
{
    const std::string good = "X1\t\t10\t20\tgalaxy\t9\t5\t20\n";
    const struct {
        // said is looked for straight after the folder's path, so a case passes only if the
        // message has the full path. Line numbers count comments too, hence ra.tsv:2.
        const char *name, *bytes, *said;
    } cases[] = {
        {"fields.tsv", "X1\t\t10\t20\tgalaxy\t9\t5\n", "fields.tsv:1: not a target's line"},
        {"ra.tsv", "# x\nX1\t\t360\t20\tgalaxy\t9\t5\t20\n", "ra.tsv:2: not a target's line"},
        {"dec.tsv", "X1\t\t10\t-90.5\tgalaxy\t9\t5\t20\n", "dec.tsv:1:"},
        {"number.tsv", "X1\t\t10\t20\tgalaxy\t9.x\t5\t20\n", "number.tsv:1:"},
        {"size.tsv", "X1\t\t10\t20\tgalaxy\t9\t0x5\t20\n", "size.tsv:1:"},
        {"half.tsv", "X1\t\t10\t20\tgalaxy\t9\t5x\t20\n", "half.tsv:1:"},
        {"round.tsv", "X1\t\t10\t20\tgalaxy\t9\t-3\t20\n", "round.tsv:1:"},
        {"name.tsv", " \t\t10\t20\tgalaxy\t9\t5\t20\n", "name.tsv:1:"},
        {"nan.tsv", "X1\t\tnan\t20\tgalaxy\t9\t5\t20\n", "nan.tsv:1:"},
        {"empty.tsv", "# nothing\n", "empty.tsv: no target"},
    };
    for (const auto &each : cases) {
        const std::string path = write(each.name, each.bytes);
        std::vector<catalogue_object> objects;
        std::string message;
        EXPECT_FALSE(read_catalogue(path, objects, message)) << each.name;
        EXPECT_NE(message.find(folder_ + "/" + each.said), std::string::npos)
            << each.name << ": " << message;
    }
    std::vector<catalogue_object> objects;
    std::string message;
    EXPECT_FALSE(read_catalogue(folder_ + "/none.tsv", objects, message));
    EXPECT_NE(message.find("none.tsv: cannot read the catalogue"), std::string::npos)
        << message;
    // A folder can exist and still not be readable as a catalogue, so it has its own message.
    EXPECT_FALSE(read_catalogue(folder_, objects, message));
    EXPECT_NE(message.find("not a file"), std::string::npos) << message;
    std::string big;
    // Adds whole 24-byte lines until the limit is passed, so the file is too large without any
    // line being malformed.
    while (big.size() <= most_catalogue_bytes)
        big += good;
    EXPECT_FALSE(read_catalogue(write("big.tsv", big), objects, message));
    EXPECT_NE(message.find("more than 1 MiB"), std::string::npos) << message;
}

// The variable names the file over any installed one.
TEST_F(CatalogueFile, TheVariableNamesTheFile)
{
    const char *before = std::getenv(catalogue_variable);
    // Copied because setenv may make the pointer from getenv invalid. Afterwards before is only
    // compared with null, to tell an unset variable from an empty one.
    const std::string kept = before != nullptr ? before : "";
    setenv(catalogue_variable, "/some/where/targets.tsv", 1);
    EXPECT_EQ(catalogue_path(), "/some/where/targets.tsv");
    unsetenv(catalogue_variable);
    const std::string found = catalogue_path();
    // 19 is the length of "/maglim/targets.tsv"; only the end is compared, since the folder before
    // it depends on the installation.
    EXPECT_EQ(found.substr(found.size() - 19), "/maglim/targets.tsv") << found;
    if (before != nullptr)
        setenv(catalogue_variable, kept.c_str(), 1);
}

}  // namespace
