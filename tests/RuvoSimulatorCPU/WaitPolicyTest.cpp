// The OpenMP runtime of a program that links an engine lets waiting threads
// sleep unless the user chose otherwise: the runtime's own report of its spin
// count is the proof, as the environment of main alone can mislead.
#include "RuvoRunDriverProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct PolicyCase
{
    const char* environment; // given to env(1); -u removes a variable
    const char* spinCount;   // as the runtime reports it
};

class WaitPolicy : public testing::TestWithParam<PolicyCase>
{
};

TEST_P(WaitPolicy, TheRuntimeTakesTheChosenOrTheSleepingPolicy)
{
    const std::string probe = std::string("env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT ") +
                              GetParam().environment + " " RUVO_WAIT_POLICY_PROBE;
    const RuvoDriverResult result = RunDriverProcess(probe, "'two words' last");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(std::string("GOMP_SPINCOUNT = '") + GetParam().spinCount + "'"),
              std::string::npos)
        << result.output;
    // A second start must not lose or split the arguments.
    EXPECT_NE(result.output.find("argument 1: two words\nargument 2: last\n"), std::string::npos)
        << result.output;
}

INSTANTIATE_TEST_SUITE_P(Environments, WaitPolicy,
                         testing::Values(PolicyCase{"", "0"},
                                         PolicyCase{"OMP_WAIT_POLICY=ACTIVE", "30000000000"},
                                         PolicyCase{"GOMP_SPINCOUNT=1234", "1234"}));
} // namespace
