// The search for the reader's port: the order of the ports, the one left
// open, and every other port tried closed again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VelkDecompose.h"
#include "moxsim_fixture.hpp"
#include "reader_port_search.hpp"

namespace velk::test {
namespace {

using tools::find_reader_port;
using tools::PortSearch;
using tools::reader_search_ports;
using tools::scan_reader_ports;

// The simulated reader plugged into `port` (nullptr: every port).
class PortSearchTest : public MoxsimTest {
protected:
    static void plug_into(const char *port)
    {
        set_environment("MOXSIM_PORT", port);
        moxsim_reset();
    }

    void TearDown() override
    {
        set_environment("MOXSIM_PORT", nullptr);
        MoxsimTest::TearDown();
    }

    // Every port of the search is closed: each opens now.
    static void expect_all_closed(std::int32_t except = 0)
    {
        for (const std::int32_t port : reader_search_ports()) {
            if (port != except) {
                EXPECT_EQ(VELK_OpenPort(port, 0), VELK_OK) << port << " was left open";
            }
        }
    }
};

TEST_F(PortSearchTest, TriesTheUsbPortsFirstThenTheSerialPorts)
{
    std::vector<std::int32_t> expected;
    for (std::int32_t port = 1001; port <= 1016; ++port)
        expected.push_back(port);
    for (std::int32_t port = 1; port <= 16; ++port)
        expected.push_back(port);
    const auto ports = reader_search_ports();
    EXPECT_EQ(std::vector<std::int32_t>(ports.begin(), ports.end()), expected);
}

class FoundOnItsPort : public PortSearchTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(FoundOnItsPort, IsLeftOpenAndAnswers)
{
    plug_into(std::to_string(GetParam()).c_str());
    const PortSearch search = find_reader_port();
    ASSERT_EQ(search.port, GetParam());
    EXPECT_EQ(VELK_GetSAMStatus(GetParam(), 0), VELK_OK) << "still open";
    EXPECT_EQ(VELK_FindIDCard(GetParam()), VELK_OK);
}

INSTANTIATE_TEST_SUITE_P(Search, FoundOnItsPort, testing::Values(1001, 1003, 1016, 1, 2, 16));

TEST_F(PortSearchTest, TheFirstThatAnswersWinsAndTheOthersAreLeftAlone)
{
    const PortSearch search = find_reader_port(); // every port served
    ASSERT_EQ(search.port, 1001);
    EXPECT_EQ(moxsim_call_count(MOXSIM_OPEN_PORT), 1u);
    EXPECT_EQ(VELK_OpenPort(1001, 0), MOXSIM_ERR_PORT_BUSY);
    expect_all_closed(1001);
}

TEST_F(PortSearchTest, PortsThatOpenButDoNotAnswerAreClosedAgain)
{
    moxsim_force_status(MOXSIM_GET_SAM_STATUS, 4099);
    const PortSearch search = find_reader_port();
    EXPECT_FALSE(search.port.has_value());
    EXPECT_EQ(search.status, 4099);
    EXPECT_EQ(moxsim_call_count(MOXSIM_CLOSE_PORT), 32u);
    moxsim_clear_forced_status(MOXSIM_GET_SAM_STATUS);
    expect_all_closed();
}

TEST_F(PortSearchTest, NoReaderOnAnyPort)
{
    plug_into("0");
    const PortSearch search = find_reader_port();
    EXPECT_FALSE(search.port.has_value());
    EXPECT_EQ(search.status, MOXSIM_ERR_PORT_INVALID);
    EXPECT_EQ(moxsim_call_count(MOXSIM_OPEN_PORT), 32u);
    EXPECT_TRUE(scan_reader_ports().empty());
}

TEST_F(PortSearchTest, ScanListsEveryAnsweringPortAndClosesEach)
{
    const auto all = reader_search_ports();
    EXPECT_EQ(scan_reader_ports(), std::vector<std::int32_t>(all.begin(), all.end()));
    expect_all_closed();

    plug_into("2");
    EXPECT_EQ(scan_reader_ports(), std::vector<std::int32_t>{2});
    EXPECT_EQ(VELK_OpenPort(2, 0), VELK_OK) << "closed after the scan";
}

} // namespace
} // namespace velk::test
