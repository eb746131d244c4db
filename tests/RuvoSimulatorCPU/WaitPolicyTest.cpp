// The OpenMP runtime of a program that links an engine lets waiting threads
// spin for a bounded time, then sleep, unless the user chose otherwise: the
// runtime's own report of its spin count is the proof, as the environment of
// main alone can mislead.
#include "RuvoRunDriverProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct PolicyCase
{
    const char* environment; // given to env(1); -u removes a variable
    long long fewestSpins;   // the spin count the runtime reports, at least
    long long mostSpins;     // and at most
};

// The runtime's spin count in its report, or -1.
long long ReportedSpinCount(const std::string& report)
{
    const std::string key = "GOMP_SPINCOUNT = '";
    const std::size_t at = report.find(key);
    return at == std::string::npos ? -1 : std::stoll(report.substr(at + key.size()));
}

class WaitPolicy : public testing::TestWithParam<PolicyCase>
{
};

TEST_P(WaitPolicy, TheRuntimeTakesTheChosenOrTheBoundedPolicy)
{
    const std::string probe = std::string("env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT ") +
                              GetParam().environment + " " RUVO_WAIT_POLICY_PROBE;
    const RuvoDriverResult result = RunDriverProcess(probe, "'two words' last");
    ASSERT_EQ(result.status, 0) << result.output;
    const long long spins = ReportedSpinCount(result.output);
    EXPECT_GE(spins, GetParam().fewestSpins) << result.output;
    EXPECT_LE(spins, GetParam().mostSpins) << result.output;
    // A second start must not lose or split the arguments.
    EXPECT_NE(result.output.find("argument 1: two words\nargument 2: last\n"), std::string::npos)
        << result.output;
}

// Unchosen, the count stands for half a millisecond on this processor,
// within bounds that hold whatever a spin costs: neither sleeping at once (0)
// nor spinning for good.
INSTANTIATE_TEST_SUITE_P(Environments, WaitPolicy,
                         testing::Values(PolicyCase{"", 1000, 1000000},
                                         PolicyCase{"OMP_WAIT_POLICY=ACTIVE", 30000000000, 30000000000},
                                         PolicyCase{"OMP_WAIT_POLICY=PASSIVE", 0, 0},
                                         PolicyCase{"GOMP_SPINCOUNT=1234", 1234, 1234}));
} // namespace
