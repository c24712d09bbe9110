// A large sweep's rows made on threads: the same bytes as one thread's,
// table and CSV, a plan at fault deep in the sweep refused after the rows
// before it, and lost output said, whatever the threads.
#include <gtest/gtest.h>

#include <string>

#include "imager_gear.h"
#include "shell_folder.h"

namespace {

// 480,000 plans with names (one quoted in the CSV), blank fields and every
// kind of column.
const std::string gear = imager_gear + R"([rig."small \"quoted\""]
scope = "frac72"
camera = "ccd"
filter = "ha7"
)";
const std::string large =
    "--instruments gear.toml --rig 'big,small \"quoted\"' --fwhm 1..10 "
    "--exposure 300..3000:300 --count 1..100 --sky 18,21 --surface 22,23..27 "
    "--star 12,15";

class Threads : public ShellFolder {
protected:
    void SetUp() override
    {
        ShellFolder::SetUp();
        write("gear.toml", gear);
    }
};

TEST_F(Threads, GiveTheBytesOfOneThread)
{
    for (const std::string format : {" --csv", ""}) {
        const ShellResult one = shell("MAGLIM_PLAN_THREADS=1 $PLAN " + large +
                                      format + " | cksum");
        ASSERT_EQ(one.status, 0) << one.errors;
        for (const char *threads : {"2", "3", "4", ""}) {
            const ShellResult many =
                shell(std::string("MAGLIM_PLAN_THREADS=") + threads +
                      " $PLAN " + large + format + " | cksum");
            EXPECT_EQ(many.status, 0) << many.errors;
            EXPECT_EQ(many.output, one.output)
                << "threads '" << threads << "'" << format;
        }
    }
    // The plans are all there: a header and a row each.
    const ShellResult lines = shell("$PLAN " + large + " --csv | wc -l");
    EXPECT_EQ(lines.output, "480001\n");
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
            shell(std::string("MAGLIM_PLAN_THREADS=") + threads + " " + plan +
                  " >rows.csv; echo $?; wc -l <rows.csv; tail -n 1 rows.csv");
        // Status 2, the header and 100001 rows, the last of FWHM 3.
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
