// The simulated reader's functions: port and baud rules, the find, select
// and read order, forced results, write limits and call records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "moxsim_fixture.hpp"

namespace velk::test {
namespace {

constexpr std::int32_t kOtherPort = 1002;
constexpr std::int32_t kForced = -77;

void expect_same_call(const MoxsimCall &actual, const MoxsimCall &expected)
{
    EXPECT_EQ(actual.port, expected.port);
    EXPECT_EQ(actual.flag, expected.flag);
    EXPECT_EQ(actual.values[0], expected.values[0]);
    EXPECT_EQ(actual.values[1], expected.values[1]);
    for (std::size_t at = 0; at < 6; ++at)
        EXPECT_EQ(actual.pointers[at], expected.pointers[at]) << "pointer " << at;
}

// ---------------------------------------------------------------------------
// Every function: records, forced results, port checks.

class EachFunction : public MoxsimTest, public testing::WithParamInterface<FunctionCase> {};

TEST_P(EachFunction, CountsEveryCallAndRecordsTheLastOnesArguments)
{
    Buffers first, second;
    GetParam().call(1003, 7, first);
    GetParam().call(kUnservedPort, -2, second);

    EXPECT_EQ(moxsim_call_count(GetParam().function), 2u);
    MoxsimCall call{};
    ASSERT_EQ(moxsim_last_call(GetParam().function, &call), 1);
    expect_same_call(call, GetParam().recorded(kUnservedPort, -2, second));
}

TEST_P(EachFunction, ForcedStatusComesBeforeEveryCheckAndWritesNothing)
{
    moxsim_force_status(GetParam().function, kForced);
    Buffers buffers;
    EXPECT_EQ(GetParam().call(kUnservedPort, 0, buffers), kForced);
    expect_untouched(buffers);

    // Still counted and recorded.
    EXPECT_EQ(moxsim_call_count(GetParam().function), 1u);
    MoxsimCall call{};
    ASSERT_EQ(moxsim_last_call(GetParam().function, &call), 1);
    expect_same_call(call, GetParam().recorded(kUnservedPort, 0, buffers));

    moxsim_clear_forced_status(GetParam().function);
    EXPECT_EQ(GetParam().call(kUnservedPort, 0, buffers), MOXSIM_ERR_PORT_INVALID);
}

TEST_P(EachFunction, ForcedStatusLeavesOtherFunctionsAlone)
{
    moxsim_force_status(GetParam().function, kForced);
    for (const FunctionCase &other : kFunctionCases) {
        if (other.function == GetParam().function)
            continue;
        Buffers buffers;
        EXPECT_EQ(other.call(kUnservedPort, 0, buffers), MOXSIM_ERR_PORT_INVALID) << other.name;
    }
}

TEST_P(EachFunction, ForcedOnAnOpenPortDoesNotChangeItsState)
{
    // A forced open must not open the port, nor a forced close close it.
    if (GetParam().function != MOXSIM_OPEN_PORT) {
        ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    }
    moxsim_force_status(GetParam().function, kForced);
    Buffers buffers;
    EXPECT_EQ(GetParam().call(kPort, 0, buffers), kForced);
    moxsim_clear_forced_status(GetParam().function);

    const bool shouldBeOpen = GetParam().function != MOXSIM_OPEN_PORT;
    EXPECT_EQ(MOX_GetSAMStatus(kPort, 0), shouldBeOpen ? MOXSIM_OK : MOXSIM_ERR_PORT_NOT_OPEN);
}

TEST_P(EachFunction, RejectsPortsOutsideTheServedRanges)
{
    for (const std::int32_t port : {-1, 0, 17, 1000, 1017, 2001}) {
        Buffers buffers;
        EXPECT_EQ(GetParam().call(port, 0, buffers), MOXSIM_ERR_PORT_INVALID) << port;
        expect_untouched(buffers);
    }
}

TEST_P(EachFunction, ResetForgetsCountsRecordsAndForcedStatus)
{
    Buffers buffers;
    moxsim_force_status(GetParam().function, kForced);
    GetParam().call(kPort, 0, buffers);
    moxsim_reset();

    EXPECT_EQ(moxsim_call_count(GetParam().function), 0u);
    MoxsimCall call{};
    call.port = 4242;
    EXPECT_EQ(moxsim_last_call(GetParam().function, &call), 0);
    EXPECT_EQ(call.port, 4242) << "left alone when never called";
    EXPECT_NE(GetParam().call(kUnservedPort, 0, buffers), kForced);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, EachFunction, testing::ValuesIn(kFunctionCases), function_name);

class EachFunctionOnAPort : public MoxsimTest, public testing::WithParamInterface<FunctionCase> {};

TEST_P(EachFunctionOnAPort, NeedsTheOpenPort)
{
    ASSERT_EQ(MOX_OpenPort(kOtherPort, 0), MOXSIM_OK);
    Buffers buffers;
    EXPECT_EQ(GetParam().call(kPort, 0, buffers), MOXSIM_ERR_PORT_NOT_OPEN);
    expect_untouched(buffers);

    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    ASSERT_EQ(MOX_ClosePort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(GetParam().call(kPort, 0, buffers), MOXSIM_ERR_PORT_NOT_OPEN) << "after close";
}

INSTANTIATE_TEST_SUITE_P(Moxsim, EachFunctionOnAPort,
                         testing::ValuesIn(std::begin(kFunctionCases) + 1,
                                           std::end(kFunctionCases)),
                         function_name);

TEST_F(MoxsimTest, UnknownFunctionsHaveNoRecords)
{
    const auto unknown = static_cast<MoxsimFunction>(MOXSIM_FUNCTION_COUNT);
    moxsim_force_status(unknown, kForced);
    moxsim_clear_forced_status(unknown);
    EXPECT_EQ(moxsim_call_count(unknown), 0u);
    MoxsimCall call{};
    EXPECT_EQ(moxsim_last_call(unknown, &call), 0);
    EXPECT_EQ(moxsim_last_call(static_cast<MoxsimFunction>(-1), &call), 0);
    MOX_OpenPort(kPort, 0);
    EXPECT_EQ(moxsim_last_call(MOXSIM_OPEN_PORT, nullptr), 0);
}

// ---------------------------------------------------------------------------
// Ports.

class ServedPort : public MoxsimTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(ServedPort, OpensOnceAndClosesOnce)
{
    EXPECT_EQ(MOX_OpenPort(GetParam(), 0), MOXSIM_OK);
    EXPECT_EQ(MOX_OpenPort(GetParam(), 0), MOXSIM_ERR_PORT_BUSY);
    EXPECT_EQ(MOX_ClosePort(GetParam(), 0), MOXSIM_OK);
    EXPECT_EQ(MOX_ClosePort(GetParam(), 0), MOXSIM_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(MOX_OpenPort(GetParam(), 0), MOXSIM_OK) << "opens again after close";
}

INSTANTIATE_TEST_SUITE_P(Moxsim, ServedPort, testing::Values(1, 16, 1001, 1016));

TEST_F(MoxsimTest, PortsAreOpenedOneByOne)
{
    ASSERT_EQ(MOX_OpenPort(1, 0), MOXSIM_OK);
    ASSERT_EQ(MOX_OpenPort(1016, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_GetSAMStatus(1001, 0), MOXSIM_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(MOX_GetSAMStatus(16, 0), MOXSIM_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(MOX_GetSAMStatus(1, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_GetSAMStatus(1016, 0), MOXSIM_OK);
}

TEST_F(MoxsimTest, ResetClosesEveryPort)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    moxsim_reset();
    EXPECT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
}

// The reader plugged into one port: MOXSIM_PORT, and `port` of the
// control file moving it while it is used.
class PluggedReader : public MoxsimTest {
protected:
    void SetUp() override
    {
        controlFile_ =
            std::filesystem::temp_directory_path() /
            ("moxsim-port-" +
             std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".control");
        std::filesystem::remove(controlFile_);
        set_environment("MOXSIM_CONTROL", controlFile_.string().c_str());
        set_environment("MOXSIM_PORT", "1003");
        MoxsimTest::SetUp();
    }

    void TearDown() override
    {
        set_environment("MOXSIM_CONTROL", ""); // none, not the user's own
        set_environment("MOXSIM_PORT", nullptr);
        MoxsimTest::TearDown();
        std::filesystem::remove(controlFile_);
    }

    void control(const std::string &text) const { std::ofstream(controlFile_) << text; }

private:
    std::filesystem::path controlFile_;
};

TEST_F(PluggedReader, OtherPortsAnswerNothingButPortInvalid)
{
    for (const std::int32_t port : {1, 16, 1001, 1002, 1016}) {
        for (const FunctionCase &function : kFunctionCases) {
            Buffers buffers;
            EXPECT_EQ(function.call(port, 0, buffers), MOXSIM_ERR_PORT_INVALID)
                << function.name << " on " << port;
            expect_untouched(buffers);
        }
    }
    read_card(1003); // every step of the read succeeds on the plugged port
}

TEST_F(PluggedReader, ResetWithoutTheVariableServesEveryPortAgain)
{
    set_environment("MOXSIM_PORT", nullptr);
    moxsim_reset();
    EXPECT_EQ(MOX_OpenPort(1001, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_OpenPort(2, 0), MOXSIM_OK);
}

TEST_F(PluggedReader, NumberOfNoPortLeavesTheReaderOnNone)
{
    set_environment("MOXSIM_PORT", "0");
    moxsim_reset();
    for (const std::int32_t port : {1, 16, 1001, 1016})
        EXPECT_EQ(MOX_OpenPort(port, 0), MOXSIM_ERR_PORT_INVALID) << port;
}

TEST_F(PluggedReader, ControlFileMovesTheReaderAndEveryPortStartsAfresh)
{
    ASSERT_EQ(MOX_OpenPort(1003, 0), MOXSIM_OK);
    control("port = 2\n");
    EXPECT_EQ(MOX_GetSAMStatus(1003, 0), MOXSIM_ERR_PORT_INVALID) << "unplugged";
    EXPECT_EQ(MOX_OpenPort(1003, 0), MOXSIM_ERR_PORT_INVALID);
    EXPECT_EQ(MOX_GetSAMStatus(2, 0), MOXSIM_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(MOX_OpenPort(2, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_GetSAMStatus(2, 0), MOXSIM_OK);

    control("# back where MOXSIM_PORT puts it\n");
    EXPECT_EQ(MOX_GetSAMStatus(2, 0), MOXSIM_ERR_PORT_INVALID);
    EXPECT_EQ(MOX_GetSAMStatus(1003, 0), MOXSIM_ERR_PORT_NOT_OPEN) << "closed by the move";
    EXPECT_EQ(MOX_OpenPort(1003, 0), MOXSIM_OK);
}

// ---------------------------------------------------------------------------
// Baud rate.

std::uint32_t baud_of(std::int32_t port)
{
    std::uint32_t baud = kUnwritten;
    EXPECT_EQ(MOX_GetCOMBaud(port, &baud, 0), MOXSIM_OK);
    return baud;
}

class SupportedBaud : public MoxsimTest, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(SupportedBaud, IsSetFromTheCurrentRate)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_SetCOMBaud(kPort, MOXSIM_DEFAULT_BAUD, GetParam(), 0), MOXSIM_OK);
    EXPECT_EQ(baud_of(kPort), GetParam());
    EXPECT_EQ(MOX_SetCOMBaud(kPort, GetParam(), MOXSIM_DEFAULT_BAUD, 0), MOXSIM_OK);
    EXPECT_EQ(baud_of(kPort), MOXSIM_DEFAULT_BAUD);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, SupportedBaud,
                         testing::Values(9600u, 19200u, 38400u, 57600u, 115200u));

class UnsupportedBaud : public MoxsimTest, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(UnsupportedBaud, IsRefusedAndTheRateKept)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_SetCOMBaud(kPort, MOXSIM_DEFAULT_BAUD, GetParam(), 0), MOXSIM_ERR_BAUD_INVALID);
    EXPECT_EQ(baud_of(kPort), MOXSIM_DEFAULT_BAUD);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, UnsupportedBaud,
                         testing::Values(0u, 300u, 4800u, 14400u, 115201u, 230400u, 0xFFFFFFFFu));

TEST_F(MoxsimTest, BaudStartsAtTheDefault)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(baud_of(kPort), MOXSIM_DEFAULT_BAUD);
}

TEST_F(MoxsimTest, BaudChangeNeedsTheRightCurrentRate)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_SetCOMBaud(kPort, 9600, 19200, 0), MOXSIM_ERR_BAUD_INVALID);
    EXPECT_EQ(baud_of(kPort), MOXSIM_DEFAULT_BAUD);
}

TEST_F(MoxsimTest, BaudBelongsToItsPortSurvivesCloseAndResetRestoresIt)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    ASSERT_EQ(MOX_OpenPort(kOtherPort, 0), MOXSIM_OK);
    ASSERT_EQ(MOX_SetCOMBaud(kPort, MOXSIM_DEFAULT_BAUD, 9600, 0), MOXSIM_OK);
    EXPECT_EQ(baud_of(kOtherPort), MOXSIM_DEFAULT_BAUD);

    ASSERT_EQ(MOX_ClosePort(kPort, 0), MOXSIM_OK);
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(baud_of(kPort), 9600u);

    moxsim_reset();
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(baud_of(kPort), MOXSIM_DEFAULT_BAUD);
}

TEST_F(MoxsimTest, BaudQueryNeedsABuffer)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_GetCOMBaud(kPort, nullptr, 0), MOXSIM_ERR_NULL_BUFFER);
}

// ---------------------------------------------------------------------------
// Security module.

TEST_F(MoxsimTest, SecurityModuleAnswersOnAnOpenPort)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_ResetSAM(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_GetSAMStatus(kPort, 0), MOXSIM_OK);
}

TEST_F(MoxsimTest, SamIdIsATerminatedStringWithinItsBuffer)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    Buffers buffers;
    ASSERT_EQ(MOX_GetSAMIDToStr(kPort, buffers.samId.data(), 0), MOXSIM_OK);
    const char *end =
        std::find(buffers.samId.begin(), buffers.samId.begin() + MOX_SAM_ID_SIZE, '\0');
    ASSERT_NE(end, buffers.samId.begin() + MOX_SAM_ID_SIZE) << "no terminator in 64 bytes";
    EXPECT_GT(end - buffers.samId.begin(), 0);
    EXPECT_TRUE(std::all_of(buffers.samId.begin() + MOX_SAM_ID_SIZE, buffers.samId.end(),
                            [](char ch) { return ch == '\x5A'; }));
    EXPECT_EQ(MOX_GetSAMIDToStr(kPort, nullptr, 0), MOXSIM_ERR_NULL_BUFFER);
}

// ---------------------------------------------------------------------------
// Find, select, read.

bool guard_intact(const std::uint8_t *begin, const std::uint8_t *end)
{
    return std::all_of(begin, end, [](std::uint8_t byte) { return byte == kStain; });
}

TEST_F(MoxsimTest, FindAndSelectWriteExactlyTheCardInfo)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    Buffers found, selected;
    EXPECT_EQ(MOX_StartFindIDCard(kPort, found.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(MOX_SelectIDCard(kPort, selected.info.data(), 0), MOXSIM_OK);
    for (const Buffers *buffers : {&found, &selected}) {
        EXPECT_FALSE(guard_intact(buffers->info.begin(), buffers->info.begin() + 8));
        EXPECT_TRUE(guard_intact(buffers->info.begin() + 8, buffers->info.end()));
    }
}

// What the selection writes for the card on the reader, as an 8-byte
// array; the bytes past 8 must stay stained.
std::array<std::uint8_t, 8> selected_serial()
{
    Buffers buffers;
    EXPECT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_OK);
    EXPECT_TRUE(guard_intact(buffers.info.begin() + 8, buffers.info.end()));
    std::array<std::uint8_t, 8> serial{};
    std::copy(buffers.info.begin(), buffers.info.begin() + 8, serial.begin());
    return serial;
}

// A card of its own: the sample card with one byte of the text changed.
void set_other_card()
{
    Buffers buffers;
    ASSERT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    ASSERT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_OK);
    ASSERT_EQ(buffers.read_base(), MOXSIM_OK);
    buffers.text[0] ^= 1;
    moxsim_set_card(buffers.text.data(), buffers.photo.data(), nullptr, 0);
}

TEST_F(MoxsimTest, EachCardHasItsOwnStableSerial)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    const std::array<std::uint8_t, 8> sample = selected_serial();
    EXPECT_TRUE(std::none_of(sample.begin(), sample.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(selected_serial(), sample) << "the same card, the same serial";
    set_other_card();
    EXPECT_NE(selected_serial(), sample);
    moxsim_reset();
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(selected_serial(), sample) << "the same card after a reset";
}

TEST_F(MoxsimTest, ReadersThatCannotTellCardsApart)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    moxsim_set_serials(MOXSIM_SERIALS_SAME);
    const std::array<std::uint8_t, 8> first = selected_serial();
    set_other_card();
    EXPECT_EQ(selected_serial(), first) << "the same bytes for every card";

    moxsim_set_serials(MOXSIM_SERIALS_NONE);
    Buffers buffers;
    ASSERT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    Buffers selected;
    EXPECT_EQ(MOX_SelectIDCard(kPort, selected.info.data(), 0), MOXSIM_OK);
    EXPECT_TRUE(guard_intact(selected.info.begin(), selected.info.end())) << "nothing written";
    EXPECT_EQ(selected.read_base(), MOXSIM_OK) << "selected all the same";

    moxsim_set_serials(static_cast<MoxsimSerials>(7)); // ignored
    Buffers found, still;
    ASSERT_EQ(MOX_StartFindIDCard(kPort, found.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(MOX_SelectIDCard(kPort, still.info.data(), 0), MOXSIM_OK);
    EXPECT_TRUE(guard_intact(still.info.begin(), still.info.end()));
}

TEST_F(MoxsimTest, FindAndSelectNeedABuffer)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    EXPECT_EQ(MOX_StartFindIDCard(kPort, nullptr, 0), MOXSIM_ERR_NULL_BUFFER);
    Buffers buffers;
    ASSERT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(MOX_SelectIDCard(kPort, nullptr, 0), MOXSIM_ERR_NULL_BUFFER);
}

TEST_F(MoxsimTest, ReadsTheWholeCardOfASelectedCard)
{
    select_card();
    Buffers base, withFingerprint;
    ASSERT_EQ(base.read_base(), MOXSIM_OK);
    ASSERT_EQ(withFingerprint.read_with_fingerprint(), MOXSIM_OK);

    EXPECT_EQ(base.textLen, 256u);
    EXPECT_EQ(base.photoLen, 1024u);
    EXPECT_EQ(base.fingerprintLen, kUnwritten) << "mode 0 has no fingerprint";
    EXPECT_TRUE(guard_intact(base.text.begin() + 256, base.text.end()));
    EXPECT_TRUE(guard_intact(base.photo.begin() + 1024, base.photo.end()));

    EXPECT_EQ(withFingerprint.text_read(), base.text_read());
    EXPECT_EQ(withFingerprint.photo_read(), base.photo_read());
    ASSERT_EQ(withFingerprint.fingerprintLen, 1024u);
    EXPECT_EQ(withFingerprint.fingerprint[0], 'F');
    EXPECT_EQ(withFingerprint.fingerprint[1], 'P');
    EXPECT_TRUE(guard_intact(withFingerprint.fingerprint.begin() + 1024,
                             withFingerprint.fingerprint.end()));
}

TEST_F(MoxsimTest, CardIsSelectedOnlyAfterItWasFound)
{
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    Buffers buffers;
    EXPECT_EQ(buffers.read_base(), MOXSIM_ERR_NOT_SELECTED);
    EXPECT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_ERR_NOT_FOUND);
    EXPECT_TRUE(guard_intact(buffers.info.begin(), buffers.info.end()));
    ASSERT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(buffers.read_with_fingerprint(), MOXSIM_ERR_NOT_SELECTED) << "found, not selected";
    EXPECT_EQ(buffers.textLen, kUnwritten);
    EXPECT_TRUE(guard_intact(buffers.text.begin(), buffers.text.end()));
}

TEST_F(MoxsimTest, SelectionBelongsToItsPort)
{
    select_card(kPort);
    ASSERT_EQ(MOX_OpenPort(kOtherPort, 0), MOXSIM_OK);
    Buffers buffers;
    EXPECT_EQ(buffers.read_base(kOtherPort), MOXSIM_ERR_NOT_SELECTED);
    EXPECT_EQ(MOX_SelectIDCard(kOtherPort, buffers.info.data(), 0), MOXSIM_ERR_NOT_FOUND);
    EXPECT_EQ(buffers.read_base(kPort), MOXSIM_OK);
}

TEST_F(MoxsimTest, ClosingThePortForgetsTheSelection)
{
    select_card();
    ASSERT_EQ(MOX_ClosePort(kPort, 0), MOXSIM_OK);
    ASSERT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_OK);
    Buffers buffers;
    EXPECT_EQ(buffers.read_base(), MOXSIM_ERR_NOT_SELECTED);
    EXPECT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_ERR_NOT_FOUND);
}

TEST_F(MoxsimTest, RemovedCardIsNotFoundAndNoLongerSelected)
{
    select_card();
    moxsim_set_card_present(0);
    Buffers buffers;
    EXPECT_EQ(buffers.read_base(), MOXSIM_ERR_NOT_SELECTED);
    EXPECT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_ERR_NOT_FOUND);
    EXPECT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_NO_CARD);
    EXPECT_TRUE(guard_intact(buffers.info.begin(), buffers.info.end()));
    EXPECT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_ERR_NOT_FOUND);

    moxsim_set_card_present(1);
    EXPECT_EQ(buffers.read_base(), MOXSIM_ERR_NOT_SELECTED) << "put back, not yet selected";
    EXPECT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(MOX_SelectIDCard(kPort, buffers.info.data(), 0), MOXSIM_OK);
    EXPECT_EQ(buffers.read_base(), MOXSIM_OK);
}

// One null pointer among the read's buffers, by position.
class ReadWithNullBuffer : public MoxsimTest, public testing::WithParamInterface<int> {};

TEST_P(ReadWithNullBuffer, IsRefusedBeforeAnythingIsWritten)
{
    select_card();
    Buffers b;
    std::uint8_t *text = b.text.data();
    std::uint32_t *textLen = &b.textLen;
    std::uint8_t *photo = b.photo.data();
    std::uint32_t *photoLen = &b.photoLen;
    std::uint8_t *fingerprint = b.fingerprint.data();
    std::uint32_t *fingerprintLen = &b.fingerprintLen;
    void *const slots[] = {&text, &textLen, &photo, &photoLen, &fingerprint, &fingerprintLen};
    std::memset(slots[GetParam()], 0, sizeof(void *));

    EXPECT_EQ(
        MOX_ReadBaseFPMsg(kPort, text, textLen, photo, photoLen, fingerprint, fingerprintLen, 0),
        MOXSIM_ERR_NULL_BUFFER);
    if (GetParam() < 4) {
        EXPECT_EQ(MOX_ReadBaseMsg(kPort, text, textLen, photo, photoLen, 0),
                  MOXSIM_ERR_NULL_BUFFER);
    }
    expect_untouched(b);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, ReadWithNullBuffer, testing::Range(0, 6));

// ---------------------------------------------------------------------------
// Cards set by the test.

Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<std::uint8_t>(seed + at * 13);
    return bytes;
}

TEST_F(MoxsimTest, SetCardServesItUnselected)
{
    select_card();
    const Bytes text = pattern(256, 1), photo = pattern(1024, 2), fingerprint = pattern(300, 3);
    moxsim_set_card(text.data(), photo.data(), fingerprint.data(), 300);

    Buffers buffers;
    EXPECT_EQ(buffers.read_base(), MOXSIM_ERR_NOT_SELECTED);
    const CardRead card = read_card();
    EXPECT_EQ(card.text, text);
    EXPECT_EQ(card.photo, photo);
    EXPECT_EQ(card.fingerprint, fingerprint);
}

TEST_F(MoxsimTest, SetCardPutsTheCardBackOnTheReader)
{
    moxsim_set_card_present(0);
    const Bytes text = pattern(256, 1), photo = pattern(1024, 2);
    moxsim_set_card(text.data(), photo.data(), nullptr, 0);
    EXPECT_EQ(read_card().text, text);
}

TEST_F(MoxsimTest, SetCardTakesMissingPartsAsZeroAndCutsLongFingerprints)
{
    const Bytes fingerprint = pattern(1500, 4);
    moxsim_set_card(nullptr, nullptr, fingerprint.data(), 1500);
    const CardRead card = read_card();
    EXPECT_EQ(card.text, Bytes(256, 0));
    EXPECT_EQ(card.photo, Bytes(1024, 0));
    EXPECT_EQ(card.fingerprint, Bytes(fingerprint.begin(), fingerprint.begin() + 1024));

    moxsim_set_card(nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(read_card().fingerprint.empty());
}

TEST_F(MoxsimTest, ResetBringsTheSampleCardBack)
{
    const CardRead sample = read_card();
    const Bytes text = pattern(256, 1), photo = pattern(1024, 2);
    moxsim_set_card(text.data(), photo.data(), nullptr, 0);
    moxsim_reset();
    const CardRead again = read_card();
    EXPECT_EQ(again.text, sample.text);
    EXPECT_EQ(again.photo, sample.photo);
    EXPECT_EQ(again.fingerprint, sample.fingerprint);
}

// ---------------------------------------------------------------------------
// Write limits.

struct LimitCase {
    const char *name;
    std::uint32_t text, photo, fingerprint;          // limits set
    std::uint32_t textLen, photoLen, fingerprintLen; // bytes written
};

const LimitCase kLimitCases[] = {
    {"Nothing", 0, 0, 0, 0, 0, 0},
    {"Some", 10, 100, 1, 10, 100, 1},
    {"OneShort", 255, 1023, 1023, 255, 1023, 1023},
    {"Exact", 256, 1024, 1024, 256, 1024, 1024},
    {"LargerThanTheData", 257, 5000, 0xFFFFFFFFu, 256, 1024, 1024},
};

class WriteLimit : public MoxsimTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(WriteLimit, CutsWhatTheReadWritesAndReports)
{
    select_card();
    Buffers full;
    ASSERT_EQ(full.read_with_fingerprint(), MOXSIM_OK);

    const LimitCase &limit = GetParam();
    moxsim_set_write_limits(limit.text, limit.photo, limit.fingerprint);
    Buffers cut;
    ASSERT_EQ(cut.read_with_fingerprint(), MOXSIM_OK);
    EXPECT_EQ(cut.textLen, limit.textLen);
    EXPECT_EQ(cut.photoLen, limit.photoLen);
    EXPECT_EQ(cut.fingerprintLen, limit.fingerprintLen);
    EXPECT_TRUE(std::equal(cut.text.begin(), cut.text.begin() + limit.textLen, full.text.begin()));
    EXPECT_TRUE(guard_intact(cut.text.begin() + limit.textLen, cut.text.end()));
    EXPECT_TRUE(guard_intact(cut.photo.begin() + limit.photoLen, cut.photo.end()));
    EXPECT_TRUE(
        guard_intact(cut.fingerprint.begin() + limit.fingerprintLen, cut.fingerprint.end()));

    Buffers base;
    ASSERT_EQ(base.read_base(), MOXSIM_OK);
    EXPECT_EQ(base.textLen, limit.textLen) << "mode 0 is cut too";
    EXPECT_EQ(base.photoLen, limit.photoLen);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, WriteLimit, testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MoxsimTest, ResetLiftsTheWriteLimits)
{
    moxsim_set_write_limits(1, 1, 1);
    moxsim_reset();
    const CardRead card = read_card();
    EXPECT_EQ(card.fingerprint.size(), 1024u);
}

// ---------------------------------------------------------------------------
// Threads.

TEST_F(MoxsimTest, ThreadsOnTheirOwnPortsReadTheSameCard)
{
    const CardRead expected = read_card(kPort);
    constexpr int kThreads = 8;
    constexpr int kReads = 50;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures, &expected] {
            const std::int32_t port = 1 + t;
            if (MOX_OpenPort(port, 0) != MOXSIM_OK)
                ++failures[t];
            for (int i = 0; i < kReads; ++i) {
                Buffers buffers;
                const bool read =
                    MOX_StartFindIDCard(port, buffers.info.data(), 0) == MOXSIM_CARD_FOUND &&
                    MOX_SelectIDCard(port, buffers.info.data(), 0) == MOXSIM_OK &&
                    buffers.read_with_fingerprint(port) == MOXSIM_OK;
                if (!read || buffers.text_read() != expected.text ||
                    buffers.photo_read() != expected.photo ||
                    buffers.fingerprint_read() != expected.fingerprint)
                    ++failures[t];
            }
            if (MOX_ClosePort(port, 0) != MOXSIM_OK)
                ++failures[t];
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_FP_MSG), 1u + kThreads * kReads);
}

} // namespace
} // namespace velk::test
