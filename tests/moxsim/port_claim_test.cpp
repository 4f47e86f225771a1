// A port of the simulated reader held against other processes: claims of
// one control file and port exclude each other until released, whoever
// holds them (the system sees two claims of one process as it sees two
// processes), and claims of another file, another port or no file at all
// never meet.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "port_claim.hpp"

namespace velk::test {
namespace {

using moxsim::PortClaim;

class PortClaimTest : public testing::Test {
protected:
    // A control file of this test's own, so that parallel runs never meet.
    std::string control_ =
        (std::filesystem::temp_directory_path() /
         ("moxsim-claim-" +
          std::string(testing::UnitTest::GetInstance()->current_test_info()->name())))
            .string();
};

TEST_F(PortClaimTest, ASecondClaimOfThePortFailsUntilTheFirstIsReleased)
{
    PortClaim first;
    PortClaim second;
    ASSERT_TRUE(first.take(control_, 1001));
    EXPECT_FALSE(second.take(control_, 1001));
    first.release();
    EXPECT_TRUE(second.take(control_, 1001));
}

TEST_F(PortClaimTest, AClaimEndsWithItsHolder)
{
    {
        PortClaim held;
        ASSERT_TRUE(held.take(control_, 1001));
    }
    PortClaim again;
    EXPECT_TRUE(again.take(control_, 1001));
}

TEST_F(PortClaimTest, AMovedClaimIsStillHeld)
{
    PortClaim first;
    ASSERT_TRUE(first.take(control_, 1001));
    PortClaim moved(std::move(first));
    PortClaim other;
    EXPECT_FALSE(other.take(control_, 1001));
    moved = PortClaim();
    EXPECT_TRUE(other.take(control_, 1001));
}

TEST_F(PortClaimTest, OtherPortsOtherFilesAndNoFileNeverMeet)
{
    PortClaim held;
    ASSERT_TRUE(held.take(control_, 1001));
    PortClaim port;
    EXPECT_TRUE(port.take(control_, 1002));
    PortClaim file;
    EXPECT_TRUE(file.take(control_ + "-other", 1001));
    PortClaim none;
    PortClaim noneAgain;
    EXPECT_TRUE(none.take("", 1001));
    EXPECT_TRUE(noneAgain.take("", 1001));
}

TEST_F(PortClaimTest, TheFileIsOneWhateverFolderNamesIt)
{
    const std::filesystem::path absolute(control_);
    const std::filesystem::path saved = std::filesystem::current_path();
    PortClaim held;
    ASSERT_TRUE(held.take(control_, 1001));
    std::filesystem::current_path(absolute.parent_path());
    PortClaim relative;
    const bool taken = relative.take(absolute.filename().string(), 1001);
    std::filesystem::current_path(saved);
    EXPECT_FALSE(taken);
}

} // namespace
} // namespace velk::test
