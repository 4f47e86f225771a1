// A freshly reset simulated reader and the buffers of one read.
#ifndef VELK_TESTS_MOXSIM_FIXTURE_HPP
#define VELK_TESTS_MOXSIM_FIXTURE_HPP

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "moxapi.h"
#include "moxsim.h"

namespace velk::test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;
// A port the simulated reader does not serve.
constexpr std::int32_t kUnservedPort = 9999;
// A buffer counts as unwritten while it still holds this value, so a write that happens to store
// the same byte goes unnoticed.
constexpr std::uint8_t kStain = 0xA5;
// Far above any size the reader reports, so a length that was never written cannot be mistaken for
// a real one, not even for 0, which is a valid result for a card without a fingerprint.
constexpr std::uint32_t kUnwritten = 0xDEADBEEF;
// Room behind each buffer, to catch writes past the size the reader owns.
constexpr std::size_t kGuardBytes = 16;

// Sets or (value null) removes an environment variable.
inline void set_environment(const char *name, const char *value)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable, so null and "" do the same here. On other
    // systems "" leaves the variable set but empty, which is the case that the empty MOXSIM_CARD
    // test relies on.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Every buffer a reader function writes, stained, with guard bytes.
struct Buffers {
    Buffers()
    {
        text.fill(kStain);
        photo.fill(kStain);
        fingerprint.fill(kStain);
        info.fill(kStain);
        // Another stain than the byte buffers use, because this one holds char: 0x5A has the same
        // value whether char is signed or not, while 0xA5 would turn negative where it is signed.
        samId.fill('\x5A');
    }

    // The guard bytes are part of the array and stained like the rest, so tests reach them by
    // going past the MOX_ size. The reader is given only the start of the array and does not learn
    // about the extra room.
    std::array<std::uint8_t, MOX_TEXT_SIZE + kGuardBytes> text;
    std::array<std::uint8_t, MOX_PHOTO_SIZE + kGuardBytes> photo;
    std::array<std::uint8_t, MOX_FINGERPRINT_SIZE + kGuardBytes> fingerprint;
    std::array<std::uint8_t, MOX_CARD_INFO_SIZE + kGuardBytes> info;
    std::array<char, MOX_SAM_ID_SIZE + kGuardBytes> samId;
    // The lengths start as kUnwritten so that a refused call can be told from one that wrote 0.
    std::uint32_t textLen = kUnwritten;
    std::uint32_t photoLen = kUnwritten;
    std::uint32_t fingerprintLen = kUnwritten;
    std::uint32_t baud = kUnwritten;

    // Calls the read and nothing else, so the port must be open and the card selected beforehand.
    // This lets tests provoke the refusals. The fingerprint buffer and its length stay stained.
    std::int32_t read_base(std::int32_t port = kPort)
    {
        return MOX_ReadBaseMsg(port, text.data(), &textLen, photo.data(), &photoLen, 0);
    }

    std::int32_t read_with_fingerprint(std::int32_t port = kPort)
    {
        return MOX_ReadBaseFPMsg(port, text.data(), &textLen, photo.data(), &photoLen,
                                 fingerprint.data(), &fingerprintLen, 0);
    }

    // Returns the full size whatever textLen says, so after a read cut by a write limit the end of
    // the result is still stain.
    Bytes text_read() const { return Bytes(text.begin(), text.begin() + MOX_TEXT_SIZE); }
    Bytes photo_read() const { return Bytes(photo.begin(), photo.begin() + MOX_PHOTO_SIZE); }
    Bytes fingerprint_read() const
    {
        // Cut to the length the reader reported, so call it only after a successful read with
        // fingerprint. With the initial kUnwritten the end would lie far outside the array.
        return Bytes(fingerprint.begin(), fingerprint.begin() + fingerprintLen);
    }
};

// What the reader serves: the card read whole through MOX_ReadBaseFPMsg.
struct CardRead {
    Bytes text;
    Bytes photo;
    Bytes fingerprint;
};

// Opens `port` if needed, finds, selects and reads the card; fails the
// test on any step's failure.
inline CardRead read_card(std::int32_t port = kPort)
{
    // The result is ignored because an already open port answers MOXSIM_ERR_PORT_BUSY, which is
    // fine here. If the port could not be opened at all, the find below fails and reports it.
    MOX_OpenPort(port, 0);
    Buffers buffers;
    // These checks do not stop the test, since the stopping ASSERT macros work only in functions
    // that return void.
    EXPECT_EQ(MOX_StartFindIDCard(port, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
    EXPECT_EQ(MOX_SelectIDCard(port, buffers.info.data(), 0), MOXSIM_OK);
    EXPECT_EQ(buffers.read_with_fingerprint(port), MOXSIM_OK);
    return {buffers.text_read(), buffers.photo_read(), buffers.fingerprint_read()};
}

// One row per reader function: how to call it with every buffer of
// `buffers`, and the call record that call must leave.
struct FunctionCase {
    const char *name;
    MoxsimFunction function;
    // Plain function pointers, so the rows may use only lambdas without captures. Whatever a call
    // needs has to come in through the parameters.
    std::int32_t (*call)(std::int32_t port, std::int32_t flag, Buffers &buffers);
    // Must be given the same Buffers object as the call itself, because the record is compared by
    // buffer address and not by content.
    MoxsimCall (*recorded)(std::int32_t port, std::int32_t flag, Buffers &buffers);
};

// Starts from an all-zero record, so values and pointers that a function does not take are
// expected as 0 and null. Pointers are filled in parameter order, and the longest list, that of
// ReadBaseFPMsg, has six.
inline MoxsimCall call_record(std::int32_t port, std::int32_t flag,
                              std::initializer_list<const void *> pointers = {},
                              std::uint32_t value0 = 0, std::uint32_t value1 = 0)
{
    MoxsimCall call{};
    call.port = port;
    call.flag = flag;
    call.values[0] = value0;
    call.values[1] = value1;
    std::size_t at = 0;
    for (const void *pointer : pointers)
        call.pointers[at++] = pointer;
    return call;
}

// Two different rates, so that a record with the current and the new rate swapped does not match.
constexpr std::uint32_t kCurrentBaudArgument = 19200;
constexpr std::uint32_t kNewBaudArgument = 9600;

// OpenPort has to stay the first row: the tests for functions that need an open port start at the
// second. A new reader function needs one row here to be covered by all tests that run over the
// table.
inline const FunctionCase kFunctionCases[] = {
    {"OpenPort", MOXSIM_OPEN_PORT,
     [](std::int32_t port, std::int32_t flag, Buffers &) { return MOX_OpenPort(port, flag); },
     [](std::int32_t port, std::int32_t flag, Buffers &) { return call_record(port, flag); }},
    {"ClosePort", MOXSIM_CLOSE_PORT,
     [](std::int32_t port, std::int32_t flag, Buffers &) { return MOX_ClosePort(port, flag); },
     [](std::int32_t port, std::int32_t flag, Buffers &) { return call_record(port, flag); }},
    {"GetCOMBaud", MOXSIM_GET_COM_BAUD,
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return MOX_GetCOMBaud(port, &b.baud, flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return call_record(port, flag, {&b.baud});
     }},
    {"SetCOMBaud", MOXSIM_SET_COM_BAUD,
     [](std::int32_t port, std::int32_t flag, Buffers &) {
         return MOX_SetCOMBaud(port, kCurrentBaudArgument, kNewBaudArgument, flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &) {
         return call_record(port, flag, {}, kCurrentBaudArgument, kNewBaudArgument);
     }},
    {"ResetSAM", MOXSIM_RESET_SAM,
     [](std::int32_t port, std::int32_t flag, Buffers &) { return MOX_ResetSAM(port, flag); },
     [](std::int32_t port, std::int32_t flag, Buffers &) { return call_record(port, flag); }},
    {"GetSAMStatus", MOXSIM_GET_SAM_STATUS,
     [](std::int32_t port, std::int32_t flag, Buffers &) { return MOX_GetSAMStatus(port, flag); },
     [](std::int32_t port, std::int32_t flag, Buffers &) { return call_record(port, flag); }},
    {"GetSAMIDToStr", MOXSIM_GET_SAM_ID_TO_STR,
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return MOX_GetSAMIDToStr(port, b.samId.data(), flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return call_record(port, flag, {b.samId.data()});
     }},
    {"StartFindIDCard", MOXSIM_START_FIND_ID_CARD,
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return MOX_StartFindIDCard(port, b.info.data(), flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return call_record(port, flag, {b.info.data()});
     }},
    {"SelectIDCard", MOXSIM_SELECT_ID_CARD,
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return MOX_SelectIDCard(port, b.info.data(), flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return call_record(port, flag, {b.info.data()});
     }},
    {"ReadBaseMsg", MOXSIM_READ_BASE_MSG,
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return MOX_ReadBaseMsg(port, b.text.data(), &b.textLen, b.photo.data(), &b.photoLen, flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return call_record(port, flag, {b.text.data(), &b.textLen, b.photo.data(), &b.photoLen});
     }},
    {"ReadBaseFPMsg", MOXSIM_READ_BASE_FP_MSG,
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return MOX_ReadBaseFPMsg(port, b.text.data(), &b.textLen, b.photo.data(), &b.photoLen,
                                  b.fingerprint.data(), &b.fingerprintLen, flag);
     },
     [](std::int32_t port, std::int32_t flag, Buffers &b) {
         return call_record(port, flag,
                            {b.text.data(), &b.textLen, b.photo.data(), &b.photoLen,
                             b.fingerprint.data(), &b.fingerprintLen});
     }},
};

inline std::string function_name(const testing::TestParamInfo<FunctionCase> &info)
{
    return info.param.name;
}

// Nothing of `buffers` was written.
inline void expect_untouched(const Buffers &buffers)
{
    // A new object has the stains of a buffer nobody wrote to. Comparing whole arrays covers the
    // guard bytes too.
    const Buffers fresh;
    EXPECT_EQ(buffers.text, fresh.text);
    EXPECT_EQ(buffers.photo, fresh.photo);
    EXPECT_EQ(buffers.fingerprint, fresh.fingerprint);
    EXPECT_EQ(buffers.info, fresh.info);
    EXPECT_EQ(buffers.samId, fresh.samId);
    EXPECT_EQ(buffers.textLen, kUnwritten);
    EXPECT_EQ(buffers.photoLen, kUnwritten);
    EXPECT_EQ(buffers.fingerprintLen, kUnwritten);
    EXPECT_EQ(buffers.baud, kUnwritten);
}

// Every test starts from a fresh load with the built-in sample card.
class MoxsimTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Removed before the reset, since the reset would otherwise load the card that the
        // variable names.
        set_environment("MOXSIM_CARD", nullptr);
        moxsim_reset();
    }

    // Does the same as SetUp, because the reader's state belongs to the process and would outlive
    // the test that changed it.
    void TearDown() override
    {
        set_environment("MOXSIM_CARD", nullptr);
        moxsim_reset();
    }

    // Opens kPort and finds and selects the card on it.
    static void select_card(std::int32_t port = kPort)
    {
        Buffers buffers;
        // The port must be closed when this is called, as a second open is refused as busy;
        // read_card is the helper that accepts an open port. A failing step leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(MOX_OpenPort(port, 0), MOXSIM_OK);
        ASSERT_EQ(MOX_StartFindIDCard(port, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
        ASSERT_EQ(MOX_SelectIDCard(port, buffers.info.data(), 0), MOXSIM_OK);
    }
};

} // namespace velk::test

#endif
