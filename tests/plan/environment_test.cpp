// MAGLIM_PLAN_THREADS: a value outside 1 to 64 is a usage error, said in
// one line before anything is written, for the plans and the frames alike;
// unset or empty, the processors decide.
#include <gtest/gtest.h>

#include <string>

#include "shell_folder.h"

namespace {

class ThreadsVariable : public ShellFolder {};

TEST_F(ThreadsVariable, OutsideItsRangeIsAUsageError)
{
    for (const char *value : {"0", "65", "-1", "abc", "4x", "2.5",
                              "99999999999999999999"}) {
        for (const std::string &run :
             {std::string("$PLAN $P --csv"),
              std::string("$PLAN --measure missing.fits")}) {
            const ShellResult result = shell(
                std::string("MAGLIM_PLAN_THREADS='") + value + "' " + run);
            EXPECT_EQ(result.status, 2) << value << ": " << run;
            EXPECT_EQ(result.output, "") << value << ": " << run;
            EXPECT_EQ(result.errors,
                      std::string("maglim-plan: MAGLIM_PLAN_THREADS='") +
                          value +
                          "': give a whole number of threads from 1 to 64\n"
                          "Try 'maglim-plan --help' for more information.\n")
                << run;
        }
    }
}

TEST_F(ThreadsVariable, InItsRangeOrEmptyChangesNoByte)
{
    const ShellResult alone = shell("$PLAN $P --csv");
    ASSERT_EQ(alone.status, 0) << alone.errors;
    for (const char *value : {"1", "64", ""}) {
        const ShellResult result =
            shell(std::string("MAGLIM_PLAN_THREADS='") + value + "' $PLAN $P --csv");
        EXPECT_EQ(result.status, 0) << value << result.errors;
        EXPECT_EQ(result.output, alone.output) << value;
    }
}

}  // namespace
