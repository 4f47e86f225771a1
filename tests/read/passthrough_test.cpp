// The reader operations offered under the library's names, and finding a
// card in one call.

#include <functional>
#include <string>

#include "read_fixture.hpp"

namespace velk::test {
namespace {

// Each pass-through with distinctive arguments, and what the reader must
// have received.
struct PassThroughCase {
    const char *name;
    MoxsimFunction function;
    std::function<StatusCode(MoxsimCall &expected)> call;
};

std::uint32_t g_baud = 0;
char g_samId[VELK_SAM_ID_SIZE];
std::uint8_t g_info[VELK_CARD_INFO_SIZE];

const PassThroughCase kPassThroughs[] = {
    {"OpenPort", MOXSIM_OPEN_PORT,
     [](MoxsimCall &e) {
         e.port = 7;
         e.flag = 3;
         return VELK_OpenPort(7, 3);
     }},
    {"ClosePort", MOXSIM_CLOSE_PORT,
     [](MoxsimCall &e) {
         e.port = 1002;
         e.flag = -1;
         return VELK_ClosePort(1002, -1);
     }},
    {"GetCOMBaud", MOXSIM_GET_COM_BAUD,
     [](MoxsimCall &e) {
         e.port = 5;
         e.flag = 9;
         e.pointers[0] = &g_baud;
         return VELK_GetCOMBaud(5, &g_baud, 9);
     }},
    {"SetCOMBaud", MOXSIM_SET_COM_BAUD,
     [](MoxsimCall &e) {
         e.port = 1003;
         e.flag = 2;
         e.values[0] = 115200;
         e.values[1] = 9600;
         return VELK_SetCOMBaud(1003, 115200, 9600, 2);
     }},
    {"ResetSAM", MOXSIM_RESET_SAM,
     [](MoxsimCall &e) {
         e.port = 11;
         e.flag = 1;
         return VELK_ResetSAM(11, 1);
     }},
    {"GetSAMStatus", MOXSIM_GET_SAM_STATUS,
     [](MoxsimCall &e) {
         e.port = 12;
         e.flag = 4;
         return VELK_GetSAMStatus(12, 4);
     }},
    {"GetSAMIDToStr", MOXSIM_GET_SAM_ID_TO_STR,
     [](MoxsimCall &e) {
         e.port = 13;
         e.flag = 5;
         e.pointers[0] = g_samId;
         return VELK_GetSAMIDToStr(13, g_samId, 5);
     }},
    {"StartFindIDCard", MOXSIM_START_FIND_ID_CARD,
     [](MoxsimCall &e) {
         e.port = 14;
         e.flag = 6;
         e.pointers[0] = g_info;
         return VELK_StartFindIDCard(14, g_info, 6);
     }},
    {"SelectIDCard", MOXSIM_SELECT_ID_CARD,
     [](MoxsimCall &e) {
         e.port = 15;
         e.flag = 8;
         e.pointers[0] = g_info;
         return VELK_SelectIDCard(15, g_info, 8);
     }},
};

class PassThrough : public testing::TestWithParam<PassThroughCase> {
protected:
    void SetUp() override { moxsim_reset(); }
    void TearDown() override { moxsim_reset(); }
};

TEST_P(PassThrough, HandsArgumentsOverAndTheResultBackUnchanged)
{
    for (const std::int32_t status : {4242, VELK_OK, 0, -3, VELK_ERR_DECODER_FAILED}) {
        moxsim_force_status(GetParam().function, status);
        MoxsimCall expected{};
        EXPECT_EQ(GetParam().call(expected), status);
        MoxsimCall received{};
        ASSERT_TRUE(moxsim_last_call(GetParam().function, &received));
        EXPECT_EQ(received.port, expected.port);
        EXPECT_EQ(received.flag, expected.flag);
        EXPECT_EQ(received.values[0], expected.values[0]);
        EXPECT_EQ(received.values[1], expected.values[1]);
        EXPECT_EQ(received.pointers[0], expected.pointers[0]);
    }
    EXPECT_EQ(moxsim_call_count(GetParam().function), 5u);
}

INSTANTIATE_TEST_SUITE_P(Exports, PassThrough, testing::ValuesIn(kPassThroughs),
                         [](const auto &info) { return std::string(info.param.name); });

class ReaderSession : public testing::Test {
protected:
    void SetUp() override { moxsim_reset(); }
    void TearDown() override
    {
        VELK_ClosePort(kPort, 0);
        moxsim_reset();
    }
};

TEST_F(ReaderSession, ReaderStatusesComeThroughAsTheReaderGivesThem)
{
    std::uint32_t baud = 0;
    EXPECT_EQ(VELK_GetCOMBaud(kPort, &baud, 0), MOXSIM_ERR_PORT_NOT_OPEN);
    ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    EXPECT_EQ(VELK_OpenPort(kPort, 0), MOXSIM_ERR_PORT_BUSY);
    ASSERT_EQ(VELK_GetCOMBaud(kPort, &baud, 0), VELK_OK);
    EXPECT_EQ(baud, MOXSIM_DEFAULT_BAUD);
    EXPECT_EQ(VELK_SetCOMBaud(kPort, baud, 12345, 0), MOXSIM_ERR_BAUD_INVALID);
    EXPECT_EQ(VELK_SetCOMBaud(kPort, baud, 38400, 0), VELK_OK);
    ASSERT_EQ(VELK_GetCOMBaud(kPort, &baud, 0), VELK_OK);
    EXPECT_EQ(baud, 38400u);
    EXPECT_EQ(VELK_ResetSAM(kPort, 0), VELK_OK);
    EXPECT_EQ(VELK_GetSAMStatus(kPort, 0), VELK_OK);

    char samId[VELK_SAM_ID_SIZE];
    std::fill(std::begin(samId), std::end(samId), 'x');
    ASSERT_EQ(VELK_GetSAMIDToStr(kPort, samId, 0), VELK_OK);
    const std::string id(samId, strnlen(samId, sizeof samId));
    EXPECT_LT(id.size(), sizeof samId);
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(VELK_OpenPort(99999, 0), MOXSIM_ERR_PORT_INVALID);
}

TEST_F(ReaderSession, FindIDCardFindsAndSelectsACard)
{
    ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    EXPECT_EQ(VELK_FindIDCard(kPort), VELK_OK);
    EXPECT_EQ(moxsim_call_count(MOXSIM_START_FIND_ID_CARD), 1u);
    EXPECT_EQ(moxsim_call_count(MOXSIM_SELECT_ID_CARD), 1u);
    EXPECT_EQ(moxsim_call_count(MOXSIM_OPEN_PORT), 1u);
    EXPECT_EQ(moxsim_call_count(MOXSIM_CLOSE_PORT), 0u);

    MoxsimCall find{};
    MoxsimCall select{};
    ASSERT_TRUE(moxsim_last_call(MOXSIM_START_FIND_ID_CARD, &find));
    ASSERT_TRUE(moxsim_last_call(MOXSIM_SELECT_ID_CARD, &select));
    EXPECT_EQ(find.port, kPort);
    EXPECT_EQ(select.port, kPort);
    EXPECT_EQ(find.flag, 0);
    EXPECT_EQ(select.flag, 0);
    EXPECT_NE(find.pointers[0], nullptr);
    EXPECT_NE(select.pointers[0], nullptr);
}

TEST_F(ReaderSession, FindIDCardWithoutACardReportsTheSearch)
{
    ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    moxsim_set_card_present(0);
    EXPECT_EQ(VELK_FindIDCard(kPort), MOXSIM_NO_CARD);
    EXPECT_EQ(moxsim_call_count(MOXSIM_SELECT_ID_CARD), 0u);
    EXPECT_EQ(VELK_FindIDCard(kPort + 1), MOXSIM_ERR_PORT_NOT_OPEN);
}

class FindIDCardSearch : public ReaderSession, public testing::WithParamInterface<std::int32_t> {};

TEST_P(FindIDCardSearch, AnythingButCardFoundReturnsWithoutSelecting)
{
    ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    moxsim_force_status(MOXSIM_START_FIND_ID_CARD, GetParam());
    EXPECT_EQ(VELK_FindIDCard(kPort), GetParam());
    EXPECT_EQ(moxsim_call_count(MOXSIM_SELECT_ID_CARD), 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, FindIDCardSearch,
                         testing::Values(VELK_OK, 0, 128, 158, 160, -159, VELK_ERR_ARGUMENT));

class FindIDCardSelect : public ReaderSession, public testing::WithParamInterface<std::int32_t> {};

TEST_P(FindIDCardSelect, AfterCardFoundReturnsWhatSelectReturns)
{
    ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    moxsim_force_status(MOXSIM_START_FIND_ID_CARD, VELK_CARD_FOUND);
    moxsim_force_status(MOXSIM_SELECT_ID_CARD, GetParam());
    EXPECT_EQ(VELK_FindIDCard(kPort), GetParam());
    EXPECT_EQ(moxsim_call_count(MOXSIM_SELECT_ID_CARD), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, FindIDCardSelect,
                         testing::Values(VELK_OK, VELK_CARD_FOUND, 77, 0, -1));

} // namespace
} // namespace velk::test
