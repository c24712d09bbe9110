// A large sweep's rows made on threads: the same bytes as one thread's,
// table and CSV, a plan at fault deep in the sweep refused after the rows
// before it, and lost output said, whatever the threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imager_gear.h"
#include "shell_folder.h"

namespace {

// 120,000 plans (59 chunks) with names (one quoted in the CSV), blank
// fields and every kind of column.
const std::string gear = imager_gear + R"([rig."small \"quoted\""]
scope = "frac72"
camera = "ccd"
filter = "ha7"
)";
const std::string large =
    "--instruments gear.toml --rig 'big,small \"quoted\"' --fwhm 1..10 "
    "--exposure 300..3000:300 --count 1..25 --sky 18,21 --surface 22,23..27 "
    "--star 12,15";

class Threads : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        write("gear.toml", gear);
    }
};

// The sweep's checksum and its status, with so many threads ("" for the
// processors'), killed past a deadline that a sweep which runs on past
// its rows, or waits on itself, would pass: its status is then 124.
std::string checksum_and_status(const std::string &threads,
                                const std::string &arguments)
{
    return "{ MAGLIM_PLAN_THREADS=" + threads +
           " timeout -k 1 15 $PLAN " + arguments +
           "; echo \"status $?\" >&2; } | cksum";
}

TEST_F(Threads, GiveTheBytesOfOneThread)
{
    for (const std::string format : {" --csv", ""}) {
        const ShellResult one =
            shell(checksum_and_status("1", large + format));
        ASSERT_EQ(one.errors, "status 0\n");
        for (const char *threads : {"2", "3", "4", ""}) {
            const ShellResult many =
                shell(checksum_and_status(threads, large + format));
            // A sweep past its deadline ends the test at once.
            ASSERT_EQ(many.errors, "status 0\n")
                << "threads '" << threads << "'" << format;
            EXPECT_EQ(many.output, one.output)
                << "threads '" << threads << "'" << format;
        }
    }
    // The plans are all there: a header and a row each.
    const ShellResult lines = shell("timeout -k 1 15 $PLAN " + large +
                                    " --csv | wc -l");
    EXPECT_EQ(lines.output, "120001\n");
}

// Chunks of 2048 plans start at 50,000 plans: at that threshold and at
// each side of a chunk's edge (25 and 26 chunks, the last of one plan
// or of all 2048), every row is there, the last one last, in the bytes
// of one thread, table and CSV.
TEST_F(Threads, RowsAtTheEdgesOfChunks)
{
    for (const int plans :
         {49999, 50000, 50001, 51199, 51200, 51201, 53247, 53248, 53249}) {
        const std::string sweep =
            "--fwhm 3 --aperture 20 --focal-ratio 5 --pixel 3.76 "
            "--exposure 1.." + std::to_string(plans) + " --count 1";
        for (const bool csv : {true, false}) {
            const ShellResult result = shell(
                "for t in 1 4; do MAGLIM_PLAN_THREADS=$t timeout -k 1 15 "
                "$PLAN " + sweep + (csv ? " --csv" : "") +
                " >rows$t || echo \"status $?\"; done; "
                "wc -l <rows4; tail -n 1 rows4; cmp rows1 rows4 && echo same");
            const std::vector<std::string> lines = lines_of(result.output);
            ASSERT_EQ(lines.size(), 3u) << plans << ": " << result.output;
            // CSV: a header line; the table: the model's line and two.
            EXPECT_EQ(lines[0], std::to_string(plans + (csv ? 1 : 3)))
                << plans;
            // The last row is the last exposure's.
            const std::string last = std::to_string(plans);
            if (csv)
                EXPECT_EQ(lines[1].rfind("3,20,5,3.76," + last + ",1,", 0), 0u)
                    << lines[1];
            else
                EXPECT_NE(lines[1].find("  " + last + ".0  "),
                          std::string::npos)
                    << lines[1];
            EXPECT_EQ(lines[2], "same") << plans << (csv ? " CSV" : "");
        }
    }
}

// A plan past the ones checked before any is written, deep in a later
// chunk: every row before it, then the line, as with one thread.
TEST_F(Threads, FaultDeepInTheSweepEndsAfterTheRowsBeforeIt)
{
    // The FWHM varies slowest: 100001 rows, then 1e300 arcsec.
    const std::string plan =
        "$PLAN --fwhm 3,1e300 --aperture 20 --focal-ratio 5 --pixel 3.76 "
        "--exposure 1h --count 1..100001 --csv";
    for (const char *threads : {"1", "4"}) {
        const ShellResult result =
            shell(std::string("MAGLIM_PLAN_THREADS=") + threads +
                  " timeout -k 1 15 " + plan +
                  " >rows.csv; echo $?; wc -l <rows.csv; tail -n 1 rows.csv");
        // Status 2, the header and 100001 rows, the last of FWHM 3 (124:
        // killed, a sweep that waits on itself).
        EXPECT_EQ(result.output.substr(0, 9), "2\n100002\n") << threads;
        EXPECT_NE(result.output.find("\n3,20,5,3.76,3600,100001,"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.errors.find("maglim-plan: the "), std::string::npos)
            << result.errors;
    }
}

TEST_F(Threads, LostOutputIsSaid)
{
    const ShellResult full = shell("$PLAN " + large + " --csv >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.errors,
              "maglim-plan: write error: No space left on device\n");
}

}  // namespace
