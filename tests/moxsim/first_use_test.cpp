// The card file named by MOXSIM_CARD is read when the reader is first used,
// without a reset. Each case runs in a process of its own, started with
// MOXSIM_FIRST_USE naming the case (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "moxsim_fixture.hpp"

namespace velk::test {
namespace {

bool started_for(const char *testCase)
{
    const char *value = std::getenv("MOXSIM_FIRST_USE");
    return value != nullptr && std::string(value) == testCase;
}

TEST(FirstUse, ServesTheCardNamedByMoxsimCard)
{
    if (!started_for("usable"))
        GTEST_SKIP() << "needs MOXSIM_FIRST_USE=usable";
    EXPECT_EQ(read_card().text[248], 'I');
}

TEST(FirstUse, UnusableCardFailsTheFirstCallAfterOneReport)
{
    if (!started_for("unusable"))
        GTEST_SKIP() << "needs MOXSIM_FIRST_USE=unusable";
    testing::internal::CaptureStderr();
    EXPECT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_ERR_CARD_FILE);
    EXPECT_EQ(MOX_GetSAMStatus(kPort, 0), MOXSIM_ERR_CARD_FILE);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string prefix = std::string("moxsim: ") + std::getenv("MOXSIM_CARD") + ":4: ";
    EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

} // namespace
} // namespace velk::test
